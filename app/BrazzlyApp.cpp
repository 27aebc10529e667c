/*
 * Builds the whole app in create() and takes it down in the destructor. The services are made in
 * the order they need each other: the runtime first, then the HTTP client and the stores, then the
 * clients that are given them. The finished set goes as plain pointers into an AppContext, and
 * only then are the screens registered and the first one requested. The app object stays the owner
 * throughout; the context and the callbacks merely point at what it owns. From then on the caller
 * advances the app with frame().
 */
#include "app/BrazzlyApp.h"

#include "config/layout/MainScreenLayout.h"
#include "config/layout/StartScreenLayout.h"
#include "platform/android/AndroidProfile.h"
#include "platform/auth/AnalyticsSwitch.h"
#include "platform/auth/AuthClient.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/DataFolder.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/links/DeepLinkService.h"
#include "platform/net/HttpClient.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/push/PushClient.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"
#include "platform/ui/Scene.h"

namespace brazzly {

namespace {

const platform::LogPrefix logPrefix("BrazzlyApp", 29, 30);

platform::Result<std::string> dataFolderFor(const Settings& settings)
{
    // A folder named in the settings is the only one tried: if it cannot be made the error is
    // returned, with no fallback to the standard folder.
    if (!settings.dataDir.empty()) {
        auto folder = platform::DataFolder::at(settings.dataDir);
        auto made = folder.create();
        if (!made)
            return made.error();
        return folder.path();
    }
    auto standard = platform::DataFolder::standard();
    if (!standard)
        return standard.error();
    auto made = standard->create();
    if (!made)
        return made.error();
    return standard->path();
}

#ifndef BRAZZLY_APP_ICON
#define BRAZZLY_APP_ICON "brazzly-icon.png"
#endif

// The launcher icon the build drew, as the phone keeps it for the installed
// app; none, with a log line, when it cannot be read.
platform::Image launcherIcon()
{
    auto bytes = platform::readFileBytes(BRAZZLY_APP_ICON);
    // A read error is carried over into the picture result, so the single check below covers both
    // a file that cannot be read and one that cannot be decoded.
    auto icon = bytes ? platform::PictureCodec::decode(*bytes) : platform::Result<platform::Image>(bytes.error());
    if (!icon) {
        logPrefix.write(std::string("no launcher icon in ") + BRAZZLY_APP_ICON + ": " + icon.errorText());
        // The empty picture lets the caller install the app all the same; a missing icon does not
        // stop the start.
        return {};
    }
    return std::move(icon).value();
}

// A phone keeps the answers to its permission prompts across app starts;
// the simulated one keeps them in a file of its own in the data folder.
void rememberPermissions(platform::AndroidProfile& phone, platform::PreferencesStore& memory)
{
    const std::string permission = platform::AndroidProfile::postNotifications;
    const int stored = memory.getInt(permission, 0);
    // 1 stands for granted and 2 for denied. Anything else, such as the default 0 when nothing is
    // stored, leaves the phone's own state alone.
    if (stored == 1)
        phone.setPermissionState(permission, platform::PermissionState::Granted);
    else if (stored == 2)
        phone.setPermissionState(permission, platform::PermissionState::Denied);
    // The listener is set after the restore, so restoring the stored answer does not reach it. It
    // keeps a reference to the store, which is why the destructor removes m_android before
    // m_phoneMemory.
    phone.setPermissionStateListener([&memory](const std::string& changed, platform::PermissionState state) {
        const int value = state == platform::PermissionState::Granted ? 1
                          : state == platform::PermissionState::Denied ? 2
                                                                         : 0;
        memory.setInt(changed, value);
        // Saved at each change rather than at exit, so an answer does not depend on an orderly
        // shutdown; a failed save is logged and the app goes on.
        if (auto saved = memory.save(); !saved)
            logPrefix.write("saving the phone's permissions failed: " + saved.errorText());
    });
}

} // namespace

platform::Result<std::unique_ptr<BrazzlyApp>> BrazzlyApp::create(BrazzlyAppOptions options)
{
    auto folder = dataFolderFor(options.settings);
    if (!folder)
        return platform::makeError("no data folder: " + folder.errorText());

    // The constructor is private, so make_unique cannot reach it. The app lives on the heap and
    // cannot be copied, so the this pointer kept by the screen callbacks stays good when the
    // result is returned.
    std::unique_ptr<BrazzlyApp> app(new BrazzlyApp());
    app->m_runtime = std::make_unique<platform::Runtime>();
    platform::Runtime& runtime = *app->m_runtime;
    runtime.device().setScreenSize(options.settings.screenWidth, options.settings.screenHeight);

    app->m_http = options.transport ? std::make_unique<platform::HttpClient>(*options.transport)
                                    : std::make_unique<platform::HttpClient>();
    app->m_http->setDefaultDownloadTimeout(options.settings.pictureTimeoutSeconds);
    app->m_http->setDefaultTimeout(options.settings.requestTimeoutSeconds);
    app->m_preferences = std::make_unique<platform::PreferencesStore>(platform::PreferencesStore::open(
        platform::joinPath(*folder, "preferences.json"), [](const std::string& line) { logPrefix.write(line); }));
    app->m_secureStore = std::make_unique<platform::SecureCredentialStore>(platform::joinPath(*folder, "secure"));
    app->m_dialogs = std::make_unique<platform::DialogService>(runtime);
    app->m_system = std::make_unique<platform::SystemServices>(runtime, options.system);
    app->m_links = std::make_unique<platform::DeepLinkService>(runtime);
    app->m_android = std::make_unique<platform::AndroidProfile>(runtime);
    app->m_android->installApp(options.settings.packageIdentifier, launcherIcon());
    app->m_phoneMemory = std::make_unique<platform::PreferencesStore>(platform::PreferencesStore::open(
        platform::joinPath(*folder, "phone-permissions.json"), [](const std::string& line) { logPrefix.write(line); }));
    rememberPermissions(*app->m_android, *app->m_phoneMemory);
    // The phone's permission prompt, drawn and answered like the other
    // system dialogs (tests that want a fixed answer set one instead).
    app->m_android->setPromptPresenter(
        [dialogs = app->m_dialogs.get()](const std::string& permission, std::function<void(bool)> answer) {
            // Only the notification permission has its own wording; for any other the name is put
            // into the question, so "camera" would read "Allow Brazzly to use camera?".
            const bool notifications = permission == platform::AndroidProfile::postNotifications;
            std::string question = notifications ? "Allow Brazzly to send you notifications?"
                                                  : "Allow Brazzly to use " + permission + "?";
            dialogs->showConfirmation(std::move(question), "", "Allow", "Don't allow", std::move(answer));
        });
    // The account client lives as long as the app, across screen reloads.
    // It keeps its session in the secure store and renews it now, so the
    // answer is on its way before cloudManager starts listening.
    if (!options.settings.accountServiceUrl.empty()) {
        platform::AuthClient::Settings authSettings;
        authSettings.serviceUrl = options.settings.accountServiceUrl;
        authSettings.sessionStore = app->m_secureStore.get();
        // The client is given the HTTP client and the secure store without owning them, so both
        // are made before it and removed after it.
        app->m_auth = std::make_unique<platform::AuthClient>(*app->m_http, std::move(authSettings));
        app->m_auth->restoreSession();
    }
    // Like the account client, it outlives screen reloads; it registers
    // only once the app starts push messaging.
    if (!options.settings.pushServiceUrl.empty()) {
        platform::PushClient::Settings pushSettings;
        pushSettings.serviceUrl = options.settings.pushServiceUrl;
        // The device token survives restarts, so the service keeps one
        // device for this installation.
        pushSettings.deviceStore = app->m_secureStore.get();
        app->m_push = std::make_unique<platform::PushClient>(*app->m_http, std::move(pushSettings), app->m_android.get());
    }
    app->m_analytics = std::make_unique<platform::AnalyticsSwitch>();
    app->m_scene = std::make_unique<platform::ui::Scene>(runtime);
    runtime.workers().setThreadCount(options.settings.workerThreads);
    constexpr std::size_t megabyte = 1024 * 1024;
    // The cast comes before the multiplication, so the product is worked out in size_t and not in
    // int; a limit of 256 gives 268,435,456 bytes.
    app->m_scene->pictures().setMemoryLimit(static_cast<std::size_t>(options.settings.pictureMemoryLimitMb) * megabyte);
    app->m_scene->setTextDisplayLimit(options.settings.textDisplayLimit);

    // These log lines have to come before the settings are moved into the services below.
    for (const std::string& key : options.settings.unknownKeys)
        logPrefix.write("unknown setting \"" + key + "\" ignored");
    if (options.settings.baseUrl.empty())
        logPrefix.write("no server base URL is set; requests will fail");
    if (options.settings.accountServiceUrl.empty())
        logPrefix.write("no account service URL is set; nobody can sign up or sign in");

    AppServices services;
    services.runtime = &runtime;
    services.scene = app->m_scene.get();
    services.http = app->m_http.get();
    services.preferences = app->m_preferences.get();
    services.secureStore = app->m_secureStore.get();
    services.dialogs = app->m_dialogs.get();
    services.system = app->m_system.get();
    services.links = app->m_links.get();
    services.android = app->m_android.get();
    // Stays null when no account service address is set, as push does without its own; authIfAny()
    // and pushIfAny() let callers test for that.
    services.auth = app->m_auth.get();
    services.push = app->m_push.get();
    services.analytics = app->m_analytics.get();
    services.dataFolder = *folder;
    // options.settings is moved from after this line; of the options, only firstScreen is read
    // later.
    services.settings = std::move(options.settings);
    // Has to come before the first screen is loaded: code that runs while a screen is built may
    // call AppContext::current(), which stops the program when nothing is installed.
    app->m_context = std::make_unique<AppContext>(std::move(services));

    app->registerScreens();
    runtime.loadScreen(options.firstScreen);
    return app;
}

// The order is spelled out because members left to themselves go in reverse order of declaration,
// which would take m_context before m_scene. Further down, the account and push clients go before
// the secure store and the HTTP client they were given, m_android goes before the dialogs its
// prompt callback points at, and the runtime, which most services were built on, goes last.
BrazzlyApp::~BrazzlyApp()
{
    // Components may still read the context while they are destroyed.
    m_main.reset();
    m_scene.reset();
    m_context.reset();
    m_analytics.reset();
    m_auth.reset();
    m_push.reset();
    m_android.reset();
    m_phoneMemory.reset();
    m_links.reset();
    m_system.reset();
    m_dialogs.reset();
    m_secureStore.reset();
    m_preferences.reset();
    m_http.reset();
    m_runtime.reset();
}

void BrazzlyApp::registerScreens()
{
    m_scene->registerScreen(startScreen, [this](platform::ui::Scene& scene) {
        // Emptied first, so mainScreenObjects() gives null while the start screen is up instead of
        // the objects of a main screen that was replaced.
        m_main.reset();
        StartScreenLayout::build(scene);
    });
    m_scene->registerScreen(mainScreen, [this](platform::ui::Scene& scene) {
        // A reload of the main screen replaces the whole set, so what mainScreenObjects() gave
        // earlier must not be kept across a screen load.
        m_main = MainScreenLayout::build(scene);
    });
}

void BrazzlyApp::frame(double deltaTime)
{
    m_runtime->frame(deltaTime);
}

} // namespace brazzly
