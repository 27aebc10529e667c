#pragma once
// The brazzly executable run headless along a tour against a BenchServer,
// as a user's phone would run it, with its frame statistics.

#include "bench/support/BenchServer.h"

#include "platform/base/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brazzly::bench {

struct FrameRow {
    double steps = 0; // microseconds
    double layout = 0;
    double render = 0;
    double total = 0;
};

struct TourRun {
    std::optional<int> exitCode;
    std::string output;
    std::vector<FrameRow> frames; // when frame statistics were asked for
};

class BenchApp {
public:
    // `workFolder` holds the tours, shots and logs the runs write.
    BenchApp(const BenchServer& server, std::string workFolder);

    // Follows `tour` (the tour script's text) with the app's data in
    // `dataFolder`. `onLine` sees each line the app prints as it comes.
    TourRun runTour(const std::string& tour, const std::string& dataFolder, bool frameStats,
                    const std::function<void(const std::string& line, pid_t app)>& onLine = {}) const;

    // Signs a new account up in a fresh `dataFolder` and verifies it, so a
    // later start goes straight to the categories; the rating and
    // notification questions are answered for good, so they do not stop a
    // tour halfway.
    platform::Status prepareSignedIn(const std::string& dataFolder) const;

    static std::vector<FrameRow> readFrameStats(const std::string& path);

    const std::string& program() const { return m_program; }

private:
    const BenchServer& m_server;
    std::string m_workFolder;
    std::string m_program;
    mutable int m_runs = 0;
};

} // namespace brazzly::bench
