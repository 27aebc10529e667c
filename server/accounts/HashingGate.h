#pragma once
// Keeps password hashing from taking every thread of the HTTP server.
// argon2id at the interactive limits takes tens of milliseconds and 64 MiB
// on purpose; the server answers all its routes from one pool of threads,
// so without a limit a burst of sign-ins would leave the recipe API with no
// thread to answer on. At most `running` hashes run at once and at most
// `waiting` requests queue for a turn; any request beyond that is answered
// "busy" at once instead of holding a thread.

#include <condition_variable>
#include <mutex>
#include <optional>

namespace server::accounts {

class HashingGate {
public:
    struct Limits {
        int running = 2;
        int waiting = 4;
    };

    // A turn at hashing; the turn ends when the pass goes.
    class Pass {
    public:
        Pass(Pass&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        ~Pass();

    private:
        friend class HashingGate;
        explicit Pass(HashingGate& gate) : m_gate(&gate) {}

        HashingGate* m_gate;
    };

    explicit HashingGate(Limits limits);

    // Waits for a turn, or gives nothing at once when the queue is full.
    std::optional<Pass> enter();

    int runningCount() const;
    int waitingCount() const;

private:
    void leave();

    Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_turnFree;
    int m_running = 0;
    int m_waiting = 0;
};

} // namespace server::accounts
