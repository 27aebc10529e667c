// brazzly-server's mail flags reach the account service: with
// --mail-transport smtp a reset mail arrives at a real SMTP server on
// loopback, from the --mail-from address, and nothing lands in the outbox.

#include "tests/server/ServerTestSupport.h"
#include "tests/server/accounts/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using server::accounts::MailDeliverySettings;
using server::accounts::test::SmtpTestServer;
using server_test::RunningServer;

// The flags go through the real parser, then an account is made and its password reset asked for,
// and the mail is looked for in both places it could land.
TEST(MailFlags, SendThroughTheSmtpServerNamedFromTheAddressNamed)
{
    // Declared before the options and the running server, so it outlives both: the server is
    // destroyed first.
    SmtpTestServer smtp(SmtpTestServer::freePort());
    ASSERT_TRUE(smtp.started()) << "aiosmtpd did not start (scripts/setup installs it)";
    RunningServer::Options options;
    options.adjust = [&](server::ServerOptions& settings) {
        auto parsed = server::ServerOptions::parse({"--data", settings.dataFolder, "--mail-transport", "smtp",
                                                    "--smtp-url", smtp.url(), "--mail-from",
                                                    "Brazzly Kitchen <kitchen@brazzly.example>",
                                                    "--mail-retry-first", "0.2"},
                                                   settings.catalogueFolder);
        ASSERT_TRUE(parsed.ok()) << parsed.errorText();
        // Just the mail settings are taken over; host, port and folders stay as the test support
        // chose them.
        settings.mail = parsed->mail;
        settings.mailFrom = parsed->mailFrom;
    };
    RunningServer running(options);
    // The account has to exist before a reset is requested for it.
    ASSERT_EQ(running.post("/auth/signUp", {{"email", "griller@example.org"}, {"password", "long enough"}})->status,
              200);
    ASSERT_EQ(running.post("/auth/sendPasswordReset", {{"email", "griller@example.org"}})->status, 200);

    // Delivery may finish after the reset request has been answered, hence the wait.
    auto messages = smtp.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    // The envelope carries the bare address, while the From header keeps the display name.
    EXPECT_EQ(messages[0].envelope["from"], "kitchen@brazzly.example");
    EXPECT_EQ(messages[0].envelope["to"], nlohmann::json::array({"griller@example.org"}));
    // rfind from position 0 returns 0 only if the message begins with this text, so From must be
    // the first header.
    EXPECT_EQ(messages[0].message.rfind("From: Brazzly Kitchen <kitchen@brazzly.example>\r\n", 0), 0u)
        << messages[0].message;
    auto listing = running.get("/auth/outbox.json");
    ASSERT_TRUE(listing);
    EXPECT_EQ(nlohmann::json::parse(listing->body)["mails"].size(), 0u) << "nothing went to the outbox folder";
}

} // namespace
