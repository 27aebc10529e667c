#pragma once
// A few threads for work that must not hold up a frame (decoding pictures,
// reading them from disk). Jobs run in the order they were queued, one per
// thread at a time. Nothing here touches components or the scene: a job
// takes its inputs by value and hands its result back through the "work
// done" wait of the step sequences (see Work.h), which resumes on the main
// thread.
//
// The runtime owns one pool (Runtime::workers()); its size is a setting.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkerPool {
public:
    static constexpr int defaultThreadCount = 2;

    explicit WorkerPool(int threadCount = defaultThreadCount);
    // Jobs not begun yet are dropped; running ones are waited for.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // At least one thread. Queued jobs stay queued; running ones finish on
    // the threads they began on.
    void setThreadCount(int threadCount);
    int threadCount() const;

    // Safe from any thread. An exception a job lets out is swallowed: wrap
    // the work (Work.h does) when its failure matters.
    void submit(std::function<void()> job);

    // Blocks until no job is queued or running. Tests and the harness use it
    // to make work finish within a known frame.
    void waitUntilIdle();

    // Jobs queued or running now.
    std::size_t pendingCount() const;

private:
    void run();
    void stopThreads(std::unique_lock<std::mutex>& lock);
    void startThreads(int count);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_running = 0;
    bool m_stopping = false;
};

} // namespace platform
