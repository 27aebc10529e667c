#pragma once
// A fixture for tests of the whole app over real HTTP on 127.0.0.1: one
// brazzly-server in-process with the sample catalogue for the test suite,
// and for each test a fresh app on libcurl with a data folder of its own,
// the onboarding already left, on its main screen after one frame.
//
//     class PagesEndToEnd : public LoopbackServerApp {};
//     TEST_F(PagesEndToEnd, ...) { ...; ASSERT_TRUE(runUntil([&] { return ...; })); }
//
// Link the test with brazzly_app, brazzly_layout, brazzly_server,
// brazzly_files and Threads::Threads.

#include "app/BrazzlyApp.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/DebugLogCapture.h"
#include "server/RecipeServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace brazzly {

class LoopbackServerApp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
        s_folder = std::filesystem::temp_directory_path() /
                   ("brazzly-" + std::string(suite) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_folder);
        server::RecipeServer::Settings settings;
        settings.options.host = "127.0.0.1";
        settings.options.port = 0;
        settings.options.dataFolder = (s_folder / "server").string();
        settings.options.catalogueFolder = std::string(BRAZZLY_SOURCE_DIR) + "/server/catalogue";
        settings.log = nullptr;
        auto started = server::RecipeServer::start(std::move(settings));
        ASSERT_TRUE(started) << started.errorText();
        s_server = std::move(started).value();
    }

    static void TearDownTestSuite()
    {
        s_server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    }

    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr);
        std::filesystem::path appFolder = s_folder / ("app-" + std::to_string(++s_run));
        std::filesystem::create_directories(appFolder);
        auto preferences = platform::PreferencesStore::open((appFolder / "preferences.json").string());
        preferences.setInt("viewedonboarding", 1);
        ASSERT_TRUE(preferences.save());

        BrazzlyAppOptions options;
        options.settings.baseUrl = s_server->apiBaseUrl();
        std::ifstream keyFile(s_folder / "server" / "api.key");
        std::getline(keyFile, options.settings.apiKey);
        options.settings.accountServiceUrl = s_server->publicUrl() + "/auth";
        options.settings.dataDir = appFolder.string();
        options.firstScreen = BrazzlyApp::mainScreen;
        auto made = BrazzlyApp::create(std::move(options));
        ASSERT_TRUE(made) << made.errorText();
        app = std::move(made).value();
        app->frame(1.0 / 60.0);
    }

    void TearDown() override
    {
        app.reset();
        // What the app said, to tell why a flow over real HTTP went astray.
        if (HasFailure())
            for (const std::string& line : log.lines())
                std::cout << line << '\n';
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

    static server::RecipeServer& recipeServer() { return *s_server; }

    static inline std::filesystem::path s_folder;
    static inline std::unique_ptr<server::RecipeServer> s_server;
    static inline int s_run = 0;

    platform::DebugLogCapture log;
    std::unique_ptr<BrazzlyApp> app;
};

} // namespace brazzly
