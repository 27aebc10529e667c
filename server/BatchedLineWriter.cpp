/*
 * Collects lines in a shared buffer and writes them from a background thread. write appends under
 * the mutex and wakes the thread when a batch is full; run swaps the buffer out under the same
 * mutex and makes the slow stream call without holding it. The destructor sets the stop flag and
 * waits for the thread to finish.
 */
#include "server/BatchedLineWriter.h"

namespace server {

// The thread starts in the initializer list and uses the other members at once, so m_thread must
// stay declared last.
BatchedLineWriter::BatchedLineWriter(std::FILE* stream, std::chrono::milliseconds interval, std::size_t batchBytes,
                                     std::size_t mostBufferedBytes)
    : m_stream(stream), m_interval(interval), m_batchBytes(batchBytes), m_mostBufferedBytes(mostBufferedBytes),
      m_thread([this] { run(); })
{
}

BatchedLineWriter::~BatchedLineWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void BatchedLineWriter::write(const std::string& line)
{
    bool full = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_buffer.size() + line.size() + 1 > m_mostBufferedBytes) {
            ++m_dropped;
            return;
        }
        m_buffer += line;
        m_buffer += '\n';
        full = m_buffer.size() >= m_batchBytes;
    }
    if (full)
        m_wake.notify_one();
}

void BatchedLineWriter::run()
{
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A timeout ends the wait too, so a partly filled batch does not stay behind.
        m_wake.wait_for(lock, m_interval, [this] { return m_stopping || m_buffer.size() >= m_batchBytes; });
        batch.swap(m_buffer);
        if (m_dropped) {
            batch += std::to_string(m_dropped) + " log lines dropped: the stream took nothing for a while\n";
            m_dropped = 0;
        }
        const bool stopping = m_stopping;
        lock.unlock();
        writeOut(batch);
        batch.clear();
        lock.lock();
        // Lines added during the last write get another round before the thread ends.
        if (stopping && m_buffer.empty())
            return;
    }
}

void BatchedLineWriter::writeOut(const std::string& batch)
{
    if (batch.empty())
        return;
    std::fwrite(batch.data(), 1, batch.size(), m_stream);
    std::fflush(m_stream);
}

} // namespace server
