/*
 * Starts a PostgreSQL cluster at most once and makes numbered databases in it. A failed start is
 * remembered too: later calls get null and the same reason without a second try, and freshDatabase
 * then returns an empty URL.
 */
#include "SharedPostgres.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace server_test {

brazzly::testing::TestPostgresServer* sharedPostgres(std::string* why)
{
    static std::string failure;
    static std::unique_ptr<brazzly::testing::TestPostgresServer> cluster = [] {
        auto started = brazzly::testing::TestPostgresServer::start();
        if (!started) {
            failure = started.errorText();
            return std::unique_ptr<brazzly::testing::TestPostgresServer>();
        }
        return std::move(*started);
    }();
    if (why)
        *why = failure;
    return cluster.get();
}

std::string freshDatabase()
{
    static int made = 0;
    auto* cluster = sharedPostgres();
    if (!cluster)
        return {};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The counter keeps names apart and stands first, so the cut to 60 characters cannot remove
    // it. PostgreSQL itself cuts names at 63 bytes.
    std::string name = "t" + std::to_string(++made) + "_" + (test ? std::string(test->name()) : "");
    for (char& letter : name)
        letter = std::isalnum(static_cast<unsigned char>(letter)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) : '_';
    name.resize(std::min<std::size_t>(name.size(), 60));
    if (!cluster->createDatabase(name))
        return {};
    return cluster->url(name);
}

} // namespace server_test
