#pragma once
// Keeps password hashing from taking every thread of the HTTP server, and
// shares it fairly. argon2id at the interactive limits takes tens of
// milliseconds and 64 MiB on purpose; without a limit a burst of sign-ins
// would leave the recipe API with no thread to answer on, and with a plain
// queue a few clients signing in non-stop would keep everyone else out.
// HashingTurns decides who runs and who waits (see there); a request that
// gets no place is answered at once ("busy", or "too many" when its source
// or account has its share waiting already) instead of holding a thread.

#include "server/accounts/HashingTurns.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

namespace server::accounts {

class HashingGate {
public:
    using Limits = HashingTurns::Limits;
    using Claim = HashingTurns::Claim;

    enum class Refusal {
        busy,
        overShare,
    };

    // A turn at hashing; the turn ends when the pass goes.
    class Pass {
    public:
        Pass(Pass&& other) noexcept : m_gate(other.m_gate), m_ticket(other.m_ticket) { other.m_gate = nullptr; }
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        ~Pass();

    private:
        friend class HashingGate;
        Pass(HashingGate& gate, HashingTurns::Ticket ticket) : m_gate(&gate), m_ticket(ticket) {}

        HashingGate* m_gate;
        HashingTurns::Ticket m_ticket;
    };

    explicit HashingGate(Limits limits) : m_turns(limits) {}

    // Waits for a turn, or is refused at once (or when a newcomer with
    // fewer recent turns takes this one's place in the queue).
    std::variant<Pass, Refusal> enter(Claim claim);

    int runningCount() const;
    int waitingCount() const;

private:
    enum class Standing { waiting, running, displaced };

    void leave(HashingTurns::Ticket ticket);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    HashingTurns m_turns;
    std::unordered_map<HashingTurns::Ticket, Standing> m_waiters;
};

} // namespace server::accounts
