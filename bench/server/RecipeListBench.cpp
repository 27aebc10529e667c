// Requests per second for a category's recipe list, the request every
// category press sends, with clients on loopback. items_per_second is the
// request rate of all clients together.

#include "server/RecipeServer.h"

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// One server for the whole program, on a fresh data folder.
class BenchServer {
public:
    static BenchServer& instance()
    {
        static BenchServer server;
        return server;
    }

    int port() const { return m_server->port(); }

    ~BenchServer()
    {
        m_server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    BenchServer()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-server-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        server::RecipeServer::Settings settings;
        settings.options.port = 0;
        settings.options.dataFolder = m_folder + "/data";
        settings.options.catalogueFolder = std::string(BRAZZLY_SOURCE_DIR) + "/server/catalogue";
        settings.log = nullptr; // a log line per request would measure stderr
        auto started = server::RecipeServer::start(std::move(settings));
        if (!started)
            std::abort();
        m_server = std::move(*started);
    }

    std::string m_folder;
    std::unique_ptr<server::RecipeServer> m_server;
};

constexpr const char* listPath = "/api/getRecipesCatListOrder.php";
constexpr const char* listBody = "id=1&idlist=%3A1%3A";
constexpr const char* formType = "application/x-www-form-urlencoded";

void failed(benchmark::State& state, const httplib::Result& result)
{
    std::string why = result ? "status " + std::to_string(result->status) : httplib::to_string(result.error());
    state.SkipWithError(("request failed: " + why).c_str());
}

// Each client keeps its connection open and sends without delay, as
// libcurl does.
void RecipeListKeepAlive(benchmark::State& state)
{
    httplib::Client client("127.0.0.1", BenchServer::instance().port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = client.Post(listPath, listBody, formType);
        if (!result || result->status != 200) {
            failed(state, result);
            break;
        }
        bytes += result->body.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// A new connection for every request.
void RecipeListNewConnection(benchmark::State& state)
{
    int port = BenchServer::instance().port();
    for (auto _ : state) {
        httplib::Client client("127.0.0.1", port);
        client.set_tcp_nodelay(true);
        auto result = client.Post(listPath, listBody, formType);
        if (!result || result->status != 200) {
            failed(state, result);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RecipeListKeepAlive)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RecipeListNewConnection)->Threads(8)->UseRealTime();

} // namespace
