#pragma once
// The app's one debug log. Lines go to stderr unless a sink is installed;
// tests install one with DebugLogCapture. Never log passwords, tokens or keys.
//
// Safe to call from any thread. A sink runs under the log's lock, so it must
// not write to the log itself.

#include <functional>
#include <string_view>

namespace platform {

void debugLog(std::string_view line);

class DebugLog {
public:
    using Sink = std::function<void(std::string_view line)>;

    static void write(std::string_view line);

    // Installs a sink and returns the one it replaces; an empty sink means
    // stderr.
    static Sink setSink(Sink sink);
};

} // namespace platform
