/*
 * Decides whether a mail may go out by counting earlier ones per address and per source. Clearing
 * old events, counting and adding share one transaction under both locks.
 */
#include "server/accounts/MailLimiter.h"

namespace server::accounts {

namespace {

constexpr std::uint64_t mailsBetweenSweeps = 4096;
constexpr std::string_view toAddressScope = "mail-to";
constexpr std::string_view fromSourceScope = "mail-from";

} // namespace

platform::Result<bool> MailLimiter::allow(const std::string& kind, const std::string& addressKey,
                                          const std::string& source, std::int64_t now)
{
    // Refused calls count towards the sweep too.
    const bool sweep = ++m_sinceSweep % mailsBetweenSweeps == 0;
    // Events at exactly this time are already outside the window: with now 10000 and a window of
    // 3600, one at 6400 is dropped and one at 6401 counts.
    const std::int64_t oldest = now - m_limits.windowSeconds;
    // Addresses never hold a line break.
    const std::string address = kind + '\n' + addressKey;
    bool allowed = false;
    auto done = m_store.transact(
        {"mail-to\n" + address, "mail-from\n" + source}, [&](LimitRecords& records) -> platform::Status {
            for (std::string_view scope : {toAddressScope, fromSourceScope}) {
                const std::string& key = scope == toAddressScope ? address : source;
                // Usually clears just the key at hand; every 4096th call clears the whole scope,
                // which also reaches keys nobody asks about again.
                auto dropped =
                    sweep ? records.removeOldEvents(scope, oldest) : records.removeEventsUpTo(scope, key, oldest);
                if (!dropped)
                    return dropped;
            }
            auto toAddress = records.countEvents(toAddressScope, address, "", oldest, false);
            if (!toAddress)
                return toAddress.error();
            auto fromSource = records.countEvents(fromSourceScope, source, "", oldest, false);
            if (!fromSource)
                return fromSource.error();
            // Returning success commits the clearing above, while `allowed` stays false and the
            // refused mail is not counted.
            if (toAddress->count >= m_limits.perAddress || fromSource->count >= m_limits.perSource)
                return {};
            allowed = true;
            // Both events are added or neither, since an error here rolls the transaction back.
            if (auto counted = records.addEvent(toAddressScope, address, "", now, 0); !counted)
                return counted;
            return records.addEvent(fromSourceScope, source, "", now, 0);
        });
    if (!done)
        return done.error();
    return allowed;
}

} // namespace server::accounts
