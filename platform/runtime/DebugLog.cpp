/*
 * Sends each debug line to the installed sink, or to stderr when there is none, with one mutex
 * guarding both writing and swapping sinks.
 */
#include "platform/runtime/DebugLog.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex& logMutex()
{
    // Created on first use, so logging works even during static initialisation.
    static std::mutex mutex;
    return mutex;
}

DebugLog::Sink& currentSink()
{
    static DebugLog::Sink sink;
    return sink;
}

} // namespace

void debugLog(std::string_view line)
{
    DebugLog::write(line);
}

void DebugLog::write(std::string_view line)
{
    std::lock_guard lock(logMutex());
    if (auto& sink = currentSink()) {
        sink(line);
        return;
    }
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

DebugLog::Sink DebugLog::setSink(Sink sink)
{
    std::lock_guard lock(logMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace platform
