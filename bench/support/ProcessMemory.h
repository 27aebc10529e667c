#pragma once
// A process's memory as the kernel reports it in /proc/PID/status.

#include <optional>
#include <string>
#include <sys/types.h>

namespace brazzly::bench {

class ProcessMemory {
public:
    // A field in megabytes ("VmRSS", "VmHWM"); nothing once the process is gone.
    static std::optional<double> megabytes(pid_t pid, const std::string& field);
};

} // namespace brazzly::bench
