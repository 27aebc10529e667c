/*
 * Scans the status file for the line that starts with the field's name; a missing process or field
 * gives nothing, and 2048 kB gives 2.0.
 */
#include "bench/support/ProcessMemory.h"

#include <fstream>

namespace brazzly::bench {

std::optional<double> ProcessMemory::megabytes(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0; // kB
    }
    return std::nullopt;
}

} // namespace brazzly::bench
