/*
 * Starts the brazzly executable as a child process for each tour and gathers its printed lines,
 * exit code and, when asked, frame timings into a TourRun. prepareSignedIn sends the sign-up tour
 * through the same runTour, then edits the preferences left in the data folder, so it has to come
 * before tours that expect a signed-in user. The server is held by reference and must outlive the
 * object.
 */
#include "bench/support/BenchApp.h"

#include "platform/files/Files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace brazzly::bench {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// runTour writes this text to the tour file as it stands; C++ leaves ${RUN} untouched.
const char* const signUpTour = R"(wait until "Welcome to Brazzly" timeout 30
tap "Skip"
wait until "CREATE ACCOUNT"
tap "Name"
type "Bench Runner"
tap "Post code"
type "SW1A 1AA"
tap "Email"
type "bench-${RUN}@example.org"
tap "Password"
type "hickory-smoke-42"
tap "Sign Up"
wait until "Hey! Welcome." timeout 30
answer "Ok"
follow mail "verify"
wait until "RECIPES" timeout 30
wait until "Beef" timeout 30
wait 1 seconds
)";

// Answers the app keeps between runs, as a user who has seen the questions.
platform::Status answerTheQuestions(const std::string& dataFolder)
{
    const std::string path = dataFolder + "/preferences.json";
    std::ifstream in(path);
    // With exceptions off, a missing or malformed file gives a discarded value instead of
    // throwing, and contains() is false for anything but an object, so one test covers all these
    // cases.
    nlohmann::json preferences = nlohmann::json::parse(in, nullptr, false);
    if (preferences.is_discarded() || !preferences.contains("values"))
        return platform::Error{"cannot read the app's preferences in " + path};
    preferences["values"]["brazzly_ratedapp"] = {{"int", 1}};
    preferences["values"]["BZY_NotificationPermissionDenied"] = {{"int", 1}};
    // The temporary stream closes at the end of the statement, so the file is written out before a
    // later run starts.
    std::ofstream(path) << preferences.dump(1);
    return platform::Status::success();
}

} // namespace

BenchApp::BenchApp(const BenchServer& server, std::string workFolder)
    : m_server(server), m_workFolder(std::move(workFolder)),
      m_program(std::string(BRAZZLY_BINARY_DIR) + "/shell/brazzly")
{
}

TourRun BenchApp::runTour(const std::string& tour, const std::string& dataFolder, bool frameStats,
                          const std::function<void(const std::string&, pid_t)>& onLine) const
{
    // The counter rises before use, so the first run's files begin with run-1. Another BenchApp on
    // the same work folder would count from 1 again and reuse the names.
    const std::string name = m_workFolder + "/run-" + std::to_string(++m_runs);
    std::ofstream(name + ".tour") << tour;
    std::vector<std::string> arguments{"--headless",
                                       "--tour",
                                       name + ".tour",
                                       "--shots",
                                       name + "-shots",
                                       "--base-url",
                                       m_server.baseUrl(),
                                       "--api-key-file",
                                       m_server.apiKeyFile(),
                                       "--data-dir",
                                       dataFolder,
                                       "--push-sender-key-file",
                                       m_server.pushSenderKeyFile(),
                                       "--set",
                                       "account_service_url=" + m_server.accountServiceUrl(),
                                       "--set",
                                       "push_service_url=" + m_server.pushServiceUrl()};
    if (frameStats) {
        arguments.push_back("--frame-stats");
        arguments.push_back(name + ".frames");
    }
    e2e::ChildProcess app(m_program, arguments, name + ".log");
    TourRun run;
    auto due = std::chrono::steady_clock::now() + 20min;
    // The deadline is checked only between lines; a read that brings no line ends the loop before
    // it.
    while (std::chrono::steady_clock::now() < due) {
        auto line = app.readLine(60s);
        if (!line)
            break;
        if (onLine)
            onLine(*line, app.pid());
        run.output += *line + "\n";
    }
    run.exitCode = app.wait(30s);
    if (frameStats)
        run.frames = readFrameStats(name + ".frames");
    return run;
}

platform::Status BenchApp::prepareSignedIn(const std::string& dataFolder) const
{
    TourRun run = runTour(signUpTour, dataFolder, false);
    // An empty exit code also compares unequal to 0, so a run without one counts as failed.
    if (run.exitCode != 0)
        return platform::Error{"the sign-up tour failed:\n" + run.output};
    return answerTheQuestions(dataFolder);
}

std::vector<FrameRow> BenchApp::readFrameStats(const std::string& path)
{
    std::vector<FrameRow> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long long frame = 0;
        FrameRow row;
        // The frame number is read only to step over it: "7 40 85 310 435" gives steps 40, layout
        // 85, render 310 and total 435. A line with fewer than five numbers is dropped.
        if (fields >> frame >> row.steps >> row.layout >> row.render >> row.total)
            rows.push_back(row);
    }
    return rows;
}

} // namespace brazzly::bench
