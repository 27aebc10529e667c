// The health checks (/health for the server, /auth/health for the account
// service) answer 503 when writes to the data folder cannot succeed, and
// say why: writable, free bytes.

#include "ServerTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <limits>

#include <sys/resource.h>

namespace {

using namespace server_test;

// While it lives, no file of this process can grow: each write to a file
// fails as on a full disk (EFBIG instead of ENOSPC), root's writes too.
class NoFileGrowth {
public:
    NoFileGrowth()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class Health : public testing::TestWithParam<Backend> {};

INSTANTIATE_TEST_SUITE_P(Backends, Health, testing::ValuesIn(bothBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return nameOf(info.param); });

TEST_P(Health, AnswersUnavailableWhenWritesToTheDataFolderCannotSucceed)
{
    struct Case {
        const char* name;
        std::uint64_t leastFreeSpace;
        bool writesFail;
        int status;
        bool writable;
    };
    const Case cases[] = {
        {"room to write", 1, false, 200, true},
        {"less free than the least", std::numeric_limits<std::uint64_t>::max(), false, 503, true},
        {"writes fail", 1, true, 503, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningServer::Options options;
        options.backend = GetParam();
        options.adjust = [&](server::ServerOptions& settings) { settings.leastFreeSpace = c.leastFreeSpace; };
        RunningServer server(options);
        std::optional<NoFileGrowth> noGrowth;
        if (c.writesFail)
            noGrowth.emplace();
        for (const char* path : {"/health", "/auth/health"}) {
            SCOPED_TRACE(path);
            auto answer = server.get(path);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, c.status);
            auto json = nlohmann::json::parse(answer->body);
            EXPECT_EQ(json["status"], c.status == 200 ? "ok" : "unavailable");
            EXPECT_EQ(json["database"], true);
            EXPECT_EQ(json["writable"], c.writable);
            EXPECT_GT(json["freeBytes"].get<std::uint64_t>(), 0u);
            // Nothing was asked to be mailed, so nothing waits.
            EXPECT_EQ(json["mailQueue"], 0);
        }
        if (c.writesFail) {
            // What the check foretells: a write is refused.
            auto signUp = server.post("/auth/signUp", {{"email", "cook@example.org"}, {"password", "smoke and fire"}});
            ASSERT_TRUE(signUp);
            EXPECT_EQ(signUp->status, 500);
        }
    }
}

} // namespace
