#pragma once
// Step sequences: operations that run their first step at once and resume in
// later frames after a wait. They are C++20 coroutines returning Sequence.
//
//     platform::Sequence Spinner::blink()
//     {
//         while (true) {
//             setVisible(!visible());
//             co_await platform::seconds(0.5);
//         }
//     }
//     ...
//     startSequence(blink()); // runs up to the first co_await, here and now
//
// Rules:
// * A sequence always runs on an owner component: owner.startSequence(s)
//   runs its first step inside that call; after that only the frame loop
//   resumes it (see Runtime.h for where in the frame each wait ends).
// * It ends when its body returns, when owner.stopAllSequences() is called,
//   when the owner is destroyed, or when the owner's host is deactivated. A
//   stopped sequence is never resumed again and its coroutine frame (with
//   its locals) is freed at once, or, when it stops itself, as soon as its
//   current step reaches its next co_await.
// * Calling a Sequence-returning function does not run anything; the body
//   starts only when the Sequence is started or awaited. Dropping an
//   unstarted Sequence frees it without running it.
// * An exception that leaves a sequence's body ends that sequence and is
//   written to the debug log; it never reaches the frame loop or the
//   component that started it. In a nested sequence it is rethrown at the
//   outer co_await first, so the outer sequence may catch it.
//
// Waits (only usable inside a Sequence coroutine):
//   co_await nextFrame();      resumes in the next frame's sequence step
//   co_await endOfFrame();     resumes after this frame's render step (or the
//                              next frame's, when awaited at the end of a frame)
//   co_await seconds(t);       resumes in the first sequence step at which
//                              the runtime clock has moved on by t seconds
//   co_await until(pred);      goes on at once if pred() holds, otherwise
//                              tests pred() at every sequence step
//   co_await other();          runs another sequence as a nested step; the
//                              outer one goes on when the inner one ends
//   co_await WaitFor<T>(...)   the building block for waits that give a
//                              value (below)
//
// Compiler note (g++ 12): a lambda written inside a co_await expression has
// its captures destroyed twice when they are not trivially destructible, so
// `co_await until([shared] { ... })` with a shared_ptr or string capture is a
// use-after-free. Capture only pointers, references and plain values there,
// or name the wait first: `auto wait = until([shared] { ... }); co_await wait;`.
// Likewise build a request with a braced field list in a local variable
// before awaiting it.

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace platform {

class Sequence;

namespace detail {

struct SequenceTask;
class SequencePromise;
using SequenceHandle = std::coroutine_handle<SequencePromise>;

// The waits register themselves through these; they live in Sequence.cpp.
void waitNextFrame(SequenceHandle waiting);
void waitEndOfFrame(SequenceHandle waiting);
void waitSeconds(SequenceHandle waiting, double seconds);
void waitCondition(SequenceHandle waiting, const std::function<bool()>* condition);
std::coroutine_handle<> enterNested(SequenceHandle outer, SequenceHandle inner);
std::coroutine_handle<> leaveNested(SequenceHandle finished);

class SequencePromise {
public:
    Sequence get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalStep {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(SequenceHandle finished) const noexcept
        {
            return leaveNested(finished);
        }
        void await_resume() const noexcept {}
    };
    FinalStep final_suspend() noexcept { return {}; }

    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    // The running sequence this coroutine belongs to; set when it starts.
    SequenceTask* task = nullptr;
    // The outer sequence waiting for this one, when nested.
    std::coroutine_handle<> continuation;
    // An exception of a nested sequence, rethrown in the outer one.
    std::exception_ptr exception;
};

} // namespace detail

class [[nodiscard]] Sequence {
public:
    using promise_type = detail::SequencePromise;

    Sequence() = default;
    Sequence(Sequence&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Sequence& operator=(Sequence&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    // False once started or moved from.
    bool isValid() const { return static_cast<bool>(m_handle); }

    // Awaiting a sequence runs it as a nested step of the awaiting one.
    struct NestedStep {
        detail::SequenceHandle inner;
        bool await_ready() const noexcept { return !inner || inner.done(); }
        std::coroutine_handle<> await_suspend(detail::SequenceHandle outer) const noexcept
        {
            return detail::enterNested(outer, inner);
        }
        void await_resume() const
        {
            if (inner && inner.promise().exception)
                std::rethrow_exception(inner.promise().exception);
        }
    };
    // The Sequence temporary keeps the inner frame alive across the wait and
    // frees it afterwards; stopping the outer sequence frees both.
    NestedStep operator co_await() && noexcept { return NestedStep{m_handle}; }

    // Hands the coroutine over to the runner that starts it.
    detail::SequenceHandle release() noexcept { return std::exchange(m_handle, {}); }

private:
    friend class detail::SequencePromise;
    explicit Sequence(detail::SequenceHandle handle) : m_handle(handle) {}

    void reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

    detail::SequenceHandle m_handle;
};

inline Sequence detail::SequencePromise::get_return_object() noexcept
{
    return Sequence(SequenceHandle::from_promise(*this));
}

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::SequenceHandle waiting) const { detail::waitNextFrame(waiting); }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::SequenceHandle waiting) const { detail::waitEndOfFrame(waiting); }
    void await_resume() const noexcept {}
};

struct Seconds {
    double duration = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::SequenceHandle waiting) const { detail::waitSeconds(waiting, duration); }
    void await_resume() const noexcept {}
};

// The generic wait: ready() says whether the awaited thing is done, result()
// produces the value of the co_await expression. ready() is tested at once
// (no suspension when it already holds) and then at every sequence step of
// the frame loop, after the pollers have run, so a library that completes
// work in a poller (the HTTP client) wakes its waiters in the same frame.
// Both functions run on the main thread only; result() runs once, after
// ready() has returned true.
//
// A library makes its own awaitable by returning one:
//
//     WaitFor<HttpResult> HttpClient::send(HttpRequest request)
//     {
//         auto transfer = startTransfer(std::move(request)); // shared state
//         return WaitFor<HttpResult>(
//             [transfer] { return transfer->finished; },
//             [transfer] { return std::move(transfer->result); });
//     }
//     ...
//     HttpResult result = co_await http.send(request);
//
// Whatever the functions capture lives as long as the WaitFor, which stays
// in the waiting coroutine's frame until it resumes or is stopped; capture
// shared state (not raw pointers into objects that may go away) when the
// work can outlive the waiting sequence.
template <class T>
class WaitFor {
public:
    WaitFor(std::function<bool()> ready, std::function<T()> result)
        : m_ready(std::move(ready)), m_result(std::move(result))
    {
    }

    bool await_ready() const { return m_ready(); }
    void await_suspend(detail::SequenceHandle waiting) const { detail::waitCondition(waiting, &m_ready); }
    T await_resume() { return m_result(); }

private:
    std::function<bool()> m_ready;
    std::function<T()> m_result;
};

// A wait with no value: only the readiness test.
template <>
class WaitFor<void> {
public:
    explicit WaitFor(std::function<bool()> ready) : m_ready(std::move(ready)) {}

    bool await_ready() const { return m_ready(); }
    void await_suspend(detail::SequenceHandle waiting) const { detail::waitCondition(waiting, &m_ready); }
    void await_resume() const noexcept {}

private:
    std::function<bool()> m_ready;
};

inline NextFrame nextFrame() { return {}; }
inline EndOfFrame endOfFrame() { return {}; }
inline Seconds seconds(double duration) { return Seconds{duration}; }
inline WaitFor<void> until(std::function<bool()> condition) { return WaitFor<void>(std::move(condition)); }

} // namespace platform
