#include "platform/runtime/SequenceRunner.h"

#include "platform/runtime/Clock.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Work.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace platform {

using detail::SequenceTask;
using detail::WaitKind;

SequenceRunner::~SequenceRunner()
{
    stopEverything();
}

void SequenceRunner::start(Component& owner, Sequence sequence)
{
    detail::SequenceHandle handle = sequence.release();
    if (!handle)
        return;
    if (!owner.isActive()) {
        // Frees the coroutine without running any of it.
        handle.destroy();
        debugLog("runtime: a sequence was not started because " + owner.debugName() +
                 (owner.isDestroyed() ? " is destroyed" : " is not active"));
        return;
    }
    auto task = std::make_unique<SequenceTask>();
    task->root = handle;
    task->current = handle;
    task->owner = &owner;
    task->runner = this;
    handle.promise().task = task.get();

    SequenceTask& started = *task;
    owner.m_sequences.push_back(&started);
    m_tasks.push_back(std::move(task));
    resume(started);
}

void SequenceRunner::stopAll(Component& owner)
{
    // Taken out first: stopping runs destructors of the sequences' locals,
    // which may start or stop other sequences on the same owner.
    std::vector<SequenceTask*> tasks = std::move(owner.m_sequences);
    owner.m_sequences.clear();
    for (SequenceTask* task : tasks) {
        task->owner = nullptr;
        stop(*task);
    }
}

void SequenceRunner::resume(SequenceTask& task)
{
    task.wait = WaitKind::None;
    task.condition = nullptr;
    task.work = nullptr;
    task.running = true;
    // Exceptions never come out of here: the promise catches them.
    task.current.resume();
    task.running = false;
    if (task.stopped || task.root.done())
        finish(task);
}

void SequenceRunner::stop(SequenceTask& task)
{
    if (task.stopped || task.finished)
        return;
    task.stopped = true;
    if (task.owner) {
        forget(*task.owner, task);
        task.owner = nullptr;
    }
    // A sequence that stops itself (or its owner) mid-step is freed when the
    // step returns to resume().
    if (!task.running)
        finish(task);
}

void SequenceRunner::finish(SequenceTask& task)
{
    if (task.finished)
        return;
    task.finished = true;
    task.stopped = true;
    if (task.owner) {
        forget(*task.owner, task);
        task.owner = nullptr;
    }
    task.condition = nullptr;
    task.work = nullptr;
    // Destroying the root frees the nested frames it holds as well.
    std::exchange(task.root, {}).destroy();
    task.current = {};
}

void SequenceRunner::forget(Component& owner, SequenceTask& task)
{
    std::erase(owner.m_sequences, &task);
}

bool SequenceRunner::isDue(SequenceTask& task)
{
    switch (task.wait) {
    case WaitKind::NextFrame:
        return m_clock.frameCount() > task.ticket;
    case WaitKind::Seconds:
        return m_clock.hasReached(task.wakeTime);
    case WaitKind::Condition:
        try {
            return (*task.condition)();
        } catch (const std::exception& error) {
            debugLog("runtime: a sequence's wait condition threw, the sequence ends: " + std::string(error.what()));
        } catch (...) {
            debugLog("runtime: a sequence's wait condition threw, the sequence ends");
        }
        stop(task);
        return false;
    case WaitKind::WorkDone:
        return task.work->finished.load(std::memory_order_acquire);
    case WaitKind::EndOfFrame:
    case WaitKind::None:
        return false;
    }
    return false;
}

void SequenceRunner::resumeReady()
{
    // Sequences started during this walk already ran their first step.
    std::size_t count = m_tasks.size();
    for (std::size_t i = 0; i < count; ++i) {
        SequenceTask& task = *m_tasks[i];
        if (task.stopped || task.running)
            continue;
        // A host deactivated without telling its components still ends them.
        if (task.owner && !task.owner->isActive()) {
            stop(task);
            continue;
        }
        if (isDue(task))
            resume(task);
    }
}

void SequenceRunner::resumeEndOfFrame()
{
    // Waits begun from here on belong to the next frame's end.
    std::int64_t pass = m_endOfFramePass++;
    if (m_endOfFrameWaited != pass)
        return;
    std::size_t count = m_tasks.size();
    for (std::size_t i = 0; i < count; ++i) {
        SequenceTask& task = *m_tasks[i];
        if (task.stopped || task.running || task.wait != WaitKind::EndOfFrame || task.ticket != pass)
            continue;
        if (task.owner && !task.owner->isActive()) {
            stop(task);
            continue;
        }
        resume(task);
    }
}

void SequenceRunner::sweep()
{
    std::erase_if(m_tasks, [](const std::unique_ptr<SequenceTask>& task) { return task->finished && !task->running; });
}

void SequenceRunner::stopEverything()
{
    // Stopping may start new sequences from destructors; repeat until quiet.
    while (true) {
        bool stoppedAny = false;
        for (std::size_t i = 0; i < m_tasks.size(); ++i) {
            SequenceTask& task = *m_tasks[i];
            if (!task.finished && !task.running) {
                stop(task);
                stoppedAny = true;
            }
        }
        sweep();
        if (!stoppedAny)
            break;
    }
}

std::size_t SequenceRunner::runningCount() const
{
    return static_cast<std::size_t>(std::count_if(m_tasks.begin(), m_tasks.end(),
                                                  [](const auto& task) { return !task->stopped; }));
}

} // namespace platform
