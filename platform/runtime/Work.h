#pragma once
// The "work done" wait: a step sequence hands a job to the runtime's worker
// pool and goes on, on the main thread, when the job has finished.
//
//     platform::Sequence Cell::show(std::vector<std::uint8_t> bytes)
//     {
//         auto decoding = platform::runOnWorker([bytes = std::move(bytes)] { return decode(bytes); });
//         Result<Image> image = co_await decoding;   // back on the main thread
//         ...
//     }
//
// Rules:
// * The job starts at once (in runOnWorker); the sequence resumes in step 4
//   of the first frame that finds it finished, never inside the co_await,
//   so the steps of a sequence keep their order against the frame.
// * The job runs on another thread: it takes its inputs by value and reads
//   or writes nothing of components, widgets or the scene.
// * A sequence that ends while its job runs (its owner destroyed or
//   deactivated, stopAllSequences) never resumes; the job's result is
//   dropped when the job finishes, and a job not begun yet is not run
//   (unless queued with IfAbandoned::runAnyway).
// * An exception thrown by the job comes out of the co_await on the main
//   thread, so it ends only the sequence that waited (or the outer one may
//   catch it).
// * g++ 12: name the wait before awaiting it (as above) when the job is a
//   lambda with captures; see Sequence.h.

#include "platform/runtime/Sequence.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

class WorkerPool;

namespace detail {

struct WorkState {
    std::atomic<bool> finished{false};
    // The waiting side is gone: a job not begun is skipped.
    std::atomic<bool> abandoned{false};
    std::exception_ptr error;
};

template <class T>
struct WorkOutcome : WorkState {
    std::optional<T> value;
};

template <>
struct WorkOutcome<void> : WorkState {};

void waitWorkDone(SequenceHandle waiting, const WorkState* work);
void submitWork(WorkerPool& pool, std::function<void()> job);
// The live runtime's pool; stops the program with a message when there is
// no runtime.
WorkerPool& currentWorkers();

} // namespace detail

template <class T>
class [[nodiscard]] WorkDone {
public:
    explicit WorkDone(std::shared_ptr<detail::WorkOutcome<T>> state) : m_state(std::move(state)) {}
    WorkDone(WorkDone&& other) noexcept = default;
    WorkDone& operator=(WorkDone&&) = delete;
    WorkDone(const WorkDone&) = delete;
    WorkDone& operator=(const WorkDone&) = delete;
    ~WorkDone()
    {
        if (m_state && !m_state->finished.load(std::memory_order_acquire))
            m_state->abandoned.store(true, std::memory_order_release);
    }

    bool isFinished() const { return m_state->finished.load(std::memory_order_acquire); }

    // Never ready at once: the sequence always resumes from the frame loop.
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::SequenceHandle waiting) const { detail::waitWorkDone(waiting, m_state.get()); }
    T await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    std::shared_ptr<detail::WorkOutcome<T>> m_state;
};

// What becomes of a job not begun yet when its sequence ends first.
enum class IfAbandoned {
    skip,     // dropped: its result would go nowhere
    runAnyway // run all the same: a write whose effect outlives the sequence
};

// Queues `work` on `pool`; co_await the result in a sequence.
template <class F>
WorkDone<std::invoke_result_t<F&>> runOnWorker(WorkerPool& pool, F work, IfAbandoned ifAbandoned = IfAbandoned::skip)
{
    using T = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::WorkOutcome<T>>();
    detail::submitWork(pool, [state, ifAbandoned, work = std::move(work)]() mutable {
        if (ifAbandoned == IfAbandoned::skip && state->abandoned.load(std::memory_order_acquire))
            return;
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                state->value.emplace(work());
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished.store(true, std::memory_order_release);
    });
    return WorkDone<T>(std::move(state));
}

// The same, on the live runtime's pool.
template <class F>
WorkDone<std::invoke_result_t<F&>> runOnWorker(F work, IfAbandoned ifAbandoned = IfAbandoned::skip)
{
    return runOnWorker(detail::currentWorkers(), std::move(work), ifAbandoned);
}

} // namespace platform
