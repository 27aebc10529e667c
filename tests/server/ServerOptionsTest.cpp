/*
 * Tests how command-line arguments become a ServerOptions value. Argument lists that should be
 * accepted go through parsed, which unwraps the result of ServerOptions::parse, and the fields are
 * then compared. Lists that should be refused call parse directly and look at ok and errorText,
 * mostly in the parameterised table at the end. publicUrlFor takes the port from its caller,
 * because with port 0 the real one is known only after the socket is bound.
 */
#include "server/ServerOptions.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

using server::ServerOptions;

ServerOptions parsed(std::vector<std::string> arguments)
{
    // The second argument becomes catalogueFolder when no --catalogue flag is given.
    auto options = ServerOptions::parse(arguments, "/opt/brazzly/catalogue");
    // Throwing makes GoogleTest fail the calling test with the parser's own message, and keeps a
    // failed result from being dereferenced.
    if (!options)
        throw std::runtime_error(options.errorText());
    return *options;
}

TEST(ServerOptions, DefaultsNeedOnlyTheDataFolder)
{
    ServerOptions options = parsed({"--data", "/srv/brazzly"});
    EXPECT_EQ(options.host, "127.0.0.1");
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.dataFolder, "/srv/brazzly");
    EXPECT_EQ(options.catalogueFolder, "/opt/brazzly/catalogue");
    EXPECT_FALSE(options.publicUrl.has_value());
    EXPECT_FALSE(options.apiKeyFile.has_value());
    EXPECT_EQ(options.publicUrlFor(8080), "http://127.0.0.1:8080");
}

TEST(ServerOptions, ReadsEveryFlagInBothSpellings)
{
    // Mixes --name value with --name=value in one call. Port 0 is accepted and kept as it is,
    // since binding to it asks the system to pick a free port.
    ServerOptions options = parsed({"--host=0.0.0.0", "--port", "0", "--data=/d", "--public-url",
                                    "https://recipes.example/", "--api-key-file=/k", "--catalogue", "/c"});
    EXPECT_EQ(options.host, "0.0.0.0");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.dataFolder, "/d");
    // The closing slash is dropped, so a path that begins with a slash can be appended without
    // doubling it.
    EXPECT_EQ(options.publicUrl, "https://recipes.example");
    EXPECT_EQ(options.apiKeyFile, "/k");
    EXPECT_EQ(options.catalogueFolder, "/c");
    // A public URL given by flag is used as it stands: the port 4321 does not appear in it.
    EXPECT_EQ(options.publicUrlFor(4321), "https://recipes.example");
}

