/*
 * Keeps the queue and a sliding record of recent turns, and from these picks whom to start,
 * displace or refuse. arrive() places a newcomer; finish() frees a place and may start a waiter.
 * Both begin turns through start(), which records them at once, so the record counts turns begun,
 * not turns ended. Nothing here locks, so the caller must serialise the calls.
 */
#include "server/accounts/HashingTurns.h"

#include <algorithm>

namespace server::accounts {

namespace {

int countOf(const std::unordered_map<std::string, int>& counts, const std::string& key)
{
    auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

// Keys that reach zero are erased, so the maps hold no more keys than there are remembered turns.
void lower(std::unordered_map<std::string, int>& counts, const std::string& key)
{
    auto found = counts.find(key);
    if (found != counts.end() && --found->second <= 0)
        counts.erase(found);
}

} // namespace

HashingTurns::HashingTurns(Limits limits) : m_limits(limits)
{
    // With no running place nothing could ever start, so at least one is kept. waiting may be 0:
    // then a request that finds the places taken is busy.
    m_limits.running = std::max(1, m_limits.running);
    m_limits.waiting = std::max(0, m_limits.waiting);
    m_limits.waitingPerSource = std::max(1, m_limits.waitingPerSource);
    m_limits.waitingPerAccount = std::max(1, m_limits.waitingPerAccount);
    m_limits.remembered = std::max(1, m_limits.remembered);
}

int HashingTurns::recentTurnsOfSource(const std::string& source) const
{
    return countOf(m_recentBySource, source);
}

int HashingTurns::recentTurnsOfAccount(const std::string& account) const
{
    return countOf(m_recentByAccount, account);
}

int HashingTurns::standing(const Claim& claim) const
{
    // A source with 1 recent turn claiming an account with 6 stands at 6, so a fresh address gains
    // a busy account nothing.
    return std::max(recentTurnsOfSource(claim.source), recentTurnsOfAccount(claim.account));
}

int HashingTurns::waitingFrom(std::string Claim::*field, const std::string& value) const
{
    return static_cast<int>(std::count_if(m_waiting.begin(), m_waiting.end(),
                                          [&](const Waiter& waiter) { return waiter.claim.*field == value; }));
}

void HashingTurns::remember(const Claim& claim)
{
    m_recent.push_back(claim);
    ++m_recentBySource[claim.source];
    ++m_recentByAccount[claim.account];
    while (static_cast<int>(m_recent.size()) > m_limits.remembered) {
        lower(m_recentBySource, m_recent.front().source);
        lower(m_recentByAccount, m_recent.front().account);
        m_recent.pop_front();
    }
}

HashingTurns::Ticket HashingTurns::start(Ticket ticket, Claim claim)
{
    // Must come before the claim is moved from on the next line.
    remember(claim);
    m_running.emplace(ticket, std::move(claim));
    return ticket;
}

HashingTurns::Arrival HashingTurns::arrive(Claim claim)
{
    Arrival arrival;
    if (runningCount() < m_limits.running && m_waiting.empty()) {
        arrival.entry = Entry::running;
        arrival.ticket = start(++m_lastTicket, std::move(claim));
        return arrival;
    }
    // Tested before displacement, so a request over its share cannot push out another waiter.
    if (waitingFrom(&Claim::source, claim.source) >= m_limits.waitingPerSource ||
        waitingFrom(&Claim::account, claim.account) >= m_limits.waitingPerAccount) {
        arrival.entry = Entry::overShare;
        return arrival;
    }
    if (waitingCount() >= m_limits.waiting) {
        if (m_waiting.empty())
            return arrival; // no queue at all: busy
        // The busiest waiter, the latest among equals, gives way to a
        // newcomer that has had fewer turns lately.
        auto busiest = m_waiting.begin();
        // With waiters standing at 2, 5, 5 and 1, the >= settles on the third. A newcomer at 4
        // takes its place; one at 5 leaves with the default entry, busy.
        for (auto waiter = m_waiting.begin(); waiter != m_waiting.end(); ++waiter)
            if (standing(waiter->claim) >= standing(busiest->claim))
                busiest = waiter;
        if (standing(claim) >= standing(busiest->claim))
            return arrival;
        arrival.displaced = busiest->ticket;
        m_waiting.erase(busiest);
    }
    arrival.entry = Entry::waiting;
    arrival.ticket = ++m_lastTicket;
    m_waiting.push_back({arrival.ticket, std::move(claim)});
    return arrival;
}

std::optional<HashingTurns::Ticket> HashingTurns::finish(Ticket running)
{
    // Erased first, so that the count below shows the freed place.
    m_running.erase(running);
    if (m_waiting.empty() || runningCount() >= m_limits.running)
        return std::nullopt;
    auto next = m_waiting.begin();
    // The strict < keeps the earliest among equals: of 3, 1 and 1 the second waiter runs.
    for (auto waiter = m_waiting.begin(); waiter != m_waiting.end(); ++waiter)
        if (standing(waiter->claim) < standing(next->claim))
            next = waiter;
    // Moved out before the erase, which invalidates next.
    Waiter chosen = std::move(*next);
    m_waiting.erase(next);
    return start(chosen.ticket, std::move(chosen.claim));
}

} // namespace server::accounts
