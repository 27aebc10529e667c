#pragma once
// The order in which answers are applied: the order they arrived. A long
// answer is read on the worker pool and a short one at once, so without
// turns a short answer that came later would be applied before a long one
// that came first, and the older list would end up shown.
//
// Each answer takes a turn as it arrives and is applied only once every
// earlier turn has ended: applied, or its sequence stopped.

#include <cstdint>
#include <deque>
#include <memory>

namespace brazzly {

class AnswerOrder {
public:
    // One answer's place. Its end, however the answer's sequence ends,
    // lets the next one go.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { end(); }

        // Every answer that arrived earlier has been applied or given up.
        bool isNext() const;
        void end();

    private:
        friend class AnswerOrder;
        struct Queue;
        Turn(std::shared_ptr<Queue> queue, std::int64_t ticket) : m_queue(std::move(queue)), m_ticket(ticket) {}

        std::shared_ptr<Queue> m_queue;
        std::int64_t m_ticket = 0;
    };

    AnswerOrder();

    // The turn of an answer that has just arrived, after all taken so far.
    Turn take();

private:
    // Shared with the turns, which may end after the order's owner.
    std::shared_ptr<Turn::Queue> m_queue;
};

} // namespace brazzly
