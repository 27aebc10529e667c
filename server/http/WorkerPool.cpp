/*
 * Runs posted jobs on a fixed set of threads sharing one queue, which m_mutex guards together with
 * the stop flag. post adds at the back and wakes one thread, and each thread loops in work, taking
 * from the front. stop sets the flag, wakes them all and joins.
 */
#include "server/http/WorkerPool.h"

#include <algorithm>

namespace server::http {

WorkerPool::WorkerPool(std::size_t threads)
{
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

void WorkerPool::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

std::size_t WorkerPool::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void WorkerPool::work()
{
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Woken with nothing queued means stopping; while jobs remain, a stopping pool keeps
            // running them.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs outside the lock, so other threads can take jobs meanwhile and a job may call post
        // itself.
        job();
    }
}

} // namespace server::http
