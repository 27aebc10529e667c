// Start-up of a signed-in app to its recipe categories on screen, against
// brazzly-server on this machine, measured from the moment the brazzly
// process is made. The baseline, in the same run: one curl process making
// the requests that start-up made (as the server logged them), one after
// another on its kept connection, as the app's one client does; a process
// per request would mostly time process starts. The server's log names the
// form fields but never their values, so curl sends the API key where the
// app did and a placeholder elsewhere.
//
// The start screen stays up for a set time by design (its layout's
// waitTime); a second figure leaves that time out, to show what the app's
// own start-up costs against the same requests.

#include "bench/e2e/BenchWorld.h"
#include "bench/support/FigureCounters.h"
#include "config/layout/StartScreenLayout.h"
#include "platform/files/Files.h"
#include "tests/e2e/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace brazzly::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const startupTour = "wait until \"Beef\" timeout 30\nexpect \"Beef\"\n";

struct LoggedRequest {
    std::string method;
    std::string path;
    std::vector<std::string> fields;
};

// "POST /api/getUser.php 200 0.42 ms fields: key, userid"
std::vector<LoggedRequest> requestsLoggedAfter(const std::string& logFile, std::uintmax_t offset)
{
    std::ifstream in(logFile);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<LoggedRequest> requests;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        LoggedRequest request;
        if (!(words >> request.method >> request.path) || request.path.empty() || request.path[0] != '/')
            continue;
        if (std::size_t at = line.find(" fields: "); at != std::string::npos) {
            std::istringstream names(line.substr(at + 9));
            std::string name;
            while (std::getline(names, name, ',')) {
                name.erase(0, name.find_first_not_of(' '));
                if (!name.empty())
                    request.fields.push_back(name);
            }
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

double curlOneAfterAnother(const std::vector<LoggedRequest>& requests, const std::string& origin,
                           const std::string& apiKey)
{
    // One curl, each request after "--next" with its own method and form.
    std::vector<std::string> arguments;
    for (const LoggedRequest& request : requests) {
        if (&request != &requests.front())
            arguments.push_back("--next");
        arguments.insert(arguments.end(), {"-s", "-o", "/dev/null"});
        if (request.method != "GET") {
            arguments.insert(arguments.end(), {"-X", request.method});
            if (request.fields.empty())
                arguments.insert(arguments.end(), {"--data", ""});
        }
        for (const std::string& field : request.fields)
            arguments.insert(arguments.end(), {"--data-urlencode", field + "=" + (field == "key" ? apiKey : "bench")});
        arguments.push_back(origin + request.path);
    }
    auto started = Clock::now();
    e2e::ChildProcess curl("/usr/bin/curl", arguments);
    curl.wait(30s);
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

struct StartupFigures {
    double app = 0; // milliseconds, medians
    double curl = 0;
    std::size_t requests = 0;
};

constexpr int startups = 5;

std::optional<StartupFigures> measure(BenchWorld& world, benchmark::State& state, std::string& failure)
{
    BenchServer& server = world.server();
    auto key = platform::readFileText(server.apiKeyFile());
    if (!key) {
        failure = "cannot read the server's API key";
        return std::nullopt;
    }
    std::string apiKey = *key;
    while (!apiKey.empty() && (apiKey.back() == '\n' || apiKey.back() == '\r'))
        apiKey.pop_back();

    std::vector<double> app;
    std::vector<double> curl;
    std::size_t requestCount = 0;
    for (int i = 0; i < startups; ++i) {
        std::string folder = world.freshAppFolder(state);
        if (folder.empty())
            return std::nullopt;
        std::uintmax_t logOffset = std::filesystem::file_size(server.logFile());
        auto started = Clock::now();
        std::optional<Clock::time_point> shown;
        TourRun run = world.app().runTour(startupTour, folder, false, [&](const std::string& line, pid_t) {
            if (!shown && line.find("tour line 2:") != std::string::npos)
                shown = Clock::now();
        });
        if (run.exitCode != 0 || !shown) {
            failure = "the start-up tour failed:\n" + run.output;
            return std::nullopt;
        }
        app.push_back(std::chrono::duration<double, std::milli>(*shown - started).count());

        std::vector<LoggedRequest> requests = requestsLoggedAfter(server.logFile(), logOffset);
        requestCount = requests.size();
        curl.push_back(curlOneAfterAnother(requests, server.origin(), apiKey));
    }
    return StartupFigures{median(app), median(curl), requestCount};
}

const StartupFigures* startupFigures(benchmark::State& state)
{
    static std::optional<StartupFigures> figures;
    static std::string failure;
    if (!figures && failure.empty()) {
        BenchWorld* world = BenchWorld::get(state);
        if (!world)
            return nullptr;
        figures = measure(*world, state, failure);
        if (!figures && failure.empty())
            failure = "no signed-in app to start";
    }
    if (!figures) {
        state.SkipWithError(failure.c_str());
        return nullptr;
    }
    return &*figures;
}

void BM_StartupToCategoriesVsCurl(benchmark::State& state)
{
    const StartupFigures* figures = nullptr;
    for (auto _ : state)
        figures = startupFigures(state);
    if (!figures)
        return;
    reportRatio(state, figures->app, figures->curl, 2.0, "ms");
    state.counters["requests"] = static_cast<double>(figures->requests);
}
BENCHMARK(BM_StartupToCategoriesVsCurl)->Iterations(1)->Unit(benchmark::kSecond);

void BM_StartupLessTheStartScreensSetWaitVsCurl(benchmark::State& state)
{
    const StartupFigures* figures = nullptr;
    for (auto _ : state)
        figures = startupFigures(state);
    if (!figures)
        return;
    constexpr double setWait = StartScreenLayout::waitTime * 1000.0;
    reportRatio(state, figures->app - setWait, figures->curl, std::nullopt, "ms");
    state.counters["start_screen_ms"] = setWait;
}
BENCHMARK(BM_StartupLessTheStartScreensSetWaitVsCurl)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace brazzly::bench
