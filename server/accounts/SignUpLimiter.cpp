/*
 * Stores one event per account place taken. Taking a place drops events past the window, counts
 * what is left and adds one, all in one transaction; giving back removes an event again by its
 * time.
 */
#include "server/accounts/SignUpLimiter.h"

namespace server::accounts {

namespace {

constexpr std::uint64_t takesBetweenSweeps = 4096;
constexpr std::string_view scope = "sign-up";

std::string lockOf(const std::string& source)
{
    return "sign-up\n" + source;
}

} // namespace

platform::Result<bool> SignUpLimiter::take(const std::string& source, std::int64_t now)
{
    // Every 4096th call on this object clears old events without naming a source, since a source
    // that never returns would not clear its own.
    const bool sweep = ++m_sinceSweep % takesBetweenSweeps == 0;
    const std::int64_t oldest = now - m_limits.windowSeconds;
    bool taken = false;
    auto done = m_store.transact({lockOf(source)}, [&](LimitRecords& records) -> platform::Status {
        auto swept = sweep ? records.removeOldEvents(scope, oldest) : records.removeEventsUpTo(scope, source, oldest);
        if (!swept)
            return swept;
        auto made = records.countEvents(scope, source, "", oldest, false);
        if (!made)
            return made.error();
        if (made->count >= m_limits.perSource)
            return {};
        taken = true;
        return records.addEvent(scope, source, "", now, 0);
    });
    if (!done)
        return done.error();
    return taken;
}

// `takenAt` must be the `now` passed to `take`, because the event was stored under that time.
platform::Status SignUpLimiter::giveBack(const std::string& source, std::int64_t takenAt)
{
    return m_store.transact({lockOf(source)}, [&](LimitRecords& records) {
        return records.removeOneEvent(scope, source, "", takenAt);
    });
}

} // namespace server::accounts
