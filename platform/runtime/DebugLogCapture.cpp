/*
 * Swaps in a sink that appends lines to a shared store, and puts the earlier sink back on
 * destruction. Nested captures must therefore end in reverse order.
 */
#include "platform/runtime/DebugLogCapture.h"

#include <algorithm>

namespace platform {

DebugLogCapture::DebugLogCapture() : m_store(std::make_shared<Store>())
{
    // The sink holds its own reference to the store rather than to this object, so the store lives
    // as long as either.
    m_previous = DebugLog::setSink([store = m_store](std::string_view line) {
        std::lock_guard lock(store->mutex);
        store->lines.emplace_back(line);
    });
}

DebugLogCapture::~DebugLogCapture()
{
    DebugLog::setSink(std::move(m_previous));
}

std::vector<std::string> DebugLogCapture::lines() const
{
    // The copy is made under the lock, as other threads may be logging.
    std::lock_guard lock(m_store->mutex);
    return m_store->lines;
}

bool DebugLogCapture::contains(std::string_view fragment) const
{
    std::lock_guard lock(m_store->mutex);
    return std::any_of(m_store->lines.begin(), m_store->lines.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

void DebugLogCapture::clear()
{
    std::lock_guard lock(m_store->mutex);
    m_store->lines.clear();
}

} // namespace platform
