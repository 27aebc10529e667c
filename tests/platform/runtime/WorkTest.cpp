// The "work done" wait: jobs on the worker pool, results back on the main
// thread in step 4, and what happens to a job whose sequence has ended.
// Meant for ASan too: a job's result written into a freed sequence would
// show there.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/Work.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// Held until the test lets it go, so a job is surely running meanwhile.
class Gate {
public:
    // A promise can be fulfilled only once and a second set_value() throws, so each Gate is good
    // for one opening.
    void open() { m_opened.set_value(); }
    void waitOpen() const { m_wait.wait(); }

private:
    std::promise<void> m_opened;
    // Must stay declared after m_opened: members are initialised in declaration order, and this
    // one takes its future from that promise. get_future() works once per promise, so the shared
    // future is kept, and any number of threads may wait on it, before or after the opening.
    std::shared_future<void> m_wait = m_opened.get_future().share();
};

// Steps frames until `done` holds; false if it never did within a few
// seconds of real time (the work runs on real threads).
bool framesUntil(Runtime& runtime, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // The clock is read only after done() has failed, so a condition met by the last frame
        // still counts even if that frame ran past the deadline.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        runtime.frame(1.0 / 60);
        std::this_thread::yield();
    }
    return true;
}

TEST(WorkDone, TheResultComesBackOnTheMainThreadInStepFour)
{
    Runtime runtime;
    // Lets the test count on the job's result after a single frame. Without it the job might still
    // be running when that frame looks for results.
    runtime.setWaitForWorkEachFrame(true);
    Events events;
    Probe owner;
    owner.onUpdate = [&](double) { events.add("update"); };
    owner.operations["named"] = [&] { events.add("named call"); };
    const auto mainThread = std::this_thread::get_id();
    // A plain variable is enough here: the worker writes it before its job ends, and the test
    // reads it only after the frame that delivered the result.
    std::thread::id workThread;
    std::thread::id resumeThread;

    // A coroutine lambda reads its captures through the closure object, not from its own frame.
    // The closure therefore has a name and outlives the sequence; a temporary lambda would leave
    // the resumed body with dangling references.
    auto computeThenLog = [&]() -> Sequence {
        auto answer = runOnWorker([&workThread] {
            workThread = std::this_thread::get_id();
            return 6 * 7;
        });
        int value = co_await answer;
        resumeThread = std::this_thread::get_id();
        events.add("resumed with " + std::to_string(value));
    };
    owner.startSequence(computeThenLog());
    // A delay of zero still puts the call off until a frame, as the empty event list just below
    // shows.
    owner.invoke("named", 0);
    EXPECT_TRUE(events.all().empty()) << "nothing resumes inside the start";

    runtime.frame(1.0 / 60);
    // The order is the point of this check: the owner's update comes first, then finished work,
    // then delayed calls.
    EXPECT_THAT(events.all(), ElementsAre("update", "resumed with 42", "named call"));
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(resumeThread, mainThread);
}

// The owner goes while its job runs: the sequence never resumes, its
// locals go, the result is dropped, and a job still queued never runs
// unless it was queued to run anyway.
TEST(WorkDone, AnEndedSequenceNeverResumesAndItsWorkIsDropped)
{
    enum class Ending { Destroy, FreeOwner, StopAll, HostDeactivated };
    for (Ending ending : {Ending::Destroy, Ending::FreeOwner, Ending::StopAll, Ending::HostDeactivated}) {
        SCOPED_TRACE(static_cast<int>(ending));
        Runtime runtime;
        // With one thread, the held job takes up the whole pool, so the two jobs submitted after
        // it are surely still queued when the sequence ends.
        runtime.workers().setThreadCount(1);
        TestHost host;
        auto owner = std::make_unique<Probe>();
        owner->setHost(&host);
        Gate gate;
        std::atomic<bool> running = false;
        std::atomic<bool> queuedJobRan = false;
        std::atomic<bool> writeRan = false;
        int resumed = 0;
        int liveLocals = 0;
        auto result = std::make_shared<int>(7);
        // Watches the value without keeping it alive. The shared pointer moves from the test into
        // the sequence's parameter, then into the job, so it expires only when the job and its
        // stored result have both been dropped.
        std::weak_ptr<int> resultAlive = result;

        auto waitForHeldWork = [&](std::shared_ptr<int> value) -> Sequence {
            LiveCounter local(liveLocals);
            // The job takes references only to the test's own variables and owns the value. It
            // must not refer to the sequence's locals, because that frame is destroyed while the
            // job is still running.
            auto held = runOnWorker([&gate, &running, value = std::move(value)] {
                running = true;
                gate.waitOpen();
                return value;
            });
            auto queued = runOnWorker([&queuedJobRan] { queuedJobRan = true; });
            auto write = runOnWorker([&writeRan] { writeRan = true; }, IfAbandoned::runAnyway);
            std::shared_ptr<int> got = co_await held;
            co_await queued;
            co_await write;
            ++resumed;
        };
        owner->startSequence(waitForHeldWork(std::move(result)));
        // The ending must come after the held job has begun. If it came earlier, that job would
        // itself be a queued one and no result would ever be produced to drop.
        while (!running)
            std::this_thread::yield();

        switch (ending) {
        case Ending::Destroy:
            owner->destroy();
            break;
        case Ending::FreeOwner:
            owner.reset();
            break;
        case Ending::StopAll:
            owner->stopAllSequences();
            break;
        case Ending::HostDeactivated:
            host.active = false;
            owner->hostDeactivated();
            break;
        }
        // Checked while the gate is still shut, so the locals are gone even though the job they
        // were waiting for has not finished.
        EXPECT_EQ(liveLocals, 0) << "the sequence's frame goes at once";
        // The gate has to open before the wait for idle, or the held job would never return and
        // the wait would hang.
        gate.open();
        runtime.workers().waitUntilIdle();
        for (int i = 0; i < 3; ++i)
            runtime.frame(1.0 / 60);

        EXPECT_EQ(resumed, 0);
        EXPECT_FALSE(queuedJobRan) << "a job whose waiter is gone is not begun";
        EXPECT_TRUE(writeRan) << "unless it was queued to run anyway";
        EXPECT_TRUE(resultAlive.expired()) << "the finished job's result is let go";
        EXPECT_EQ(runtime.runningSequenceCount(), 0u);
    }
}

