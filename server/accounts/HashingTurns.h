#pragma once
// Who hashes next, decided fairly: the bookkeeping behind HashingGate,
// without threads or clocks, so it can be checked step by step.
//
// Each request names its source address and the account it is for. At most
// `running` requests hash at once; the others wait in one queue of at most
// `waiting`. What a request may claim is judged by how many of the last
// `remembered` turns went to its source and to its account (the larger of
// the two): the waiter with the fewest recent turns goes next, the earliest
// among equals. So a few clients hashing non-stop, from one address or
// many, on one account or many, fall behind anyone who has had few turns
// lately, and a newcomer with fewer recent turns takes the place of the
// busiest waiter when the queue is full; that waiter is told "busy".
//
// A source or an account may have only a few requests waiting
// (`waitingPerSource`, `waitingPerAccount`); more are refused at once as
// over their share.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace server::accounts {

class HashingTurns {
public:
    struct Limits {
        int running = 2;
        int waiting = 4;
        int waitingPerSource = 2;
        int waitingPerAccount = 2;
        int remembered = 64;
    };

    struct Claim {
        std::string source;
        std::string account;
    };

    using Ticket = std::uint64_t;

    enum class Entry {
        running,   // hashes now
        waiting,   // waits for a turn
        busy,      // the queue is full of requests with no more turns than this one
        overShare, // its source or account has as many waiting as it may
    };

    struct Arrival {
        Entry entry = Entry::busy;
        // Set for running and waiting.
        Ticket ticket = 0;
        // A waiter that lost its place to this request; it is told busy.
        std::optional<Ticket> displaced;
    };

    explicit HashingTurns(Limits limits);

    Arrival arrive(Claim claim);
    // A running turn ends; gives the waiter that runs in its place, if any.
    std::optional<Ticket> finish(Ticket running);

    int runningCount() const { return static_cast<int>(m_running.size()); }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }
    // How many of the remembered turns went to this source or account.
    int recentTurnsOfSource(const std::string& source) const;
    int recentTurnsOfAccount(const std::string& account) const;

private:
    struct Waiter {
        Ticket ticket;
        Claim claim;
    };

    int standing(const Claim& claim) const;
    int waitingFrom(std::string Claim::*field, const std::string& value) const;
    Ticket start(Ticket ticket, Claim claim);
    void remember(const Claim& claim);

    Limits m_limits;
    Ticket m_lastTicket = 0;
    std::unordered_map<Ticket, Claim> m_running;
    // In order of arrival.
    std::deque<Waiter> m_waiting;
    std::deque<Claim> m_recent;
    std::unordered_map<std::string, int> m_recentBySource;
    std::unordered_map<std::string, int> m_recentByAccount;
};

} // namespace server::accounts
