/*
 * Lets a test work the sign-up and sign-in screens as a user would. The constructor prepares
 * settings and server answers; the test then calls startApp, and only after that may it use the
 * accessors, since they reach the screens through cloudManager::instance. The fill helpers just
 * write text, while the two ThroughTheScreen helpers also click and step frames until the result
 * shows.
 */
#pragma once
// The whole app on the harness with the scripted account service, the
// recipe server's user-record answers scripted, and helpers to fill and
// press the account screens.

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "platform/dialogs/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextInput.h"
#include "tests/accounts/ScriptedAccountService.h"
#include "tests/support/app/AppHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brazzly::test {

class AccountsFixture : public ::testing::Test {
protected:
    static constexpr const char* email = "sam@example.org";
    static constexpr const char* password = "grill-master";

    AccountsFixture() : accounts(app.backend())
    {
        app.settings().accountServiceUrl = ScriptedAccountService::serviceUrl;
        app.markOnboardingSeen();
        app.backend().on("/addUser.php").reply("success");
        app.backend().on("/getUser.php").reply(serverRecord(0));
        app.backend().on("/deleteUser.php").reply("deleted");
        // Twelve digits like the date in serverRecord, but as bare text with a line end instead of
        // inside JSON.
        app.backend().on("/updateUserVerified.php").reply("202412231015\n");
    }

    // Both values are pasted in unescaped, so date must hold no quotes or backslashes. verified
    // becomes a JSON number and date a string.
    static std::string serverRecord(int verified, const std::string& date = "000000000000")
    {
        return R"({"username":"Sam","postcode":"AB1 2CD","phonenumber":"0123","measuring":2,"verified":)" +
               std::to_string(verified) + R"(,"verifieddate":")" + date + R"("})";
    }

    // Starts the app and waits for the account service's initialisation.
    void startApp()
    {
        app.start();
        // The instance is tested before cloud() dereferences it. A failed ASSERT leaves only this
        // helper, so the test body carries on after a timeout.
        ASSERT_TRUE(app.stepUntil([this] { return cloudManager::instance && cloud().cloudInitialized; }, 30));
    }

    cloudManager& cloud() { return *cloudManager::instance; }
    login& screens() { return *cloud()._login; }
    platform::ui::Button& signUpButton() { return *screens()._signUpBTNs.at(0); }
    platform::ui::Button& signInButton() { return *screens()._signInBTNs.at(0); }
    // Reset shares the sign-in button list, at index 1.
    platform::ui::Button& resetButton() { return *screens()._signInBTNs.at(1); }

    void fillSignUp(const std::string& name, const std::string& address, const std::string& secret,
                    const std::string& postcode = "AB1 2CD", const std::string& phone = "0123")
    {
        screens()._su_nameIF->setText(name);
        screens()._su_emailIF->setText(address);
        screens()._su_passwordIF->setText(secret);
        screens()._su_postcodeIF->setText(postcode);
        screens()._su_phonenumberIF->setText(phone);
    }

    void fillSignIn(const std::string& address, const std::string& secret)
    {
        screens()._si_emailIF->setText(address);
        screens()._si_passwordIF->setText(secret);
    }

    // Signs up through the screen and waits for the welcome alert.
    void signUpThroughTheScreen()
    {
        fillSignUp("Sam", email, password);
        signUpButton().click();
        // Counts over the dialog history, so an earlier welcome still in it would make this two
        // and run into the limit.
        ASSERT_TRUE(app.stepUntil([this] { return countDialogs("Hey! Welcome.") == 1; }, 60));
    }

    // Signs in through the screen and waits for the local row.
    void signInThroughTheScreen(const std::string& address = email, const std::string& secret = password)
    {
        fillSignIn(address, secret);
        signInButton().click();
        // A row left from before satisfies this too, so it proves a sign-in only if userRows() was
        // empty.
        ASSERT_TRUE(app.stepUntil([this] { return app.userRows().size() == 1; }, 60));
    }

    std::size_t countDialogs(const std::string& title)
    {
        const auto& history = app.dialogHistory();
        return static_cast<std::size_t>(std::count_if(
            history.begin(), history.end(), [&](const platform::Dialog& dialog) { return dialog.title == title; }));
    }

    std::vector<std::string> messagesOf(const std::string& title)
    {
        std::vector<std::string> messages;
        for (const platform::Dialog& dialog : app.dialogHistory())
            if (dialog.title == title)
                messages.push_back(dialog.message);
        return messages;
    }

    // Adding 0.5 before the cast rounds to the nearest frame: 0.33 seconds gives 19.8 + 0.5 =
    // 20.3, so 20 frames, not 19.
    void stepSeconds(double seconds) { app.step(static_cast<int>(seconds * 60 + 0.5)); }

    // Must stay declared before accounts, whose constructor takes app.backend(); members are built
    // in declaration order.
    AppHarness app;
    ScriptedAccountService accounts;
};

} // namespace brazzly::test
