/*
 * Decides whether a sign-in for an account from a source address may go ahead, and keeps the
 * counts this rests on. check records no failure itself; the outcome has to be reported through
 * recordFailure or recordSuccess. An address with too many failures of its own is refused
 * outright, while failures across the account bring a growing delay, which a trusted address or
 * one that has waited its own turn may pass. Operations on one account share one lock, so they see
 * each other's counts.
 */
#include "server/accounts/SignInLimiter.h"

#include <algorithm>

namespace server::accounts {

namespace {

// Old rows are dropped as the account's are looked at; every so many
// calls the whole table is swept, so addresses that never come back go
// too.
constexpr std::uint64_t changesBetweenSweeps = 4096;

// Failures per account and source address.
constexpr std::string_view pairScope = "sign-in-pair";
// Failures per account from every address; flagged: an address let in
// after its wait failed, which makes every wait longer.
constexpr std::string_view accountScope = "sign-in-account";
// Addresses the account signed in from, at their last success.
constexpr std::string_view trustedScope = "sign-in-trusted";
// Addresses waiting their turn, since their first try; flagged: let in.
constexpr std::string_view placeScope = "sign-in-place";

std::string lockOf(const std::string& account)
{
    return "sign-in\n" + account;
}

} // namespace

// decide counts an address's failures over both windows, so pruning by the shorter one would lose
// rows the other still needs.
std::int64_t SignInLimiter::pairWindow() const
{
    return std::max(m_limits.sourceWindow, m_limits.accountWindow);
}

// With freeFailures 5, firstDelay 30 and longestDelay 900, 4 failures give 0, 5 give 30, 6 give
// 60, and 10 would reach 960 but are capped at 900. The loop stops once the cap is reached, so a
// large count does not keep doubling.
std::int64_t SignInLimiter::delayAfter(int failures) const
{
    const int past = failures - m_limits.freeFailures;
    if (past < 0)
        return 0;
    std::int64_t delay = std::max<std::int64_t>(1, m_limits.firstDelay);
    for (int i = 0; i < past && delay < m_limits.longestDelay; ++i)
        delay *= 2;
    return std::min(delay, m_limits.longestDelay);
}

// A wait is at most longestDelay, so a place stays usable for at least about as long again once
// its wait ends. sweepNow repeats this bound; change them together.
bool SignInLimiter::isExpired(std::int64_t placeSince, std::int64_t now) const
{
    return placeSince <= now - 2 * m_limits.longestDelay;
}

platform::Status SignInLimiter::inTransaction(const std::string& account, std::int64_t now,
                                              const LimitStore::Work& work)
{
    const bool sweep = ++m_changesSinceSweep % changesBetweenSweeps == 0;
    return m_store.transact({lockOf(account)}, [&](LimitRecords& records) -> platform::Status {
        if (auto done = work(records); !done)
            return done;
        return sweep ? sweepNow(records, now) : platform::Status{};
    });
}

// A refusal is still a successful transaction: decide may have stored a waiting place, which must
// be committed even when the verdict is slowedDown.
platform::Result<SignInLimiter::Verdict> SignInLimiter::check(const std::string& account, const std::string& source,
                                                              std::int64_t now)
{
    Verdict verdict = Verdict::allowed;
    auto done = inTransaction(account, now, [&](LimitRecords& records) -> platform::Status {
        auto decided = decide(records, account, source, now);
        if (!decided)
            return decided.error();
        verdict = *decided;
        return {};
    });
    if (!done)
        return done.error();
    return verdict;
}

// The order sets what overrides what: the per-address limit comes first, so neither trust nor a
// finished wait gets past it.
platform::Result<SignInLimiter::Verdict> SignInLimiter::decide(LimitRecords& records, const std::string& account,
                                                               const std::string& source, std::int64_t now)
{
    auto recent = records.countEvents(pairScope, account, source, now - m_limits.sourceWindow, false);
    if (!recent)
        return recent.error();
    if (recent->count >= m_limits.failuresPerSource)
        return Verdict::limitedHere;
    auto here = records.countEvents(pairScope, account, source, now - m_limits.accountWindow, false);
    if (!here)
        return here.error();
    auto all = records.countKeyEvents(accountScope, account, now - m_limits.accountWindow, false);
    if (!all)
        return all.error();
    const int failures = static_cast<int>(all->count);
    // The zero test matters when freeFailures is 0: without it an account with no failures would
    // go on to the waiting rules.
    if (failures == 0 || failures < m_limits.freeFailures)
        return Verdict::allowed;
    // A trusted address skips the wait only while it has not failed often
    // itself: someone sharing the owner's address gets no endless tries.
    auto trusted = records.mark(trustedScope, account, source);
    if (!trusted)
        return trusted.error();
    if (*trusted && (*trusted)->at > now - m_limits.trustSeconds && here->count < m_limits.freeFailures)
        return Verdict::allowed;
    // This call can write: an address without a place takes one here, so it comes after the cases
    // that are allowed without waiting.
    auto waited = hasWaited(records, account, source, now);
    if (!waited)
        return waited.error();
    if (*waited)
        return Verdict::allowed;
    // The account-wide delay runs from the latest failure at any address, so a fresh failure
    // elsewhere restarts it, while a waiting place keeps its own start.
    return now - all->latest >= delayAfter(failures) ? Verdict::allowed : Verdict::slowedDown;
}

platform::Result<bool> SignInLimiter::hasWaited(LimitRecords& records, const std::string& account,
                                                const std::string& source, std::int64_t now)
{
    auto place = records.mark(placeScope, account, source);
    if (!place)
        return place.error();
    if (!*place) {
        auto waiting = records.countMarks(placeScope, account);
        if (!waiting)
            return waiting.error();
        // With the room full the address gets no place and depends on the account-wide delay in
        // decide.
        if (*waiting >= m_limits.waitingPerAccount)
            return false;
        if (auto placed = records.putMark(placeScope, account, source, {now, 0}); !placed)
            return placed.error();
        return false;
    }
    if (isExpired((*place)->at, now)) {
        if (auto placed = records.putMark(placeScope, account, source, {now, 0}); !placed)
            return placed.error();
        return false;
    }
    // Only flagged failures lengthen this wait: with freeFailures 5 and firstDelay 30, none gives
    // 30 and two give delayAfter(7) = 120.
    auto roomFailures = records.countKeyEvents(accountScope, account, now - m_limits.accountWindow, true);
    if (!roomFailures)
        return roomFailures.error();
    if (now - (*place)->at < delayAfter(m_limits.freeFailures + static_cast<int>(roomFailures->count)))
        return false;
    // Keeps the original start time, so being let in does not extend the place; the flag tells
    // recordFailure that this address had waited.
    if (auto admitted = records.putMark(placeScope, account, source, {(*place)->at, 1}); !admitted)
        return admitted.error();
    return true;
}

platform::Status SignInLimiter::recordFailure(const std::string& account, const std::string& source, std::int64_t now)
{
    return inTransaction(account, now, [&](LimitRecords& records) -> platform::Status {
        if (auto dropped = records.removeEventsUpTo(pairScope, account, now - pairWindow()); !dropped)
            return dropped;
        // A failure is stored twice: here under its address for the per-address limit, and below
        // under an empty member for the account-wide count.
        if (auto added = records.addEvent(pairScope, account, source, now, 0); !added)
            return added;
        if (auto dropped = records.removeEventsUpTo(accountScope, account, now - m_limits.accountWindow); !dropped)
            return dropped;
        // A wrong password waits again from the start, and after a wait it
        // makes every address's wait longer.
        auto place = records.mark(placeScope, account, source);
        if (!place)
            return place.error();
        const bool admitted = *place && (*place)->flag != 0;
        if (*place)
            if (auto left = records.removeMark(placeScope, account, source); !left)
                return left;
        return records.addEvent(accountScope, account, "", now, admitted ? 1 : 0);
    });
}

// Clears this address's failures but leaves the account-wide ones, so a success here does not
// shorten the delay for other addresses.
platform::Status SignInLimiter::recordSuccess(const std::string& account, const std::string& source, std::int64_t now)
{
    return inTransaction(account, now, [&](LimitRecords& records) -> platform::Status {
        if (auto cleared = records.removeMemberEvents(pairScope, account, source); !cleared)
            return cleared;
        if (auto left = records.removeMark(placeScope, account, source); !left)
            return left;
        if (auto trusted = records.putMark(trustedScope, account, source, {now, 0}); !trusted)
            return trusted;
        return records.keepNewestMarks(trustedScope, account, std::max(1, m_limits.trustedPerAccount));
    });
}

// Calls transact directly, having no time to sweep by, but takes the same lock, so it cannot
// interleave with a check of the account.
platform::Status SignInLimiter::forget(const std::string& account)
{
    return m_store.transact({lockOf(account)}, [&](LimitRecords& records) -> platform::Status {
        for (std::string_view scope : {pairScope, accountScope})
            if (auto removed = records.removeKeyEvents(scope, account); !removed)
                return removed;
        for (std::string_view scope : {trustedScope, placeScope})
            if (auto removed = records.removeKeyMarks(scope, account); !removed)
                return removed;
        return {};
    });
}

// The bounds match those of the reads: with trustSeconds 100 at now = 1000, a trusted mark at 900
// no longer counts in decide and is swept, while one at 901 counts and stays.
platform::Status SignInLimiter::sweepNow(LimitRecords& records, std::int64_t now)
{
    // Rows no window counts any more, of every account.
    if (auto swept = records.removeOldEvents(pairScope, now - pairWindow()); !swept)
        return swept;
    if (auto swept = records.removeOldEvents(accountScope, now - m_limits.accountWindow); !swept)
        return swept;
    if (auto swept = records.removeOldMarks(trustedScope, now - m_limits.trustSeconds); !swept)
        return swept;
    return records.removeOldMarks(placeScope, now - 2 * m_limits.longestDelay);
}

} // namespace server::accounts
