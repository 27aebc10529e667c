/*
 * Hands out rising tickets and keeps the open ones in a shared queue, whose front ticket is the
 * next turn.
 */
#include "api/AnswerOrder.h"

#include <algorithm>

namespace brazzly {

struct AnswerOrder::Turn::Queue {
    // Tickets of the turns not ended, oldest first.
    std::deque<std::int64_t> waiting;
    std::int64_t nextTicket = 0;
};

AnswerOrder::AnswerOrder() : m_queue(std::make_shared<Turn::Queue>()) {}

AnswerOrder::Turn AnswerOrder::take()
{
    const std::int64_t ticket = m_queue->nextTicket++;
    m_queue->waiting.push_back(ticket);
    return Turn(m_queue, ticket);
}

bool AnswerOrder::Turn::isNext() const
{
    // The turn's own ticket stays queued until end(), so front() has an element here.
    return !m_queue || m_queue->waiting.front() == m_ticket;
}

void AnswerOrder::Turn::end()
{
    if (!m_queue)
        return;
    std::erase(m_queue->waiting, m_ticket);
    m_queue.reset();
}

} // namespace brazzly
