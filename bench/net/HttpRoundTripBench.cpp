// One HTTP round trip on loopback, sent by a sequence and carried by the
// frame loop: the time from send to the sequence holding its answer.

#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Runtime.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <optional>
#include <string>
#include <thread>

namespace {

using namespace platform;

struct Owner : Component {};

// The coroutine keeps references to client and answer, so both must outlive the sequence, while
// request is taken by value and lives in the coroutine itself. The optional stays empty until the
// send finishes, and that change is what roundTrip waits for.
Sequence fetch(HttpClient& client, HttpRequest request, std::optional<HttpResult>& answer)
{
    answer = co_await client.send(std::move(request));
}

class LoopbackServer {
public:
    LoopbackServer()
    {
        m_server.set_tcp_nodelay(true);
        m_server.Get("/getCategories.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"categories":[{"id":1,"category":"Meat"}]})", "application/json");
        });
        m_server.Post("/getRecipeDetails.php", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(R"({"id":7,"name":")" + request.get_param_value("name") + R"("})",
                                 "application/json");
        });
        // Bound before the thread starts, so the port the system picked is already in m_port when
        // url() reads it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits for the listening thread, so server start-up is over before a benchmark begins its
        // timed loop.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        // Stopping makes listen_after_bind return; without that the join would wait forever.
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

void roundTrip(benchmark::State& state, const HttpRequest& request)
{
    std::int64_t frames = 0;
    {
        // Destruction runs in reverse: the owner goes first, then the client its sequences refer
        // to, and the runtime last.
        Runtime runtime;
        HttpClient client;
        Owner owner;
        for (auto _ : state) {
            std::optional<HttpResult> answer;
            owner.startSequence(fetch(client, request, answer));
            // A failed request also ends this loop, because it arrives as a result whose ok() is
            // false.
            while (!answer) {
                runtime.frame(1.0 / 60.0);
                ++frames;
            }
            if (!answer->ok()) {
                state.SkipWithError(answer->errorText.c_str());
                break;
            }
            benchmark::DoNotOptimize(answer->text.data());
        }
    }
    // kAvgIterations divides the total by the iterations: 300 frames over 100 trips are reported
    // as 3.
    state.counters["frames_per_trip"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

LoopbackServer& server()
{
    static LoopbackServer instance;
    return instance;
}

void BM_HttpGetRoundTrip(benchmark::State& state)
{
    roundTrip(state, HttpRequest::get(server().url("/getCategories.php")));
}
BENCHMARK(BM_HttpGetRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_HttpFormPostRoundTrip(benchmark::State& state)
{
    roundTrip(state, HttpRequest::post(server().url("/getRecipeDetails.php"), {{"name", "Smoked Brisket"}}));
}
BENCHMARK(BM_HttpFormPostRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
