/*
 * Runs the check on one thread that sleeps until the period ends, a wake or the stop. The mutex
 * guards both flags but is released during the check, so wake() never waits for it.
 */
#include "server/api/CatalogueWatcher.h"

namespace server {

CatalogueWatcher::CatalogueWatcher(std::chrono::milliseconds every, std::function<void()> check)
{
    m_thread = std::thread([this, every, check = std::move(check)] {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_woken.wait_for(lock, every, [this] { return m_stopping || m_wanted; });
            if (m_stopping)
                break;
            // Cleared before the check, so a wake during it leads to another.
            m_wanted = false;
            lock.unlock();
            check();
            lock.lock();
        }
    });
}

CatalogueWatcher::~CatalogueWatcher()
{
    stop();
}

void CatalogueWatcher::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_wanted = true;
    }
    m_woken.notify_all();
}

void CatalogueWatcher::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_woken.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace server
