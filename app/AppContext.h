#pragma once
// The one place every app class reaches its platform services through: the
// runtime, the scene, the HTTP client, the preferences and secure stores,
// the data folder, dialogs, system services, deep links, the Android
// profile and the settings. The app host (BrazzlyApp) makes the services,
// fills an AppContext with them and installs it for as long as it lives;
// app code reads AppContext::current().
//
// Asking for a service that the host did not provide is a programmer
// mistake and stops the program with a message naming it.

#include "config/Settings.h"

#include <string>

namespace platform {
class AnalyticsSwitch;
class AndroidProfile;
class AuthClient;
class DeepLinkService;
class DialogService;
class HttpClient;
class PreferencesStore;
class PushClient;
class Runtime;
class SecureCredentialStore;
class SystemServices;
namespace ui {
class Scene;
}
} // namespace platform

namespace brazzly {

struct AppServices {
    platform::Runtime* runtime = nullptr;
    platform::ui::Scene* scene = nullptr;
    platform::HttpClient* http = nullptr;
    platform::PreferencesStore* preferences = nullptr;
    platform::SecureCredentialStore* secureStore = nullptr;
    platform::DialogService* dialogs = nullptr;
    platform::SystemServices* system = nullptr;
    platform::DeepLinkService* links = nullptr;
    platform::AndroidProfile* android = nullptr;
    // The account service's client; absent when no service address is set.
    platform::AuthClient* auth = nullptr;
    // The push service's client; absent when no service address is set.
    platform::PushClient* push = nullptr;
    platform::AnalyticsSwitch* analytics = nullptr;
    // The app's persistent data folder.
    std::string dataFolder;
    Settings settings;
};

class AppContext {
public:
    // Installs itself as the current context; the previous one comes back
    // when it goes.
    explicit AppContext(AppServices services);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    static AppContext& current();
    static bool isInstalled() { return s_current != nullptr; }

    platform::Runtime& runtime() const;
    platform::ui::Scene& scene() const;
    platform::HttpClient& http() const;
    platform::PreferencesStore& preferences() const;
    platform::SecureCredentialStore& secureStore() const;
    platform::DialogService& dialogs() const;
    platform::SystemServices& system() const;
    platform::DeepLinkService& links() const;
    platform::AndroidProfile& android() const;
    // May be absent where no Android profile is simulated.
    platform::AndroidProfile* androidIfAny() const { return m_services.android; }
    platform::AuthClient& auth() const;
    // Absent when no account service address is set.
    platform::AuthClient* authIfAny() const { return m_services.auth; }
    // Absent when no push service address is set.
    platform::PushClient* pushIfAny() const { return m_services.push; }
    platform::AnalyticsSwitch& analytics() const;

    const std::string& dataFolderPath() const { return m_services.dataFolder; }
    const Settings& settings() const { return m_services.settings; }

private:
    AppServices m_services;
    AppContext* m_previous = nullptr;
    static AppContext* s_current;
};

} // namespace brazzly
