/*
 * Each calling thread appends to its own slot, and the writing thread swaps the slots empty and
 * sends their text to the stream as one batch. A thread's first write registers its slot in
 * m_slots, where collect finds it. m_buffered counts the bytes waiting in slots: write adds to it
 * before appending, collect subtracts after taking. m_slotsMutex guards the list, a slot's own
 * mutex its text, and m_mutex the stop flag.
 */
#include "server/BatchedLineWriter.h"

#include <algorithm>
#include <utility>

namespace server {

namespace {

std::atomic<std::uint64_t> writersMade{0};

struct ThreadSlot {
    std::uint64_t writer;
    std::shared_ptr<BatchedLineWriter::Slot> slot;
};

} // namespace

BatchedLineWriter::BatchedLineWriter(std::FILE* stream, std::chrono::milliseconds interval, std::size_t batchBytes,
                                     std::size_t mostBufferedBytes)
    : m_serial(++writersMade), m_stream(stream), m_interval(interval), m_batchBytes(batchBytes),
      m_mostBufferedBytes(mostBufferedBytes), m_thread([this] { run(); })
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
    std::lock_guard lock(m_slotsMutex);
    for (auto& slot : m_slots)
        slot->writerGone = true;
}

BatchedLineWriter::Slot& BatchedLineWriter::slotOfThisThread()
{
    // Matched by serial, not by address, since a new writer may be built where a destroyed one
    // stood.
    thread_local std::vector<ThreadSlot> mine;
    for (const ThreadSlot& each : mine) {
        if (each.writer == m_serial)
            return *each.slot;
    }
    // A thread's first line for this writer; slots of writers gone go.
    std::erase_if(mine, [](const ThreadSlot& each) { return each.slot->writerGone.load(); });
    auto slot = std::make_shared<Slot>();
    {
        std::lock_guard lock(m_slotsMutex);
        m_slots.push_back(slot);
    }
    mine.push_back({m_serial, slot});
    return *slot;
}

void BatchedLineWriter::write(const std::string& line)
{
    const std::size_t bytes = line.size() + 1;
    // Bytes are reserved before the append, so threads racing here cannot pass the limit together.
    // With a limit of 100 and 95 waiting, a 9-character line needs 10, makes 105, and is given
    // back and counted as dropped.
    if (m_buffered.fetch_add(bytes) + bytes > m_mostBufferedBytes) {
        m_buffered.fetch_sub(bytes);
        ++m_dropped;
        return;
    }
    Slot& slot = slotOfThisThread();
    bool full = false;
    {
        std::lock_guard lock(slot.mutex);
        slot.lines += line;
        slot.lines += '\n';
        full = slot.lines.size() >= m_batchBytes;
    }
    if (full && !m_full.exchange(true))
        m_wake.notify_one();
}

void BatchedLineWriter::collect(std::string& batch)
{
    std::vector<std::shared_ptr<Slot>> slots;
    {
        std::lock_guard lock(m_slotsMutex);
        slots = m_slots;
    }
    std::string taken;
    for (auto& slot : slots) {
        {
            std::lock_guard lock(slot->mutex);
            taken.swap(slot->lines);
        }
        batch += taken;
        m_buffered.fetch_sub(taken.size());
        taken.clear();
    }
}

void BatchedLineWriter::run()
{
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, m_interval, [this] { return m_stopping || m_full.load(); });
        // Cleared before collecting, so a slot that fills during the collection sets it again and
        // the next wait ends at once.
        m_full = false;
        const bool stopping = m_stopping;
        lock.unlock();
        collect(batch);
        if (std::size_t dropped = m_dropped.exchange(0))
            batch += std::to_string(dropped) + " log lines dropped: the stream took nothing for a while\n";
        writeOut(batch);
        batch.clear();
        lock.lock();
        // While bytes are still counted, another round follows without a pause, because m_stopping
        // already satisfies the wait.
        if (stopping && m_buffered.load() == 0)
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
