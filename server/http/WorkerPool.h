#pragma once
// A few threads that run posted jobs in order of arrival, so blocking work
// (SQLite, password hashing) stays off the I/O threads. stop() runs what is
// already queued, then joins; jobs posted after it are dropped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server::http {

class WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(Job job);
    void stop();

    // Jobs waiting for a thread.
    std::size_t queued() const;

private:
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace server::http
