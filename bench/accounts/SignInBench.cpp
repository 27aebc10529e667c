// What a password costs the account service: one argon2id hash and check
// at the service's (interactive) limits, one whole sign-in over loopback
// HTTP, and how long an unrelated request waits while sign-ins flood the
// server, with the hashing gate at its default and with it wide open.

#include "server/accounts/AccountHttp.h"
#include "server/accounts/AccountService.h"
#include "server/accounts/PasswordHasher.h"
#include "server/http/HttpServer.h"
#include "server/http/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace server::accounts;

constexpr const char* signInBody = R"({"email":"cook@example.org","password":"grill-master-42"})";

class BenchServer {
public:
    explicit BenchServer(HashingGate::Limits limits)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-accounts-bench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data()) ? pattern : std::string();
        auto listening = server::http::HttpServer::listen({});
        if (!listening) {
            m_error = listening.errorText();
            return;
        }
        m_http = std::move(*listening);
        m_port = m_http->port();
        AccountService::Settings settings;
        settings.dataFolder = m_folder;
        settings.publicUrl = "http://127.0.0.1:" + std::to_string(m_port);
        settings.hashing = limits;
        settings.log = [](const std::string&) {};
        auto service = AccountService::open(std::move(settings));
        if (!service) {
            m_error = service.errorText();
            return;
        }
        m_service = std::move(*service);
        server::http::HttpServer::Service served;
        served.handler = [this](server::http::HttpExchange exchange) {
            m_workers.post([this, exchange] {
                exchange.answer(AccountHttp::answerOf(m_service->handle(AccountHttp::requestOf(exchange.request()))));
            });
        };
        m_http->serve(std::move(served));
        httplib::Client client("127.0.0.1", m_port);
        auto created = client.Post("/auth/signUp", signInBody, "application/json");
        if (!created || created->status != 200)
            m_error = "sign-up failed";
    }

    ~BenchServer()
    {
        if (m_http)
            m_http->stopAccepting();
        m_workers.stop();
        m_http.reset();
        std::filesystem::remove_all(m_folder);
    }

    int port() const { return m_port; }
    const std::string& error() const { return m_error; }
    AccountService& service() { return *m_service; }

private:
    std::string m_folder;
    std::string m_error;
    std::unique_ptr<AccountService> m_service;
    server::http::WorkerPool m_workers{16};
    std::unique_ptr<server::http::HttpServer> m_http;
    int m_port = -1;
};

