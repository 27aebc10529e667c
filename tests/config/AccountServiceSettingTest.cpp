/*
 * Runs one table of addresses through Settings::set for each of the two service keys, using a
 * pointer to the member that the key fills, and then checks that a --set argument on the command
 * line ends in the same stored form.
 */
#include "config/Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The account and push services' addresses follow the same rules.
TEST(AccountServiceSetting, TakesAnHttpAddressWithoutItsTrailingSlashes)
{
    struct Case {
        const char* value;
        bool accepted;
        const char* stored;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/auth", true, "http://127.0.0.1:8080/auth"},
        {"https://accounts.example.org/auth//", true, "https://accounts.example.org/auth"},
        {"", true, ""},
        {"ftp://127.0.0.1/auth", false, ""},
        {"127.0.0.1:8080/auth", false, ""},
    };
    struct Key {
        const char* name;
        std::string brazzly::Settings::*member;
    };
    for (const Key key : {Key{"account_service_url", &brazzly::Settings::accountServiceUrl},
                          Key{"push_service_url", &brazzly::Settings::pushServiceUrl}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key.name) + " = " + c.value);
            // Each case gets new settings: an address left over from the case before could
            // otherwise pass for this one's result.
            brazzly::Settings settings;
            auto set = settings.set(key.name, c.value);
            EXPECT_EQ(set.ok(), c.accepted);
            EXPECT_EQ(settings.*key.member, c.stored);
            EXPECT_TRUE(settings.unknownKeys.empty());
            if (!c.accepted) {
                // The message names the key that was wrong.
                EXPECT_NE(set.errorText().find(key.name), std::string::npos) << set.errorText();
            }
        }
    }
}

TEST(AccountServiceSetting, ComesFromTheCommandLineLikeAnyKey)
{
    auto parsed = brazzly::settingsFromCommandLine({"--set", "account_service_url=http://127.0.0.1:9/auth/"});
    ASSERT_TRUE(parsed) << parsed.errorText();
    EXPECT_EQ(parsed->settings.accountServiceUrl, "http://127.0.0.1:9/auth");
}

} // namespace
