/*
 * Builds the fixed text around a class's debug lines once, then joins it to each message.
 */
#include "platform/runtime/LogPrefix.h"

#include "platform/runtime/DebugLog.h"

#include <algorithm>

namespace platform {

// Negative dash counts are raised to 0; cast to size_t unclamped, -1 would ask for an enormous
// string.
LogPrefix::LogPrefix(std::string_view className, int leadingDashes, int trailingDashes)
    : m_prefix("BZYAPP " + std::string(className) + std::string(static_cast<std::size_t>(std::max(leadingDashes, 0)), '-'))
    , m_suffix(static_cast<std::size_t>(std::max(trailingDashes, 0)), '-')
{
}

LogPrefix LogPrefix::fromText(std::string prefix, std::string suffix)
{
    LogPrefix result;
    result.m_prefix = std::move(prefix);
    result.m_suffix = std::move(suffix);
    return result;
}

std::string LogPrefix::format(std::string_view message) const
{
    std::string line;
    // The 2 is for the two spaces, which are written even when the suffix is empty.
    line.reserve(m_prefix.size() + message.size() + m_suffix.size() + 2);
    line += m_prefix;
    line += ' ';
    line += message;
    line += ' ';
    line += m_suffix;
    return line;
}

void LogPrefix::write(std::string_view message) const
{
    debugLog(format(message));
}

} // namespace platform