TEST(ServerOptions, ReadsTheLimitsAndRepeatedNames)
{
    // Times are given in seconds and may have fractions, which the millisecond fields keep: 2.5
    // becomes 2500 and 0.2 becomes 200. A repeated --served-name adds to the list in the order
    // given instead of replacing the earlier value, and --development takes no value.
    ServerOptions options = parsed({"--data", "/d", "--head-timeout", "2.5", "--keep-alive-timeout=1",
                                    "--largest-head", "4096", "--largest-body", "2048", "--most-connections", "10",
                                    "--io-threads", "3", "--device-idle-days", "7", "--search-words", "5", "--search-results", "7", "--log-interval", "0.2",
                                    "--sign-ups-per-hour", "3", "--least-free-space=1000",
                                    "--connections-per-source", "16", "--busy-connections=6",
                                    "--busy-keep-alive-timeout", "0.5",
                                    "--largest-picture-bytes", "5000", "--largest-picture-pixels=6000",
                                    "--catalogue-fallback-check", "4.5", "--catalogue-log-keep=60",
                                    "--served-name", "a.example",
                                    "--served-name=b.example", "--trusted-proxy", "10.0.0.1", "--development"});
    EXPECT_EQ(options.limits.headTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(options.limits.keepAliveTimeout, std::chrono::milliseconds(1000));
    EXPECT_EQ(options.limits.largestHead, 4096u);
    EXPECT_EQ(options.limits.largestBody, 2048u);
    EXPECT_EQ(options.limits.mostConnections, 10u);
    EXPECT_EQ(options.ioThreads, 3u);
    EXPECT_EQ(options.limits.connectionsPerSource, 16u);
    EXPECT_EQ(options.limits.busyConnections, 6u);
    EXPECT_EQ(options.limits.busyKeepAliveTimeout, std::chrono::milliseconds(500));
    EXPECT_EQ(options.deviceIdleDays, 7);
    EXPECT_EQ(options.searchWords, 5u);
    EXPECT_EQ(options.signUpsPerHour, 3);
    EXPECT_EQ(options.leastFreeSpace, 1000u);
    EXPECT_EQ(options.searchResults, 7u);
    EXPECT_EQ(options.logInterval, std::chrono::milliseconds(200));
    EXPECT_EQ(options.largestPictureBytes, 5000u);
    EXPECT_EQ(options.largestPicturePixels, 6000);
    EXPECT_EQ(options.catalogueFallbackCheck, std::chrono::milliseconds(4500));
    EXPECT_EQ(options.catalogueLogKeep, std::chrono::seconds(60));
    EXPECT_EQ(options.servedNames, (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(options.trustedProxies, (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_TRUE(options.development);
    EXPECT_FALSE(parsed({"--data", "/d"}).development);
}

TEST(ServerOptions, ReadsWhereMailGoesAndTheQueuesTimings)
{
    using Transport = server::accounts::MailDeliverySettings::Transport;
    // Without mail flags the folder transport is chosen, and it needs no sender.
    ServerOptions folder = parsed({"--data", "/d"});
    EXPECT_EQ(folder.mail.transport, Transport::folder);
    EXPECT_FALSE(folder.mailFrom.has_value());

    // Here smtp comes with both a server URL and a sender. The table at the end lists smtp without
    // a URL, and an SMTP URL without the smtp transport, among the refused arguments.
    ServerOptions smtp = parsed({"--data", "/d", "--mail-transport", "smtp", "--smtp-url=smtp://127.0.0.1:2525",
                                 "--smtp-user", "sender", "--smtp-password-file", "/run/secret", "--smtp-ca-file",
                                 "/etc/ca.pem", "--mail-from",
                                 "Brazzly <hello@brazzly.example>", "--mail-retry-first", "0.25",
                                 "--mail-retry-longest", "2", "--mail-give-up", "30", "--mail-lease", "9",
                                 "--mail-poll", "0.5", "--smtp-timeout", "4"});
    EXPECT_EQ(smtp.mail.transport, Transport::smtp);
    EXPECT_EQ(smtp.mail.smtp.url, "smtp://127.0.0.1:2525");
    EXPECT_EQ(smtp.mail.smtp.user, "sender");
    EXPECT_EQ(smtp.mail.smtp.passwordFile, "/run/secret");
    EXPECT_EQ(smtp.mail.smtp.caFile, "/etc/ca.pem");
    EXPECT_EQ(smtp.mailFrom, "Brazzly <hello@brazzly.example>");
    EXPECT_EQ(smtp.mail.firstRetry, std::chrono::milliseconds(250));
    EXPECT_EQ(smtp.mail.longestRetry, std::chrono::milliseconds(2000));
    EXPECT_EQ(smtp.mail.giveUpAfter, std::chrono::milliseconds(30000));
    EXPECT_EQ(smtp.mail.lease, std::chrono::milliseconds(9000));
    EXPECT_EQ(smtp.mail.poll, std::chrono::milliseconds(500));
    EXPECT_EQ(smtp.mail.smtp.timeout, std::chrono::milliseconds(4000));
}

TEST(ServerOptions, IoThreadsDefaultToTheCoresThisProcessMayUse)
{
    // The first argument 0 means the calling thread. Its mask is saved so that it can be put back,
    // and counted for the last check.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // Held to one core, as a container or taskset would, on this thread.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest core already allowed, as core 0 may be outside the mask. If cores 2 and 3
    // are allowed, one ends up with just core 2.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t held = parsed({"--data", "/d"}).ioThreads;
    // The old mask goes back before held is checked, so a wrong count can't leave this thread, and
    // the tests that run on it later, confined to one core.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(parsed({"--data", "/d"}).ioThreads, static_cast<std::size_t>(CPU_COUNT(&before)));
}

TEST(ServerOptions, PublicUrlFollowsTheBoundSocket)
{
    EXPECT_EQ(parsed({"--data", "/d", "--host", "0.0.0.0"}).publicUrlFor(5000), "http://127.0.0.1:5000");
    EXPECT_EQ(parsed({"--data", "/d", "--host", "::"}).publicUrlFor(5000), "http://[::1]:5000");
    EXPECT_EQ(parsed({"--data", "/d", "--host", "::1"}).publicUrlFor(5000), "http://[::1]:5000");
    // Port 80 is written out even though it is the default for http.
    EXPECT_EQ(parsed({"--data", "/d", "--host", "192.168.1.20"}).publicUrlFor(80), "http://192.168.1.20:80");
}

TEST(ServerOptions, ASharedDatabaseNeedsTheSharedMailQueueKey)
{
    // A PostgreSQL address has to come with a mail queue key file; with only a data folder the
    // option may stay unset.
    ServerOptions options =
        parsed({"--data", "/d", "--database", "postgresql://brazzly@/brazzly?host=/run/postgresql",
                "--mail-queue-key-file=/etc/brazzly/mail-queue.key"});
    EXPECT_EQ(options.mailQueueKeyFile, "/etc/brazzly/mail-queue.key");
    EXPECT_EQ(parsed({"--data", "/d"}).mailQueueKeyFile, std::nullopt) << "SQLite keeps DIR/mail-queue.key";

    auto refused = ServerOptions::parse({"--data", "/d", "--database", "postgresql://brazzly@/brazzly"}, "/c");
    ASSERT_FALSE(refused.ok());
    // The message must name the absent flag, so that whoever starts the server knows what to add.
    EXPECT_NE(refused.errorText().find("--mail-queue-key-file"), std::string::npos) << refused.errorText();
    EXPECT_NE(ServerOptions::usage().find("--mail-queue-key-file FILE"), std::string::npos);
}

TEST(ServerOptions, NewDatabaseConnectionsHaveATimeLimit)
{
    EXPECT_EQ(parsed({"--data", "/d"}).databaseConnectTimeout, std::chrono::seconds(3));
    EXPECT_EQ(parsed({"--data", "/d", "--database-connect-timeout", "7"}).databaseConnectTimeout, std::chrono::seconds(7));
    EXPECT_FALSE(ServerOptions::parse({"--data", "/d", "--database-connect-timeout=0"}, "/c").ok())
        << "zero would mean no limit";
    EXPECT_NE(ServerOptions::usage().find("--database-connect-timeout"), std::string::npos);
}

TEST(ServerOptions, UsageCountShardsAreASetting)
{
    EXPECT_EQ(parsed({"--data", "/d"}).usageCountShards, 8);
    EXPECT_EQ(parsed({"--data", "/d", "--usage-count-shards", "3"}).usageCountShards, 3);
    // A count that is too large is accepted and lowered to 1000, unlike a port of 65536, which is
    // refused.
    EXPECT_EQ(parsed({"--data", "/d", "--usage-count-shards", "99999"}).usageCountShards, 1000);
    EXPECT_NE(ServerOptions::usage().find("--usage-count-shards"), std::string::npos);
}

TEST(ServerOptions, ReadsTheConsoleFlags)
{
    ServerOptions defaults = parsed({"--data", "/d"});
    // Each of the three tests false while unset, so this fails as soon as one of them holds a
    // value.
    EXPECT_FALSE(defaults.grantEditor || defaults.revokeEditor || defaults.consoleWebFolder);
    EXPECT_EQ(defaults.consoleIdle, std::chrono::minutes(30));
    // The idle time is given in seconds: 600 is the ten minutes checked below.
    ServerOptions options = parsed({"--data", "/d", "--grant-editor", "ed@example.org", "--console-idle", "600",
                                    "--console-web=/w"});
    EXPECT_EQ(options.grantEditor, "ed@example.org");
    EXPECT_FALSE(options.revokeEditor);
    EXPECT_EQ(options.consoleIdle, std::chrono::minutes(10));
    EXPECT_EQ(options.consoleWebFolder, "/w");
    EXPECT_EQ(parsed({"--data", "/d", "--revoke-editor", "ed@example.org"}).revokeEditor, "ed@example.org");
}

TEST(ServerOptions, HelpNeedsNoDataFolder)
{
    // The flag is enough by itself, whereas other arguments without --data, such as --port 8080,
    // are refused.
    EXPECT_TRUE(parsed({"--help"}).showHelp);
}

class BadOptions : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOptions, AreRefusedWithAMessage)
{
    auto options = ServerOptions::parse(GetParam(), "/c");
    ASSERT_FALSE(options.ok());
    // Only the presence of a message is checked, not its wording, so a case with a second mistake
    // in it could pass for the wrong reason. Keep each new case wrong in one respect.
    EXPECT_FALSE(options.errorText().empty());
}

// Some values lie just past a limit: 65536 is one above the highest port, and 0 is refused for
// timeouts and for thread and connection counts, though not for the port. The line break in
// --mail-from would begin a new header in a mail. --grant-editor and --revoke-editor are accepted
// alone but refused together. Each vector's type is spelled out because testing::Values deduces
// its argument types and can't do so from bare braces.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadOptions,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--port", "8080"},
                    std::vector<std::string>{"--data"}, std::vector<std::string>{"--data", "/d", "--port", "65536"},
                    std::vector<std::string>{"--data", "/d", "--port", "-1"},
                    std::vector<std::string>{"--data", "/d", "--port", "eighty"},
                    std::vector<std::string>{"--data", "/d", "--public-url", "ftp://x"},
                    std::vector<std::string>{"--data", "/d", "--public-url", "http://"},
                    std::vector<std::string>{"--data", "/d", "--public-url", "http:///path"},
                    std::vector<std::string>{"--data", "/d", "--verbose", "yes"},
                    std::vector<std::string>{"--data="}, std::vector<std::string>{"--data", "/d", "--host="},
                    std::vector<std::string>{"--data", "/d", "--head-timeout", "0"},
                    std::vector<std::string>{"--data", "/d", "--head-timeout", "soon"},
                    std::vector<std::string>{"--data", "/d", "--most-connections", "-5"},
                    std::vector<std::string>{"--data", "/d", "--io-threads", "0"},
                    std::vector<std::string>{"--data", "/d", "--served-name="},
                    std::vector<std::string>{"--data", "/d", "--mail-transport", "pigeon"},
                    std::vector<std::string>{"--data", "/d", "--mail-transport", "smtp"},
                    std::vector<std::string>{"--data", "/d", "--mail-transport", "smtp", "--smtp-url", "smtp://h:25"},
                    std::vector<std::string>{"--data", "/d", "--smtp-url", "smtp://127.0.0.1:25"},
                    std::vector<std::string>{"--data", "/d", "--mail-from", "a@b.example\r\nBcc: c@d.example"},
                    std::vector<std::string>{"--data", "/d", "--mail-retry-first", "0"},
                    std::vector<std::string>{"--data", "/d", "--connections-per-source", "0"},
                    std::vector<std::string>{"--data", "/d", "--mail-queue-key-file="},
                    std::vector<std::string>{"--data", "/d", "--grant-editor", "a@b.example", "--revoke-editor",
                                             "c@d.example"},
                    std::vector<std::string>{"--data", "/d", "--grant-editor="},
                    std::vector<std::string>{"--data", "/d", "--console-idle", "0"},
                    std::vector<std::string>{"--data", "/d", "--console-web="}));

} // namespace
