/*
 * Starts, resumes, stops and frees sequences, each represented by a heap-allocated SequenceTask. A
 * started task runs its first step at once and stays in m_tasks, where resumeReady and
 * resumeEndOfFrame walk it in starting order. Tasks waiting for a Signal are moved to m_parked by
 * sweep and come back through m_woken at the next resumeReady. Ending has two stages: finish
 * destroys the coroutine and marks the task, and sweep later drops the record, so task references
 * and indexes stay valid while a walk is under way.
 */
#include "platform/runtime/SequenceRunner.h"

#include "platform/runtime/Clock.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Work.h"

#include <algorithm>
#include <iterator>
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
    // An unstarted Sequence that is empty or was moved from has no handle, and starting it does
    // nothing.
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
    // Numbers only grow and new tasks go to the back, so m_tasks stays sorted by order; the merge
    // in putBackWoken depends on that.
    task->order = m_nextOrder++;
    handle.promise().task = task.get();

    // The reference is taken before the pointer moves into m_tasks. It stays valid if the first
    // step starts more sequences and the vector reallocates, because the task itself does not
    // move.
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
        // With the owner cleared, stop() and finish() do not search the owner's list, which may by
        // now hold sequences started by those destructors.
        task->owner = nullptr;
        stop(*task);
    }
}

void SequenceRunner::resume(SequenceTask& task)
{
    // The old wait is cleared before the coroutine runs, because the next co_await writes a new
    // one into the same fields.
    task.wait = WaitKind::None;
    task.condition = nullptr;
    task.work = nullptr;
    task.signal.reset();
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
    // Set before anything else, so that a running step sees it at its next nested call or return
    // and a repeated stop does nothing.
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
    // Tells sweep() that m_parked may hold a finished task; without the flag it does not search
    // the map.
    if (task.wait == WaitKind::Parked || task.wait == WaitKind::Signalled)
        m_parkedFinished = true;
    if (task.signal) {
        if (task.signal->parked == &task)
            task.signal->parked = nullptr;
        task.signal.reset();
    }
    // Marked before the coroutine is destroyed: destructors of its locals may call back into the
    // runner, and a second finish() must return early instead of destroying the frame again.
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
        // The task is not running here, so this frees its coroutine at once. Returning false then
        // keeps resumeReady() from resuming the destroyed handle.
        stop(task);
        return false;
    case WaitKind::WorkDone:
        // The acquire load pairs with a release store by the worker, so that what the work wrote
        // before it is visible to the resumed sequence.
        return task.work->finished.load(std::memory_order_acquire);
    case WaitKind::Signalled:
        return true;
    case WaitKind::Parked:
    case WaitKind::EndOfFrame:
    case WaitKind::None:
        return false;
    }
    return false;
}

void SequenceRunner::resumeReady()
{
    // A Signal raised since the last step wakes its sequence in this one.
    putBackWoken();
    // Sequences started during this walk already ran their first step.
    std::size_t count = m_tasks.size();
    for (std::size_t i = 0; i < count; ++i) {
        SequenceTask& task = *m_tasks[i];
        ++m_examined;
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

void SequenceRunner::park(SequenceTask&) { m_newlyParked = true; }

// Marks the task due but does not resume it. If it is still in m_tasks, a walk finds it there; if
// it is in m_parked, it has to wait for putBackWoken().
void SequenceRunner::wake(SequenceTask& task)
{
    task.wait = WaitKind::Signalled;
    m_woken.push_back(&task);
}

// Erasing shifts the indexes that the walks rely on, so this must not run during one. Finished
// tasks go first, and then the remaining parked ones are set aside.
void SequenceRunner::sweep()
{
    std::erase_if(m_tasks, [](const std::unique_ptr<SequenceTask>& task) { return task->finished && !task->running; });
    if (m_parkedFinished) {
        m_parkedFinished = false;
        std::erase_if(m_parked, [](const auto& entry) { return entry.second->finished && !entry.second->running; });
    }
    setAsideParked();
}

void SequenceRunner::setAsideParked()
{
    // The scan of m_tasks is needed only if some sequence began a Signal wait since the last one.
    if (!m_newlyParked)
        return;
    m_newlyParked = false;
    for (auto& task : m_tasks) {
        if (task->wait == WaitKind::Parked && !task->stopped && !task->running) {
            SequenceTask* key = task.get();
            // Moving the pointer out leaves a null entry in m_tasks. The erase below must follow
            // before anything walks the list, since the walks dereference each entry.
            m_parked.emplace(key, std::move(task));
        }
    }
    std::erase_if(m_tasks, [](const std::unique_ptr<SequenceTask>& task) { return !task; });
}

void SequenceRunner::putBackWoken()
{
    if (m_woken.empty())
        return;
    std::vector<std::unique_ptr<SequenceTask>> back;
    // Only looked up by address: a woken one still among m_tasks stays there.
    for (SequenceTask* task : m_woken) {
        auto node = m_parked.extract(task);
        // A finished task taken out of the map is not put back; its record is freed with the node.
        if (!node.empty() && !node.mapped()->finished)
            back.push_back(std::move(node.mapped()));
    }
    m_woken.clear();
    if (back.empty())
        return;
    auto byOrder = [](const std::unique_ptr<SequenceTask>& a, const std::unique_ptr<SequenceTask>& b) {
        return a->order < b->order;
    };
    // Tasks were woken in the order their signals were raised, not the order they started. For
    // example, with orders 1, 4, 6 in m_tasks and 5, 2 woken, sorting gives 2, 5 and the merge
    // gives 1, 2, 4, 5, 6.
    std::sort(back.begin(), back.end(), byOrder);
    std::vector<std::unique_ptr<SequenceTask>> merged;
    merged.reserve(m_tasks.size() + back.size());
    std::merge(std::make_move_iterator(m_tasks.begin()), std::make_move_iterator(m_tasks.end()),
               std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()), std::back_inserter(merged),
               byOrder);
    m_tasks = std::move(merged);
}

void SequenceRunner::stopEverything()
{
    // Stopping may start new sequences from destructors; repeat until quiet.
    while (true) {
        bool stoppedAny = false;
        // The size is read again on each turn, so sequences that destructors append during this
        // loop are stopped in the same round.
        for (std::size_t i = 0; i < m_tasks.size(); ++i) {
            SequenceTask& task = *m_tasks[i];
            if (!task.finished && !task.running) {
                stop(task);
                stoppedAny = true;
            }
        }
        std::vector<SequenceTask*> parked;
        for (const auto& entry : m_parked)
            parked.push_back(entry.first);
        for (SequenceTask* task : parked) {
            if (!task->finished && !task->running) {
                stop(*task);
                stoppedAny = true;
            }
        }
        // Drops the finished records before the next round. The loop ends after a round that found
        // nothing to stop; a task in the middle of its step is skipped and does not keep it going.
        sweep();
        if (!stoppedAny)
            break;
    }
}

std::size_t SequenceRunner::runningCount() const
{
    // Ended tasks stay in the containers until the next sweep, so they are left out by their
    // stopped flag.
    auto live = [](const std::unique_ptr<SequenceTask>& task) { return !task->stopped; };
    std::size_t parked = 0;
    for (const auto& entry : m_parked)
        parked += live(entry.second) ? 1 : 0;
    return static_cast<std::size_t>(std::count_if(m_tasks.begin(), m_tasks.end(), live)) + parked;
}

} // namespace platform
