#pragma once
// Lines for a stream, written by a thread of its own in batches: a caller
// only appends to a buffer of its own thread, so many I/O threads logging
// every request neither queue behind one another's write to the stream nor
// share a lock. Each thread's lines keep their order. What is buffered
// reaches the stream within `interval`, soon after a thread's buffer
// passes `batchBytes`, and when the writer is destroyed. While the stream
// takes nothing (a pipe nobody reads), at most `mostBufferedBytes` wait in
// all; lines past that are dropped and counted in a line of their own once
// the stream takes lines again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

class BatchedLineWriter {
public:
    BatchedLineWriter(std::FILE* stream, std::chrono::milliseconds interval, std::size_t batchBytes,
                      std::size_t mostBufferedBytes);
    ~BatchedLineWriter();
    BatchedLineWriter(const BatchedLineWriter&) = delete;
    BatchedLineWriter& operator=(const BatchedLineWriter&) = delete;

    // Adds the line and its newline. Safe from any thread.
    void write(const std::string& line);

    // One thread's lines. Its lock is shared with the writing thread only.
    struct Slot {
        std::mutex mutex;
        std::string lines;
        std::atomic<bool> writerGone{false};
    };

private:
    Slot& slotOfThisThread();
    void run();
    // Every slot's lines, in slot order.
    void collect(std::string& batch);
    void writeOut(const std::string& batch);

    const std::uint64_t m_serial;
    std::FILE* m_stream;
    std::chrono::milliseconds m_interval;
    std::size_t m_batchBytes;
    std::size_t m_mostBufferedBytes;
    std::atomic<std::size_t> m_buffered{0};
    std::atomic<std::size_t> m_dropped{0};
    std::mutex m_slotsMutex;
    std::vector<std::shared_ptr<Slot>> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_full{false};
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace server
