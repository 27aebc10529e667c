// The account flows end to end over real HTTP on 127.0.0.1: the whole app
// on libcurl against brazzly-server in-process, which keeps the user
// records under /api and serves the account service and its mail outbox
// under /auth.

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "app/BrazzlyApp.h"
#include "app/dinevoManager.h"
#include "platform/dialogs/DialogService.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/DebugLogCapture.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"
#include "server/RecipeServer.h"
#include "store/dvLocalDatabase.h"
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace brazzly::test {
namespace {

namespace fs = std::filesystem;

const char* const password = "smoke-ring";

std::string readKey(const std::string& path)
{
    std::ifstream in(path);
    std::string key;
    std::getline(in, key);
    return key;
}

class AccountsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new fs::path(fs::temp_directory_path() / ("brazzly-accounts-e2e-" + std::to_string(::getpid())));
        fs::create_directories(*s_folder);
        server::RecipeServer::Settings settings;
        settings.options.host = "127.0.0.1";
        settings.options.port = 0;
        settings.options.dataFolder = (*s_folder / "server").string();
        settings.options.development = true;
        settings.options.catalogueFolder = std::string(BRAZZLY_SOURCE_DIR) + "/server/catalogue";
        settings.log = nullptr;
        auto started = server::RecipeServer::start(std::move(settings));
        ASSERT_TRUE(started) << started.errorText();
        s_server = std::move(started).value().release();
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        std::error_code ignored;
        fs::remove_all(*s_folder, ignored);
        delete s_folder;
    }

    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr);
        appFolder = *s_folder / ("app-" + std::to_string(++s_run));
        // The server lives through the suite: each test has an address of its own.
        email = "pat" + std::to_string(s_run) + "@example.org";
        fs::create_directories(appFolder);
        auto preferences = platform::PreferencesStore::open((appFolder / "preferences.json").string());
        preferences.setInt("viewedonboarding", 1);
        ASSERT_TRUE(preferences.save());
        startApp();
    }

    // Starts the app on the test's data folder (again, after app.reset(),
    // for a restart) and waits for the account service's initialisation.
    void startApp()
    {
        BrazzlyAppOptions options;
        options.settings.baseUrl = s_server->apiBaseUrl();
        options.settings.apiKey = readKey((*s_folder / "server" / "api.key").string());
        options.settings.accountServiceUrl = s_server->publicUrl() + "/auth";
        options.settings.dataDir = appFolder.string();
        options.firstScreen = BrazzlyApp::mainScreen;
        auto made = BrazzlyApp::create(std::move(options));
        ASSERT_TRUE(made) << made.errorText();
        app = std::move(made).value();
        ASSERT_TRUE(runUntil([] { return cloudManager::instance && cloudManager::instance->cloudInitialized; }));
    }

    void TearDown() override
    {
        app.reset();
        // What the app said, to tell why a flow over real HTTP went astray.
        if (HasFailure())
            for (const std::string& line : log.lines())
                std::cout << line << '\n';
    }

    // The link of the newest mail to `address` whose subject holds
    // `subject`, as the outbox page of the development server lists it.
    static std::string mailedLink(const std::string& address, const std::string& subject)
    {
        httplib::Client client("127.0.0.1", s_server->port());
        auto answer = client.Get("/auth/outbox.json");
        if (!answer || answer->status != 200)
            return {};
        auto json = nlohmann::json::parse(answer->body, nullptr, false);
        std::string link;
        for (const auto& mail : json.value("mails", nlohmann::json::array()))
            if (mail.value("to", "") == address && mail.value("subject", "").find(subject) != std::string::npos &&
                !mail.value("links", nlohmann::json::array()).empty())
                link = mail["links"][0].get<std::string>();
        return link;
    }

    // A GET of a full link on the server; its status, 0 without an answer.
    static int follow(const std::string& link)
    {
        const std::string origin = s_server->publicUrl();
        if (link.rfind(origin, 0) != 0)
            return 0;
        httplib::Client client("127.0.0.1", s_server->port());
        auto answer = client.Get(link.substr(origin.size()).c_str());
        return answer ? answer->status : 0;
    }

    // Frames on the fixed frame time, with the wall clock moving too, so
    // that real answers arrive; whether the condition came true in time.
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            app->frame(1.0 / 60.0);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    login& screens() { return *cloudManager::instance->_login; }

    bool dialogShown(const std::string& title) const
    {
        for (const platform::Dialog& dialog : app->dialogs().history())
            if (dialog.title == title)
                return true;
        return false;
    }

    bz_user* localUser()
    {
        dvLocalDatabase* store = dvLocalDatabase::instance;
        if (!store || store->GetNumberUsers() != 1)
            return nullptr;
        return &store->bz_users.front();
    }

    void signUp()
    {
        login& l = screens();
        l._su_nameIF->setText("Pat");
        l._su_postcodeIF->setText("SW1 1AA");
        l._su_phonenumberIF->setText("");
        l._su_emailIF->setText(email);
        l._su_passwordIF->setText(password);
        l._signUpBTNs.at(0)->click();
        ASSERT_TRUE(runUntil([this] { return dialogShown("Hey! Welcome."); }));
    }

    static inline fs::path* s_folder = nullptr;
    static inline server::RecipeServer* s_server = nullptr;
    static inline int s_run = 0;

    platform::DebugLogCapture log;
    std::string email;
    fs::path appFolder;
    std::unique_ptr<BrazzlyApp> app;
};

