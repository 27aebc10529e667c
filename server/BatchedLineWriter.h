#pragma once
// Lines for a stream, written by a thread of its own in batches: a caller
// only appends to a buffer, so many I/O threads logging every request do not
// queue behind one another's write to the stream. What is buffered reaches
// the stream within `interval`, at once past `batchBytes`, and when the
// writer is destroyed. While the stream takes nothing (a pipe nobody reads),
// at most `mostBufferedBytes` wait; lines past that are dropped and counted
// in a line of their own once the stream takes lines again.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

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

private:
    void run();
    void writeOut(const std::string& batch);

    std::FILE* m_stream;
    std::chrono::milliseconds m_interval;
    std::size_t m_batchBytes;
    std::size_t m_mostBufferedBytes;
    std::size_t m_dropped = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_buffer;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace server
