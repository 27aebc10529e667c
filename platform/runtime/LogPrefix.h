#pragma once
// The frame around the app's debug lines: each class writes
//     "BZYAPP " + class name + a run of dashes + " " + message + " " + dashes
// and the number of dashes differs from class to class, so each class
// states its own.
//
//     static const LogPrefix log("dinevoManager", 29, 30);
//     log.write("categories loaded");
//     // BZYAPP dinevoManager----------------------------- categories loaded ------------------------------

#include <string>
#include <string_view>

namespace platform {

class LogPrefix {
public:
    LogPrefix(std::string_view className, int leadingDashes, int trailingDashes);

    // For a frame that does not follow the class-name pattern: the line is
    // prefix + " " + message + " " + suffix.
    static LogPrefix fromText(std::string prefix, std::string suffix);

    std::string format(std::string_view message) const;
    void write(std::string_view message) const;

    const std::string& prefix() const { return m_prefix; }
    const std::string& suffix() const { return m_suffix; }

private:
    LogPrefix() = default;
    std::string m_prefix;
    std::string m_suffix;
};

} // namespace platform