TEST(WorkDone, ManyWaitsAtOnceEachGetTheirOwnResult)
{
    Runtime runtime;
    runtime.workers().setThreadCount(3);
    constexpr int count = 60;
    std::vector<std::unique_ptr<Probe>> owners;
    // No square is negative, so a slot still holding -1 shows a sequence that never got its
    // result.
    std::vector<int> results(count, -1);
    int finished = 0;
    auto square = [&](int i) -> Sequence {
        // Uneven lengths, so jobs finish out of order.
        auto squared = runOnWorker([i] {
            // Job 6 sleeps 600 microseconds and job 7 not at all, so job 7 can finish first
            // although it was queued later.
            std::this_thread::sleep_for(std::chrono::microseconds((i % 7) * 100));
            return i * i;
        });
        results[static_cast<std::size_t>(i)] = co_await squared;
        ++finished;
    };
    for (int i = 0; i < count; ++i) {
        owners.push_back(std::make_unique<Probe>());
        owners.back()->startSequence(square(i));
    }
    ASSERT_TRUE(framesUntil(runtime, [&] { return finished == count; }));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)], i * i) << i;
}

TEST(WorkDone, AnExceptionInTheWorkEndsOnlyItsSequence)
{
    Runtime runtime;
    runtime.setWaitForWorkEachFrame(true);
    DebugLogCapture log;
    Events events;
    Probe owner;

    auto failing = [&]() -> Sequence {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // and the sequence awaits an int.
        auto work = runOnWorker([]() -> int { throw std::runtime_error("picture unreadable"); });
        // The exception comes out of this co_await. Nothing in the sequence catches it, so the
        // sequence ends here and the text goes to the log.
        int value = co_await work;
        events.add("failing went on with " + std::to_string(value));
    };
    auto catching = [&]() -> Sequence {
        try {
            co_await runOnWorker([] { throw std::runtime_error("caught here"); });
        } catch (const std::runtime_error& error) {
            events.add(std::string("caught: ") + error.what());
        }
    };
    auto healthy = [&]() -> Sequence {
        int value = co_await runOnWorker([] { return 5; });
        // The extra frame keeps this sequence alive past the one in which the others get their
        // exceptions, which shows that their failures did not end it. It also puts its event after
        // the caught one.
        co_await nextFrame();
        events.add("healthy got " + std::to_string(value));
    };
    owner.startSequence(failing());
    owner.startSequence(catching());
    owner.startSequence(healthy());
    for (int i = 0; i < 3; ++i)
        runtime.frame(1.0 / 60);

    EXPECT_THAT(events.all(), ElementsAre("caught: caught here", "healthy got 5"));
    EXPECT_TRUE(log.contains("picture unreadable"));
    EXPECT_EQ(owner.runningSequenceCount(), 0u);
}

TEST(WorkerPool, RunsAsManyJobsAtOnceAsItHasThreads)
{
    WorkerPool pool(1);
    pool.setThreadCount(3);
    EXPECT_EQ(pool.threadCount(), 3);
    // Each job waits for the other two: this ends only with three threads.
    std::atomic<int> arrived = 0;
    std::atomic<int> done = 0;
    for (int i = 0; i < 3; ++i) {
        // The jobs hold references to both counters, so waitUntilIdle() has to return before these
        // go out of scope.
        pool.submit([&] {
            ++arrived;
            while (arrived < 3)
                std::this_thread::yield();
            ++done;
        });
    }
    pool.waitUntilIdle();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(pool.pendingCount(), 0u);
}

} // namespace
} // namespace platform::testing