void BM_HashPasswordInteractive(benchmark::State& state)
{
    if (sodium_init() < 0)
        state.SkipWithError("libsodium cannot start");
    PasswordHasher hasher(PasswordCost::interactive);
    for (auto _ : state) {
        auto hash = hasher.hash("grill-master-42");
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_HashPasswordInteractive)->Unit(benchmark::kMillisecond);

void BM_VerifyPasswordInteractive(benchmark::State& state)
{
    if (sodium_init() < 0)
        state.SkipWithError("libsodium cannot start");
    PasswordHasher hasher(PasswordCost::interactive);
    const std::string hash = hasher.hash("grill-master-42").valueOr("");
    for (auto _ : state)
        benchmark::DoNotOptimize(hasher.verify(hash, "grill-master-42"));
}
BENCHMARK(BM_VerifyPasswordInteractive)->Unit(benchmark::kMillisecond);

// One sign-in handled by the service without HTTP around it.
void BM_SignInHandled(benchmark::State& state)
{
    BenchServer server({2, 4});
    if (!server.error().empty()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    AccountRequest request{"POST", "/auth/signIn", {}, "application/json", signInBody, "127.0.0.1"};
    for (auto _ : state) {
        AccountReply reply = server.service().handle(request);
        if (reply.status != 200) {
            state.SkipWithError("sign-in failed");
            break;
        }
    }
}
BENCHMARK(BM_SignInHandled)->Unit(benchmark::kMillisecond);

// One sign-in over loopback HTTP: request, password check, new session.
// Each on a fresh connection: cpp-httplib's client on a kept-alive one adds
// a TCP delayed-acknowledgement wait of about 40 ms to every other request,
// which is the benchmark's client, not the service.
void BM_SignInOverLoopback(benchmark::State& state)
{
    BenchServer server({2, 4});
    if (!server.error().empty()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    for (auto _ : state) {
        httplib::Client client("127.0.0.1", server.port());
        client.set_tcp_nodelay(true);
        auto answer = client.Post("/auth/signIn", signInBody, "application/json");
        if (!answer || answer->status != 200) {
            state.SkipWithError("sign-in failed");
            break;
        }
    }
}
BENCHMARK(BM_SignInOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real users signing in, each once from an address of its own, one every
// quarter second, while twelve clients sign in non-stop to their own
// accounts, each from its own address, all handled by the service (no
// HTTP). The baseline is the same sign-in on the idle service, measured
// first in the same run by another user; "ratio" is flooded over idle,
// "refused" counts the real users' sign-ins that were not let in. The
// argument is how many recent turns the gate remembers: 64 is the default,
// 1 leaves it next to a plain first-come queue, for comparison.
void BM_RealUserDuringSignInFlood(benchmark::State& state)
{
    BenchServer server({2, 4, 2, 2, static_cast<int>(state.range(0))});
    if (!server.error().empty()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    auto call = [&](const char* operation, const std::string& email, const std::string& source) {
        AccountRequest request{"POST", std::string("/auth/") + operation, {}, "application/json",
                               R"({"email":")" + email + R"(","password":"grill-master-42"})", source};
        return server.service().handle(request).status;
    };
    auto signInFrom = [&](const std::string& email, const std::string& source) { return call("signIn", email, source); };
    constexpr int busyClients = 12;
    constexpr int realUsers = 15;
    bool signedUp = call("signUp", "idle@example.org", "203.0.113.9") == 200;
    for (int i = 0; i < realUsers; ++i)
        signedUp = signedUp && call("signUp", "real" + std::to_string(i) + "@example.org",
                                    "203.0.113." + std::to_string(i + 20)) == 200;
    for (int i = 0; i < busyClients; ++i)
        signedUp = signedUp && call("signUp", "busy" + std::to_string(i) + "@example.org",
                                    "198.51.100." + std::to_string(i + 1)) == 200;
    if (!signedUp) {
        state.SkipWithError("sign-up failed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto millisecondsOf = [](Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    };
    double idle = 0;
    constexpr int idleTries = 10;
    for (int i = 0; i < idleTries; ++i) {
        auto start = Clock::now();
        signInFrom("idle@example.org", "203.0.113.9");
        idle += millisecondsOf(Clock::now() - start);
    }
    idle /= idleTries;

    std::atomic<bool> flooding{true};
    std::vector<std::thread> flood;
    for (int i = 0; i < busyClients; ++i) {
        flood.emplace_back([&, i] {
            const std::string email = "busy" + std::to_string(i) + "@example.org";
            const std::string source = "198.51.100." + std::to_string(i + 1);
            while (flooding)
                signInFrom(email, source);
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long refused = 0;
    double flooded = 0;
    long tries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string email = "real" + std::to_string(tries % realUsers) + "@example.org";
        const std::string source = "203.0.113." + std::to_string(tries % realUsers + 20);
        state.ResumeTiming();
        auto start = Clock::now();
        if (signInFrom(email, source) != 200)
            ++refused;
        flooded += millisecondsOf(Clock::now() - start);
        ++tries;
    }
    flooding = false;
    for (auto& thread : flood)
        thread.join();
    flooded /= static_cast<double>(std::max(1L, tries));
    state.counters["idle ms"] = idle;
    state.counters["flooded ms"] = flooded;
    state.counters["ratio"] = flooded / idle;
    state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_RealUserDuringSignInFlood)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// A health check (standing in for any other route) while many clients keep
// signing in. Arguments: hashes running at once, hashes waiting.
void BM_OtherRequestDuringSignInFlood(benchmark::State& state)
{
    BenchServer server({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    if (!server.error().empty()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    std::atomic<bool> flooding{true};
    std::atomic<long> signedIn{0};
    std::atomic<long> busy{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 32; ++i) {
        flood.emplace_back([&] {
            while (flooding) {
                httplib::Client client("127.0.0.1", server.port());
                auto answer = client.Post("/auth/signIn", signInBody, "application/json");
                if (answer && answer->status == 200)
                    ++signedIn;
                else if (answer && (answer->status == 503 || answer->status == 429))
                    ++busy;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state) {
        httplib::Client client("127.0.0.1", server.port());
        auto answer = client.Get("/auth/health");
        if (!answer || answer->status != 200) {
            state.SkipWithError("health check failed");
            break;
        }
    }
    flooding = false;
    for (auto& thread : flood)
        thread.join();
    state.counters["sign-ins served"] = static_cast<double>(signedIn);
    state.counters["busy answers"] = static_cast<double>(busy);
}
BENCHMARK(BM_OtherRequestDuringSignInFlood)
    ->Args({2, 4})
    ->Args({64, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);

} // namespace
