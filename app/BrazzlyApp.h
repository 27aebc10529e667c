#pragma once
// The app host: owns the runtime, the scene and every platform service,
// installs the AppContext the app classes read, and registers the app's
// screens (0 the start screen, 1 the main screen, built from
// config/layout/). The shell and the test harness both make one and drive
// it with frame().
//
// Destruction runs in the safe order: the scene (and with it every
// component and sequence) first, then the context, the services and last
// the runtime.

#include "app/AppContext.h"
#include "config/Settings.h"
#include "config/layout/MainScreen.h"
#include "platform/base/Result.h"
#include "platform/system/SystemServices.h"

#include <memory>
#include <optional>

namespace platform {
class AnalyticsSwitch;
class AuthClient;
class PushClient;
class HttpTransport;
}

namespace brazzly {

struct BrazzlyAppOptions {
    Settings settings;
    // Carries the HTTP requests; libcurl when none is given. Must outlive
    // the app.
    platform::HttpTransport* transport = nullptr;
    platform::SystemSettings system;
    // The screen loaded first: the start screen, or the main screen directly.
    int firstScreen = 0;
};

class BrazzlyApp {
public:
    static constexpr int startScreen = 0;
    static constexpr int mainScreen = 1;

    // Fails when no data folder can be found or made.
    static platform::Result<std::unique_ptr<BrazzlyApp>> create(BrazzlyAppOptions options);
    ~BrazzlyApp();
    BrazzlyApp(const BrazzlyApp&) = delete;
    BrazzlyApp& operator=(const BrazzlyApp&) = delete;

    // One frame of the runtime.
    void frame(double deltaTime);

    platform::Runtime& runtime() { return *m_runtime; }
    platform::ui::Scene& scene() { return *m_scene; }
    platform::HttpClient& http() { return *m_http; }
    platform::PreferencesStore& preferences() { return *m_preferences; }
    platform::SecureCredentialStore& secureStore() { return *m_secureStore; }
    platform::DialogService& dialogs() { return *m_dialogs; }
    platform::SystemServices& system() { return *m_system; }
    platform::DeepLinkService& links() { return *m_links; }
    platform::AndroidProfile& android() { return *m_android; }
    // The account service's client; null when no service address is set.
    platform::AuthClient* auth() { return m_auth.get(); }
    // The push service's client; null when no service address is set.
    platform::PushClient* push() { return m_push.get(); }
    platform::AnalyticsSwitch& analytics() { return *m_analytics; }
    AppContext& context() { return *m_context; }
    const Settings& settings() const { return m_context->settings(); }

    // The objects of the main screen while it is built; null otherwise.
    const MainScreen* mainScreenObjects() const { return m_main ? &*m_main : nullptr; }

private:
    BrazzlyApp() = default;
    void registerScreens();

    std::unique_ptr<platform::Runtime> m_runtime;
    std::unique_ptr<platform::HttpClient> m_http;
    std::unique_ptr<platform::PreferencesStore> m_preferences;
    std::unique_ptr<platform::SecureCredentialStore> m_secureStore;
    std::unique_ptr<platform::DialogService> m_dialogs;
    std::unique_ptr<platform::SystemServices> m_system;
    std::unique_ptr<platform::DeepLinkService> m_links;
    std::unique_ptr<platform::AndroidProfile> m_android;
    // What the simulated phone remembers between runs: the answers to its
    // permission prompts.
    std::unique_ptr<platform::PreferencesStore> m_phoneMemory;
    std::unique_ptr<platform::AuthClient> m_auth;
    std::unique_ptr<platform::PushClient> m_push;
    std::unique_ptr<platform::AnalyticsSwitch> m_analytics;
    std::unique_ptr<platform::ui::Scene> m_scene;
    std::unique_ptr<AppContext> m_context;
    std::optional<MainScreen> m_main;
};

} // namespace brazzly
