/*
 * Blocks a request's thread until HashingTurns gives it a turn, or turns it away. One mutex guards
 * both the queue and m_waiters, where a blocked thread reads its outcome. Destroying a Pass hands
 * the turn back and may start the next waiter.
 */
#include "server/accounts/HashingGate.h"

namespace server::accounts {

HashingGate::Pass::~Pass()
{
    // A moved-from pass has no gate, so a turn ends only once. enter() destroys such a pass while
    // still holding m_mutex, and leave() would lock it again.
    if (m_gate)
        m_gate->leave(m_ticket);
}

std::variant<HashingGate::Pass, HashingGate::Refusal> HashingGate::enter(Claim claim)
{
    std::unique_lock lock(m_mutex);
    HashingTurns::Arrival arrival = m_turns.arrive(std::move(claim));
    if (arrival.displaced) {
        m_waiters[*arrival.displaced] = Standing::displaced;
        m_changed.notify_all();
    }
    switch (arrival.entry) {
    case HashingTurns::Entry::busy:
        return Refusal::busy;
    case HashingTurns::Entry::overShare:
        return Refusal::overShare;
    case HashingTurns::Entry::running:
        return Pass(*this, arrival.ticket);
    case HashingTurns::Entry::waiting:
        break;
    }
    const HashingTurns::Ticket ticket = arrival.ticket;
    m_waiters[ticket] = Standing::waiting;
    // All waiters share m_changed, so a wake-up may be meant for another ticket; the predicate
    // sends those threads back to sleep.
    m_changed.wait(lock, [&] { return m_waiters[ticket] != Standing::waiting; });
    const Standing standing = m_waiters[ticket];
    m_waiters.erase(ticket);
    if (standing == Standing::displaced)
        return Refusal::busy;
    return Pass(*this, ticket);
}

void HashingGate::leave(HashingTurns::Ticket ticket)
{
    std::lock_guard lock(m_mutex);
    if (auto next = m_turns.finish(ticket)) {
        m_waiters[*next] = Standing::running;
        m_changed.notify_all();
    }
}

int HashingGate::runningCount() const
{
    std::lock_guard lock(m_mutex);
    return m_turns.runningCount();
}

int HashingGate::waitingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_turns.waitingCount();
}

} // namespace server::accounts
