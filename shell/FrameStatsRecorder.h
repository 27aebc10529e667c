#pragma once
// What `brazzly --frame-stats FILE` writes: one line per frame,
//
//   # frame steps_us layout_us render_us total_us
//   1 48211 2210 0 50421
//   2 310 95 0 405
//
// (microseconds; steps + layout is the app's own work, render the drawing),
// and at the end two summary lines, for the app's work and for the whole
// frame, each also given back for the shell to print:
//
//   # app work (steps + layout): 5234 frames, p50 0.41 ms, p95 0.80 ms, ...
//   # whole frame: 5234 frames, p50 0.42 ms, ...

#include "platform/base/Result.h"
#include "platform/runtime/FrameTiming.h"
#include "shell/FrameStatistics.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace brazzly::shell {

class FrameStatsRecorder {
public:
    static platform::Result<std::unique_ptr<FrameStatsRecorder>> open(const std::string& path);

    // One frame: its line, and its durations into the statistics.
    void record(const platform::FrameTiming& timing);

    // The summary lines, without the leading "# ", also written to the end
    // of the file, which is then closed. A write that failed on the way is
    // named in a last line.
    std::vector<std::string> finish();

    const FrameStatistics& appWork() const { return m_appWork; }
    const FrameStatistics& wholeFrame() const { return m_wholeFrame; }

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

private:
    FrameStatsRecorder(std::unique_ptr<std::FILE, FileCloser> file, std::string path);

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::string m_path;
    FrameStatistics m_appWork;
    FrameStatistics m_wholeFrame;
};

} // namespace brazzly::shell