TEST_F(AccountsEndToEnd, SignUpVerifyByTheMailedLinkAndReachTheCategories)
{
    signUp();
    bz_user* user = localUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->verified, 0);
    EXPECT_EQ(user->verifieddate, "000000000000");
    const std::string id = user->userid;

    // The server keeps its own record under the account's id.
    auto record = s_server->users().findUser(id);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->has_value());
    EXPECT_EQ((*record)->username, "Pat");
    EXPECT_EQ((*record)->postcode, "SW1 1AA");

    // Follow the link in the outbox, as the user would from the mail app.
    const std::string link = mailedLink(email, "Verify");
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(follow(link), 200);

    // Back in the app: the verification screen's check finds it verified.
    cloudManager::instance->justsignedup = false;
    screens().ShowVerify(email);
    ASSERT_TRUE(runUntil([this] { return localUser() && localUser()->verified == 1; }));
    ASSERT_TRUE(runUntil([this] { return localUser() && localUser()->verifieddate != "000000000000"; }));
    EXPECT_EQ(localUser()->verifieddate.size(), 12u);
    EXPECT_FALSE(screens()._verifyactive);
    ASSERT_FALSE(dinevoManager::instance->_activePanelList.empty());
    EXPECT_EQ(dinevoManager::instance->_activePanelList.back().whichpanel, 1);
    record = s_server->users().findUser(id);
    ASSERT_TRUE(record && record->has_value());
    EXPECT_NE((*record)->verified, 0);
    EXPECT_FALSE(dialogShown("SIGN IN ERROR"));
    EXPECT_FALSE(dialogShown("Session Expired"));
}

TEST_F(AccountsEndToEnd, AnAddressInUseIsRefusedByTheService)
{
    signUp();
    // A second sign-up with the same address on this installation.
    screens()._su_emailIF->setText(email);
    screens()._signUpBTNs.at(0)->click();
    ASSERT_TRUE(runUntil([this] { return dialogShown("SIGN IN ERROR"); }));
    bool inUse = false;
    for (const platform::Dialog& dialog : app->dialogs().history())
        inUse = inUse || dialog.message == "This email address is already in use.";
    EXPECT_TRUE(inUse);
    EXPECT_TRUE(screens()._signUpBTNs.at(0)->interactableFlag());
}

TEST_F(AccountsEndToEnd, DeletionRemovesAccountRowAndRecordThenStartsOver)
{
    signUp();
    ASSERT_NE(localUser(), nullptr);
    const std::string id = localUser()->userid;
    dinevoManager::instance->loadingrecipe = "marker of the first screen";

    screens().DeleteAccounts();
    ASSERT_TRUE(runUntil([] { return dinevoManager::instance && dinevoManager::instance->loadingrecipe.empty(); }));
    ASSERT_TRUE(runUntil([] { return dinevoManager::instance && !dinevoManager::instance->_activePanelList.empty(); }));

    EXPECT_EQ(dinevoManager::instance->_activePanelList.back().whichpanel, 12);
    EXPECT_EQ(localUser(), nullptr);
    auto record = s_server->users().findUser(id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->has_value());
    // The account is gone at the service too.
    httplib::Client client("127.0.0.1", s_server->port());
    auto answer = client.Post("/auth/signIn", httplib::Params{{"email", email}, {"password", password}});
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("UserNotFound"), std::string::npos) << answer->body;
}

TEST_F(AccountsEndToEnd, AfterARestartTheVerificationScreenWaitsForTheLinkAndLetsTheUserIn)
{
    signUp();
    ASSERT_NE(localUser(), nullptr);

    // The next run of the app, on the same data folder.
    app.reset();
    startApp();
    ASSERT_TRUE(runUntil([this] { return app->auth()->currentUser().has_value(); }));
    EXPECT_EQ(app->auth()->currentUser()->email, email);
    EXPECT_TRUE(screens()._verifyactive);
    // A few rounds of the 4-second poll: none ends the session.
    for (int frame = 0; frame < 60 * 9; ++frame) {
        app->frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_FALSE(dialogShown("Session Expired"));
    EXPECT_TRUE(screens()._verifyactive);
    EXPECT_FALSE(cloudManager::instance->IsEmailVerified());

    const std::string link = mailedLink(email, "Verify");
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(follow(link), 200);
    ASSERT_TRUE(runUntil([this] { return localUser() && localUser()->verified == 1; }));
    ASSERT_TRUE(runUntil([] {
        return !dinevoManager::instance->_activePanelList.empty() &&
               dinevoManager::instance->_activePanelList.back().whichpanel == 1;
    }));
    EXPECT_FALSE(screens()._verifyactive);
    EXPECT_TRUE(cloudManager::instance->IsEmailVerified());
    EXPECT_FALSE(dialogShown("Session Expired"));
    EXPECT_FALSE(dialogShown("SIGN IN ERROR"));

    // What the next run would renew with is in the app's secure folder, and
    // in none of its log lines.
    std::ifstream in(appFolder / "secure" / "account_session");
    std::string kept;
    std::getline(in, kept);
    ASSERT_FALSE(kept.empty());
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(kept), std::string::npos) << line;
}

} // namespace
} // namespace brazzly::test
