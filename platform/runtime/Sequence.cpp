/*
 * Records what a suspended coroutine is waiting for and passes control between nested sequences.
 * The wait functions find the SequenceTask through the coroutine's promise and store a WaitKind
 * with the data its test needs; the SequenceRunner reads these later to decide when to resume.
 * enterNested and leaveNested hand control straight from one coroutine to the other, keeping the
 * task's current handle on the one that runs next.
 */
#include "platform/runtime/Sequence.h"

#include "platform/runtime/Clock.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SequenceRunner.h"
#include "platform/runtime/SequenceTask.h"
#include "platform/runtime/UsageError.h"
#include "platform/runtime/Work.h"

#include <string>

namespace platform::detail {

namespace {

// The promise's task must already be set, by SequenceRunner::start for a root or by enterNested
// for an inner sequence. Pointing current at the waiting coroutine makes the runner resume the
// innermost one, not the root.
SequenceTask& taskOf(SequenceHandle waiting)
{
    SequenceTask& task = *waiting.promise().task;
    task.current = waiting;
    return task;
}

std::string describe(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

} // namespace

void waitNextFrame(SequenceHandle waiting)
{
    SequenceTask& task = taskOf(waiting);
    task.wait = WaitKind::NextFrame;
    // A wait begun in frame 10 stores 10 and is due once frameCount() is greater, so in frame 11
    // at the earliest.
    task.ticket = task.runner->clock().frameCount();
}

void waitEndOfFrame(SequenceHandle waiting)
{
    SequenceTask& task = taskOf(waiting);
    task.wait = WaitKind::EndOfFrame;
    task.ticket = task.runner->endOfFramePass();
    task.runner->noteEndOfFrameWait();
}

void waitSeconds(SequenceHandle waiting, double seconds)
{
    SequenceTask& task = taskOf(waiting);
    task.wait = WaitKind::Seconds;
    task.wakeTime = task.runner->clock().time() + seconds;
}

void waitSignal(SequenceHandle waiting, const std::shared_ptr<SignalState>& state)
{
    SequenceTask& task = taskOf(waiting);
    task.wait = WaitKind::Parked;
    // Shared ownership keeps the state alive during the wait, so finish() can still clear its
    // pointer back to this task.
    task.signal = state;
    state->parked = &task;
    task.runner->park(task);
}

void waitCondition(SequenceHandle waiting, const std::function<bool()>* condition)
{
    SequenceTask& task = taskOf(waiting);
    task.wait = WaitKind::Condition;
    // The function is not copied. For a WaitFor the pointer leads into the object held by the
    // waiting coroutine, so resume() clears it before that coroutine goes on.
    task.condition = condition;
}

void waitWorkDone(SequenceHandle waiting, const WorkState* work)
{
    SequenceTask& task = taskOf(waiting);
    task.wait = WaitKind::WorkDone;
    task.work = work;
}

void submitWork(WorkerPool& pool, std::function<void()> job)
{
    pool.submit(std::move(job));
}

WorkerPool& currentWorkers()
{
    Runtime* runtime = Runtime::current();
    if (!runtime)
        usageError("runOnWorker needs a live Runtime; make one first or pass a WorkerPool");
    return runtime->workers();
}

std::coroutine_handle<> enterNested(SequenceHandle outer, SequenceHandle inner)
{
    SequenceTask* task = outer.promise().task;
    task->current = outer;
    // A sequence stopped during its current step goes no further: the inner
    // one never starts, and the runner frees both when this step returns.
    if (task->stopped)
        return std::noop_coroutine();
    inner.promise().task = task;
    inner.promise().continuation = outer;
    task->current = inner;
    return inner; // the inner sequence's first step runs now
}

std::coroutine_handle<> leaveNested(SequenceHandle finished)
{
    SequencePromise& promise = finished.promise();
    // The no-op handle gives control back to SequenceRunner::resume(), which then finds the root
    // done or the task stopped and finishes it.
    if (!promise.continuation || promise.task->stopped)
        return std::noop_coroutine();
    promise.task->current = promise.continuation;
    return promise.continuation;
}

void SequencePromise::unhandled_exception() noexcept
{
    // leaveNested does not go back to the outer sequence of a stopped task, so an exception stored
    // then would never be rethrown; it is logged instead.
    bool outerWillSeeIt = continuation && task && !task->stopped;
    if (outerWillSeeIt) {
        exception = std::current_exception();
        return;
    }
    // stopAll() clears the owner even while a step is still running, so it can be null here.
    std::string owner = task && task->owner ? task->owner->debugName() : std::string("a stopped component");
    debugLog("runtime: a sequence on " + owner + " ended with an exception: " + describe(std::current_exception()));
}

} // namespace platform::detail
