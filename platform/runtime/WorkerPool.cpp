/*
 * Queues jobs under one mutex and has each thread loop in run(), taking the front job and
 * executing it with the mutex released. Resizing stops and joins every thread, then starts a new
 * set over the same queue. The queue, running count, stop flag and thread list are touched only
 * with the mutex held.
 */
#include "platform/runtime/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace platform {

WorkerPool::WorkerPool(int threadCount)
{
    startThreads(std::max(1, threadCount));
}

WorkerPool::~WorkerPool()
{
    std::unique_lock lock(m_mutex);
    m_queue.clear();
    stopThreads(lock);
}

void WorkerPool::setThreadCount(int threadCount)
{
    threadCount = std::max(1, threadCount);
    std::unique_lock lock(m_mutex);
    if (static_cast<int>(m_threads.size()) == threadCount)
        return;
    stopThreads(lock);
    lock.unlock();
    startThreads(threadCount);
}

int WorkerPool::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_threads.size());
}

void WorkerPool::submit(std::function<void()> job)
{
    if (!job)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

std::size_t WorkerPool::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_running;
}

void WorkerPool::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Stopping wins over a non-empty queue, so a resize leaves waiting jobs for the next
        // threads.
        if (m_stopping)
            return;
        std::function<void()> job = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted before the mutex is released, so a job that has left the queue still keeps
        // waitUntilIdle() waiting.
        ++m_running;
        lock.unlock();
        try {
            job();
        } catch (...) {
        }
        // Its captures go here, off the main thread and outside the lock.
        job = nullptr;
        lock.lock();
        --m_running;
        if (m_queue.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

void WorkerPool::stopThreads(std::unique_lock<std::mutex>& lock)
{
    m_stopping = true;
    // Joined from a local list with the mutex released, because an exiting worker needs the mutex
    // to count its job as done and to see the flag.
    std::vector<std::thread> threads = std::move(m_threads);
    m_threads.clear();
    lock.unlock();
    m_wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    lock.lock();
    m_stopping = false;
    // The destructor empties the queue without a worker passing through run(), so idle waiters are
    // woken here.
    if (m_queue.empty() && m_running == 0)
        m_idle.notify_all();
}

void WorkerPool::startThreads(int count)
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { run(); });
}

} // namespace platform
