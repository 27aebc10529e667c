/*
 * Hands out connections under one mutex, reusing an idle one if it still answers and opening
 * another otherwise. The Lease destructor returns it through giveBack, which wakes one waiting
 * thread. m_open counts leased, idle and still connecting ones alike.
 */
#include "platform/postgres/PostgresPool.h"

namespace platform {

Result<PostgresPool::Lease> PostgresPool::lease()
{
    std::unique_lock lock(m_mutex);
    bool waited = !m_returned.wait_for(lock, m_options.leaseWait, [&] {
        return !m_free.empty() || m_open < m_options.size;
    });
    if (waited)
        return makeUnavailable("postgres: every connection of the pool stayed in use");
    while (!m_free.empty()) {
        auto connection = std::move(m_free.back());
        m_free.pop_back();
        if (connection->checkAlive())
            return Lease(*this, std::move(connection));
        --m_open;
    }
    // Connecting takes a round trip or more: not under the lock.
    ++m_open;
    // The slot is already counted, so other threads cannot exceed the size meanwhile; a failed
    // open gives it back.
    lock.unlock();
    auto opened = PostgresConnection::open(m_options.url, m_options.connectTimeout);
    if (!opened) {
        lock.lock();
        --m_open;
        m_returned.notify_one();
        return opened.error();
    }
    return Lease(*this, std::make_unique<PostgresConnection>(std::move(*opened)));
}

void PostgresPool::giveBack(std::unique_ptr<PostgresConnection> connection)
{
    std::lock_guard lock(m_mutex);
    if (connection->isBroken()) {
        // The database went away: the idle connections went with it.
        --m_open;
        // With 5 open, 3 of them idle, one broken return leaves 1, still leased.
        m_open -= m_free.size();
        m_free.clear();
    } else
        m_free.push_back(std::move(connection));
    m_returned.notify_one();
}

std::size_t PostgresPool::openConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

} // namespace platform
