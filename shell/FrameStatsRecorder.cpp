/*
 * Writes a line of timings per frame to a text file while feeding two sets of statistics, one for
 * the app's work and one for the whole frame. open creates the file, record is called per frame,
 * and finish appends the summaries and closes it.
 */
#include "shell/FrameStatsRecorder.h"

#include <cerrno>
#include <cstring>

namespace brazzly::shell {

namespace {

long long microseconds(std::chrono::nanoseconds duration)
{
    // Rounds toward zero: 1999 ns is written as 1.
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

} // namespace

platform::Result<std::unique_ptr<FrameStatsRecorder>> FrameStatsRecorder::open(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file)
        return platform::Error{"cannot write the frame statistics to " + path + ": " + std::strerror(errno)};
    // One line a frame: a large buffer keeps the writes out of the frames' way.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    // The first output has to follow setvbuf, which must come before any other operation on the
    // stream.
    std::fputs("# frame steps_us layout_us render_us total_us\n", file.get());
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<FrameStatsRecorder>(new FrameStatsRecorder(std::move(file), path));
}

FrameStatsRecorder::FrameStatsRecorder(std::unique_ptr<std::FILE, FileCloser> file, std::string path)
    : m_file(std::move(file)), m_path(std::move(path))
{
}

void FrameStatsRecorder::record(const platform::FrameTiming& timing)
{
    m_appWork.add(timing.appWork());
    m_wholeFrame.add(timing.total);
    // After finish the file is null; frames still count in the statistics but are no longer
    // written.
    if (m_file)
        std::fprintf(m_file.get(), "%lld %lld %lld %lld %lld\n", static_cast<long long>(timing.frame),
                     microseconds(timing.steps), microseconds(timing.layout), microseconds(timing.render),
                     microseconds(timing.total));
}

std::vector<std::string> FrameStatsRecorder::finish()
{
    std::vector<std::string> lines = {"app work (steps + layout): " + m_appWork.describe(),
                                      "whole frame: " + m_wholeFrame.describe()};
    if (!m_file)
        return lines;
    for (const std::string& line : lines)
        std::fprintf(m_file.get(), "# %s\n", line.c_str());
    // ferror must be asked before fclose ends the stream. fclose can fail too, when it flushes the
    // buffer, and stands first in the || so that it runs even after an earlier error; release
    // keeps the deleter from closing twice.
    bool failed = std::ferror(m_file.get()) != 0;
    failed = std::fclose(m_file.release()) != 0 || failed;
    if (failed)
        lines.push_back("the frame statistics could not all be written to " + m_path);
    return lines;
}

} // namespace brazzly::shell
