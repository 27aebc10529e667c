// Step sequences: when their steps run, how they end, nesting, waits that
// give values, and exceptions. The ending tests are meant to be run under
// ASan too: a sequence that resumed after its owner was freed would write
// into freed memory there.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/Sequence.h"
#include "platform/runtime/Signal.h"
#include "platform/runtime/Work.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// Declared ahead because the ordering and signal tests use it before its definition among the
// exception tests.
Sequence logEachFrame(Events& events, std::string label);

class SequenceTest : public ::testing::Test {
protected:
    // Work done off the main thread is then always seen in the next step 4.
    SequenceTest() { runtime.setWaitForWorkEachFrame(true); }

    // At the default 0.25 s a frame, two frames cover a wait of 0.5 s.
    void frames(int count, double deltaTime = 0.25)
    {
        for (int i = 0; i < count; ++i)
            runtime.frame(deltaTime);
    }

    Runtime runtime;
    Events events;
};

Sequence twoSteps(Events& events)
{
    events.add("first step");
    co_await nextFrame();
    events.add("second step");
}

TEST_F(SequenceTest, FirstStepRunsInsideStartSequence)
{
    Probe owner;
    // startSequence runs the body up to its first co_await before it returns, so the first event
    // is there without any frame.
    owner.startSequence(twoSteps(events));
    EXPECT_THAT(events.all(), ElementsAre("first step"));
    EXPECT_EQ(owner.runningSequenceCount(), 1u);

    frames(1);
    EXPECT_THAT(events.all(), ElementsAre("first step", "second step"));
    EXPECT_EQ(owner.runningSequenceCount(), 0u);
}

TEST_F(SequenceTest, CallingASequenceFunctionRunsNothingUntilStarted)
{
    auto token = std::make_shared<int>(0);
    {
        // The lambda is a temporary that is gone after this statement. That is fine because it
        // captures nothing: the token copy is a parameter, held in the coroutine's frame, where
        // use_count() can show how long that frame lives.
        Sequence unstarted = [](Events& events, std::shared_ptr<int>) -> Sequence {
            events.add("ran");
            co_return;
        }(events, token);
        EXPECT_TRUE(unstarted.isValid());
        EXPECT_EQ(token.use_count(), 2); // the frame holds the copy
    }
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(token.use_count(), 1); // dropped unstarted: frame freed
}

// --- How a waiting sequence ends ------------------------------------------------

enum class Ending { StopAll, Destroy, FreeOwner, HostDeactivated, HostInactiveUntold };
// Each value picks one co_await in Waiter::waitThenWrite; a new kind needs a branch there and a
// row in endingCases().
enum class WaitKindUnderTest { NextFrame, Seconds, Until, EndOfFrame, Nested, WorkDone, Signal };

// What the Signal case waits for; raised once the sequence has ended.
Signal endingSignal;

struct EndingCase {
    // Borrowed, not owned: it points into the static name list in endingCases(), which has to
    // outlive the tests.
    const char* name;
    Ending ending;
    WaitKindUnderTest wait;
};

// The owner writes into its own members after the wait, so resuming after
// it is freed would be caught by ASan, and resuming at all by the counter.
class Waiter : public Component {
public:
    // Both counters belong to the test and are held by reference, so they must outlive the
    // component; that lets the test read them after the owner is freed.
    Waiter(int& resumed, int& liveLocals) : m_resumed(resumed), m_liveLocals(liveLocals) {}

    Sequence waitThenWrite(WaitKindUnderTest wait)
    {
        // Lives in the coroutine's frame, so the count falls only when that frame is freed or the
        // body ends. While the nested case waits the count is 2, one for this frame and one for
        // innerWait's.
        LiveCounter local(m_liveLocals);
        switch (wait) {
        case WaitKindUnderTest::NextFrame:
            co_await nextFrame();
            break;
        case WaitKindUnderTest::Seconds:
            co_await seconds(0.5);
            break;
        case WaitKindUnderTest::Until: {
            // False now, true when tested in the next frame.
            auto startFrame = runtime()->clock().frameCount();
            co_await until([this, startFrame] { return runtime()->clock().frameCount() > startFrame; });
            break;
        }
        case WaitKindUnderTest::EndOfFrame:
            co_await endOfFrame();
            break;
        case WaitKindUnderTest::Nested:
            co_await innerWait();
            break;
        case WaitKindUnderTest::WorkDone:
            // The fixture makes each frame wait for worker results, so a sequence left running
            // here would resume in the next step 4 and not at a moment that depends on thread
            // timing.
            co_await runOnWorker([] { return 1; });
            break;
        case WaitKindUnderTest::Signal:
            co_await endingSignal;
            break;
        }
        ++m_steps;
        ++m_resumed;
    }

private:
    // Waits and then writes a member itself, so a nested frame that wrongly resumed would touch
    // the freed owner even if the outer one did not.
    Sequence innerWait()
    {
        LiveCounter local(m_liveLocals);
        co_await nextFrame();
        ++m_steps;
    }

    int m_steps = -1;
    int& m_resumed;
    int& m_liveLocals;
};

class SequenceEndingTest : public SequenceTest, public ::testing::WithParamInterface<EndingCase> {};

// Runs for each pair of ending and wait: start the sequence, end it in the given way, then give
// its wait every chance to complete and check that nothing resumed and no local is left alive.
TEST_P(SequenceEndingTest, EndedSequenceNeverResumesAndFreesItsFrame)
{
    const EndingCase& c = GetParam();
    int resumed = 0;
    int liveLocals = 0;
    TestHost host;
    // A fresh signal for each case. One already raised by an earlier case would not suspend at
    // all, and the sequence would run to its end inside startSequence.
    endingSignal = Signal();
    auto owner = std::make_unique<Waiter>(resumed, liveLocals);
    owner->setHost(&host);
    owner->startSequence(owner->waitThenWrite(c.wait));
    // Shows that the sequence really is suspended in its wait; without this, one that had already
    // finished would satisfy the last check too.
    ASSERT_GT(liveLocals, 0);

    switch (c.ending) {
    case Ending::StopAll:
        owner->stopAllSequences();
        break;
    case Ending::Destroy:
        owner->destroy();
        break;
    case Ending::FreeOwner:
        // The owner is null from here on, so the code after the switch works only with the host,
        // the signal and the runtime.
        owner.reset();
        break;
    case Ending::HostDeactivated:
        host.active = false;
        owner->hostDeactivated();
        break;
    // The host turns inactive but the component is never told. The sequence must still end, which
    // means the runtime has to find out by itself while running a frame.
    case Ending::HostInactiveUntold:
        host.active = false;
        break;
    }
    // The signal is raised only after this frame, by which time the untold case must have ended
    // its sequence as well. With the three frames that follow, 1 s has passed, well beyond the 0.5
    // s wait.
    frames(1);
    endingSignal.raise();
    frames(3);
    // Activating the host again must not revive a sequence that ended while it was inactive.
    host.active = true;
    frames(4);

    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(liveLocals, 0) << "the stopped sequence's locals must be freed";
    EXPECT_EQ(runtime.runningSequenceCount(), 0u);
}

std::vector<EndingCase> endingCases()
{
    struct NamedEnding {
        const char* name;
        Ending ending;
    };
    struct NamedWait {
        const char* name;
        WaitKindUnderTest wait;
    };
    const NamedEnding endings[] = {{"StopAll", Ending::StopAll},
                                   {"Destroy", Ending::Destroy},
                                   {"FreeOwner", Ending::FreeOwner},
                                   {"HostDeactivated", Ending::HostDeactivated},
                                   {"HostInactiveUntold", Ending::HostInactiveUntold}};
    const NamedWait waits[] = {{"NextFrame", WaitKindUnderTest::NextFrame},
                               {"Seconds", WaitKindUnderTest::Seconds},
                               {"Until", WaitKindUnderTest::Until},
                               {"EndOfFrame", WaitKindUnderTest::EndOfFrame},
                               {"Nested", WaitKindUnderTest::Nested},
                               {"WorkDone", WaitKindUnderTest::WorkDone},
                               {"Signal", WaitKindUnderTest::Signal}};
    // Static because the cases keep bare character pointers into these strings, which are read
    // long after this function has returned.
    static std::vector<std::string> names;
    std::vector<EndingCase> cases;
    // Five endings by seven waits give 35 cases, with names such as "StopAll_NextFrame" and
    // "Destroy_Signal".
    for (const auto& ending : endings) {
        for (const auto& wait : waits) {
            names.push_back(std::string(ending.name) + "_" + wait.name);
            cases.push_back({nullptr, ending.ending, wait.wait});
        }
    }
    // The pointers are taken in a second pass, once the list has stopped growing. A push_back may
    // move the strings, and a short string often stores its text inside the object, so an earlier
    // c_str() could be left dangling.
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}

// The generator turns each case's name into the test's suffix. GoogleTest requires unique names of
// letters, digits and underscores, so words are joined with an underscore and not a dash or a
// space.
INSTANTIATE_TEST_SUITE_P(Endings, SequenceEndingTest, ::testing::ValuesIn(endingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, UnstoppedWaiterDoesResume)
{
    // The counterpart of the ending table: the same waits, left alone, resume.
    for (auto wait : {WaitKindUnderTest::NextFrame, WaitKindUnderTest::Seconds, WaitKindUnderTest::Until,
                      WaitKindUnderTest::EndOfFrame, WaitKindUnderTest::Nested}) {
        int resumed = 0;
        int liveLocals = 0;
        // Declared after the counters it refers to, so it is destroyed before them on each pass of
        // the loop.
        Waiter owner(resumed, liveLocals);
        owner.startSequence(owner.waitThenWrite(wait));
        // Three frames of 0.25 s are enough for the longest of these waits: seconds(0.5) is
        // reached in the second frame.
        frames(3);
        EXPECT_EQ(resumed, 1) << "wait kind " << static_cast<int>(wait);
        EXPECT_EQ(liveLocals, 0);
    }
}

// Ends its own sequences from inside a running one. The coroutine is executing at that moment, so
// its frame cannot be freed until it next suspends or finishes.
class SelfStopper : public Component {
public:
    explicit SelfStopper(Events& events) : m_events(events) {}

    enum class How { StopAll, Destroy };

    Sequence stopsItself(How how)
    {
        m_events.add("before");
        if (how == How::StopAll)
            stopAllSequences();
        else
            destroy();
        // The current step still runs to its next wait...
        m_events.add("rest of the step");
        co_await nextFrame();
        // ...but it never resumes.
        m_events.add("after the wait");
    }

    // The nested sequence is created after the stop. Awaiting it must not run its first step, so
    // neither "inner started" nor "after nested" may appear.
    Sequence stopsThenAwaitsNested()
    {
        stopAllSequences();
        co_await inner();
        m_events.add("after nested");
    }

private:
    Sequence inner()
    {
        m_events.add("inner started");
        co_return;
    }

    Events& m_events;
};

TEST_F(SequenceTest, SequenceThatStopsItselfFinishesOnlyTheCurrentStep)
{
    for (auto how : {SelfStopper::How::StopAll, SelfStopper::How::Destroy}) {
        // A separate log for each way of stopping, so the second pass is not compared with events
        // from the first.
        Events local;
        SelfStopper owner(local);
        owner.startSequence(owner.stopsItself(how));
        frames(2);
        EXPECT_THAT(local.all(), ElementsAre("before", "rest of the step"));
        EXPECT_EQ(runtime.runningSequenceCount(), 0u);
    }
}

TEST_F(SequenceTest, StoppedSequenceDoesNotEnterANestedOne)
{
    SelfStopper owner(events);
    owner.startSequence(owner.stopsThenAwaitsNested());
    frames(2);
    // Being empty shows that the stop already counts at the co_await, not only at the next frame.
    EXPECT_TRUE(events.all().empty());
}

TEST_F(SequenceTest, StartingOnAnInactiveOrDestroyedOwnerRunsNothing)
{
    DebugLogCapture log;
    auto token = std::make_shared<int>(0);
    // The token copy in the coroutine's frame tells whether a refused sequence is freed: the count
    // is back to 1 only when both frames are gone.
    auto body = [](Events& events, std::shared_ptr<int>) -> Sequence {
        events.add("ran");
        co_return;
    };

    TestHost host;
    host.active = false;
    Probe inactive;
    inactive.setHost(&host);
    // Refused at the start, so not even the first step runs; the sequence is dropped and the
    // reason logged, not kept until the host becomes active.
    inactive.startSequence(body(events, token));

    Probe destroyed;
    destroyed.destroy();
    destroyed.startSequence(body(events, token));

    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_TRUE(log.contains("is not active"));
    EXPECT_TRUE(log.contains("is destroyed"));
}

TEST_F(SequenceTest, SequencesResumeInTheOrderTheyStarted)
{
    Probe a;
    Probe b;
    // `b` is started first though `a` was created first, so the expected "b", "a" can only come
    // from starting order and not from component order.
    b.startSequence(logEachFrame(events, "b"));
    a.startSequence(logEachFrame(events, "a"));
    events.clear();
    frames(2);
    EXPECT_THAT(events.all(), ElementsAre("b", "a", "b", "a"));
}

// The signal is taken by value. The copy shares its state with the caller's, which is why raising
// the caller's signal wakes the sequence.
Sequence waitForSignal(Events& events, Signal signal, std::string label)
{
    co_await signal;
    events.add(label);
}

TEST_F(SequenceTest, ASignalWakesItsSequenceInTheNextStepInStartingOrderAndWaitersCostNothing)
{
    Probe owner;
    std::vector<Signal> signals(200);
    for (std::size_t i = 0; i < signals.size(); ++i)
        owner.startSequence(waitForSignal(events, signals[i], "woken " + std::to_string(i)));
    Probe other;
    // Started after the 200 waiters, so in each row below a woken sequence has to come before
    // "each frame".
    other.startSequence(logEachFrame(events, "each frame"));
    frames(1);
    events.clear();

    // Two hundred waiting: the steps look at the one sequence that runs.
    std::uint64_t before = runtime.sequences().examinedCount();
    frames(5);
    // Five frames with one sequence to look at each time give 5. Looking at all 201 sequences in
    // each frame would give 1005.
    EXPECT_EQ(runtime.sequences().examinedCount() - before, 5u);
    EXPECT_EQ(events.all().size(), 5u);

    // Raised between frames, in a per-frame step, in the layout step: each
    // goes on in the next sequence step, before the one started later.
    events.clear();
    signals[7].raise();
    frames(1);
    EXPECT_THAT(events.all(), ElementsAre("woken 7", "each frame"));
    events.clear();
    // Updates run in step 3 and sequences in step 4, so the waiter goes on in the same frame.
    other.onUpdate = [&](double) { signals[5].raise(); };
    frames(1);
    other.onUpdate = nullptr;
    EXPECT_THAT(events.all(), ElementsAre("woken 5", "each frame"));
    events.clear();
    // Layout comes after the sequence step, so this raise takes effect one frame later: the first
    // frame logs only "each frame", the second "woken 3" and then "each frame".
    runtime.setLayoutPass([&] { signals[3].raise(); });
    frames(1);
    runtime.setLayoutPass({});
    frames(1);
    EXPECT_THAT(events.all(), ElementsAre("each frame", "woken 3", "each frame"));
    // Three of the 200 waiters have been woken and have finished, leaving 197 and the one that
    // logs each frame.
    EXPECT_EQ(runtime.runningSequenceCount(), 197u + 1);
    // Raised before it is awaited: no wait at all.
    Signal early;
    early.raise();
    events.clear();
    owner.startSequence(waitForSignal(events, early, "at once"));
    EXPECT_THAT(events.all(), ElementsAre("at once"));
}

// --- seconds() against the clock ----------------------------------------------------

struct SecondsCase {
    double frameTime;
    double wait;
    // Counts the frames run after the start, including the one that resumes the sequence.
    int framesUntilResumed;
};

class SecondsTest : public SequenceTest, public ::testing::WithParamInterface<SecondsCase> {};

Sequence waitSecondsThenMark(double wait, bool& done)
{
    co_await seconds(wait);
    done = true;
}

TEST_P(SecondsTest, ResumesInTheFirstFrameThatReachesTheTime)
{
    const SecondsCase& c = GetParam();
    Probe owner;
    bool done = false;
    owner.startSequence(waitSecondsThenMark(c.wait, done));
    int framesRun = 0;
    // The cap turns a wait that never ends into a failed comparison instead of a test that hangs.
    while (!done && framesRun < 1000) {
        runtime.frame(c.frameTime);
        ++framesRun;
    }
    EXPECT_EQ(framesRun, c.framesUntilResumed);
}

// With 0.25 s frames a wait of 0.3 s is not reached at 0.25 but is at 0.5, so it takes 2 frames. A
// wait of 0 still suspends and resumes in the next frame, hence 1.
INSTANTIATE_TEST_SUITE_P(FrameTimes, SecondsTest,
                         ::testing::Values(SecondsCase{0.25, 0.5, 2}, SecondsCase{0.25, 0.3, 2},
                                           // Sums of 0.1 are not exact in binary; the wait
                                           // must still end after exactly three frames.
                                           SecondsCase{0.1, 0.3, 3}, SecondsCase{0.1, 0.7, 7},
                                           SecondsCase{1.0 / 60.0, 0.5, 30}, SecondsCase{0.25, 0.0, 1},
                                           SecondsCase{0.25, 2.0, 8}));

// --- Nested sequences -------------------------------------------------------------------

Sequence innerSteps(Events& events, int& liveInner)
{
    LiveCounter local(liveInner);
    events.add("inner first");
    co_await nextFrame();
    events.add("inner second");
    co_await nextFrame();
    events.add("inner last");
}

Sequence outerSteps(Events& events, int& liveInner)
{
    events.add("outer first");
    // Runs the inner sequence's first step at once, inside the outer's current step. The outer
    // then stays suspended through both of the inner's waits.
    co_await innerSteps(events, liveInner);
    events.add("outer after inner");
    co_await nextFrame();
    events.add("outer last");
}

TEST_F(SequenceTest, OuterSequenceResumesWhenTheNestedOneEnds)
{
    int liveInner = 0;
    Probe owner;
    owner.startSequence(outerSteps(events, liveInner));
    EXPECT_THAT(events.all(), ElementsAre("outer first", "inner first"));

    events.clear();
    frames(1);
    EXPECT_THAT(events.all(), ElementsAre("inner second"));
    events.clear();
    frames(1);
    // The inner's end resumes the outer in the same step, so nesting costs no extra frame.
    EXPECT_THAT(events.all(), ElementsAre("inner last", "outer after inner"));
    EXPECT_EQ(liveInner, 0) << "the finished inner frame is freed";
    events.clear();
    frames(1);
    EXPECT_THAT(events.all(), ElementsAre("outer last"));
    EXPECT_EQ(owner.runningSequenceCount(), 0u);
}

TEST_F(SequenceTest, StoppingTheOuterSequenceFreesTheNestedOne)
{
    int liveInner = 0;
    Probe owner;
    owner.startSequence(outerSteps(events, liveInner));
    frames(1);
    // After one frame the inner sequence is suspended at its second wait, so the stop has to free
    // two frames, the outer and the one it awaits.
    ASSERT_EQ(liveInner, 1);

    owner.stopAllSequences();
    EXPECT_EQ(liveInner, 0);
    events.clear();
    frames(3);
    EXPECT_TRUE(events.all().empty());
}

// Calls itself down to depth 3, and only the deepest level waits for a frame. Both outer levels
// are suspended on the level below them.
Sequence threeLevels(Events& events, int depth)
{
    events.add("enter " + std::to_string(depth));
    if (depth < 3)
        co_await threeLevels(events, depth + 1);
    else
        co_await nextFrame();
    events.add("leave " + std::to_string(depth));
}

TEST_F(SequenceTest, NestingSeveralLevelsDeepUnwindsInOrder)
{
    Probe owner;
    owner.startSequence(threeLevels(events, 1));
    frames(1);
    // A single frame unwinds all three levels: "leave 3" ends the innermost, and each end resumes
    // its caller within the same step.
    EXPECT_THAT(events.all(), ElementsAre("enter 1", "enter 2", "enter 3", "leave 3", "leave 2", "leave 1"));
}

TEST_F(SequenceTest, NestedSequenceThatEndsAtOnceDoesNotSuspendTheOuter)
{
    auto immediate = [](Events& events) -> Sequence {
        events.add("inner");
        co_return;
    };
    // `inner` is taken by value so that the callable is kept in this coroutine's frame for as long
    // as the body may use it.
    auto outer = [](Events& events, auto inner) -> Sequence {
        co_await inner(events);
        events.add("outer goes on in the same step");
    };
    Probe owner;
    owner.startSequence(outer(events, immediate));
    // No frame has been run, so both events come from inside startSequence.
    EXPECT_THAT(events.all(), ElementsAre("inner", "outer goes on in the same step"));
}

// --- until and WaitFor ----------------------------------------------------------------------

Sequence waitUntilFlag(Events& events, const bool& flag)
{
    events.add("waiting");
    // The condition refers to the caller's flag, which must outlive the wait because it is read
    // again in later frames.
    co_await until([&flag] { return flag; });
    events.add("condition held");
}

TEST_F(SequenceTest, UntilResumesInTheFrameItsConditionHolds)
{
    bool flag = false;
    Probe owner;
    owner.onUpdate = [&](double) { events.add("update"); };
    owner.startSequence(waitUntilFlag(events, flag));
    frames(2);
    flag = true;
    frames(2);
    // The flag is set after two frames. In the third, update runs first (step 3) and the condition
    // is tested after it (step 4), so "condition held" follows the third "update".
    EXPECT_THAT(events.all(), ElementsAre("waiting", "update", "update", "update", "condition held", "update"));
}

// A named wait keeps a shared capture alive exactly once: the form the
// header recommends around the compiler's double destruction of captures.
Sequence waitOnSharedFlag(Events& events, std::shared_ptr<bool> flag)
{
    auto wait = until([flag] { return *flag; });
    co_await wait;
    events.add("shared condition held");
}

TEST_F(SequenceTest, NamedUntilWaitReleasesItsSharedCaptureOnce)
{
    auto flag = std::make_shared<bool>(false);
    Probe owner;
    owner.startSequence(waitOnSharedFlag(events, flag));
    frames(1);
    *flag = true;
    frames(2);
    EXPECT_THAT(events.all(), ElementsAre("shared condition held"));
    // Back to 1, the test's own pointer: the parameter and the capture have each let go exactly
    // once. Releasing twice would free the flag while the test still holds it.
    EXPECT_EQ(flag.use_count(), 1);
}

TEST_F(SequenceTest, UntilWithAConditionThatAlreadyHoldsDoesNotWait)
{
    bool flag = true;
    Probe owner;
    owner.startSequence(waitUntilFlag(events, flag));
    // The condition is tested at the co_await itself, so one that already holds lets the body run
    // on without any frame.
    EXPECT_THAT(events.all(), ElementsAre("waiting", "condition held"));
}

// A stand-in for a library's own awaitable, built the way Sequence.h shows.
struct FakeTransfer {
    bool finished = false;
    int result = 0;
};

WaitFor<int> awaitTransfer(std::shared_ptr<FakeTransfer> transfer)
{
    // The first function tells whether the wait is over and the second gives the value of the
    // co_await. Both hold the transfer by shared pointer, so it lives as long as the wait does.
    return WaitFor<int>([transfer] { return transfer->finished; }, [transfer] { return transfer->result; });
}

Sequence receive(std::shared_ptr<FakeTransfer> transfer, std::optional<int>& received)
{
    received = co_await awaitTransfer(transfer);
}

TEST_F(SequenceTest, WaitForGivesTheResultOnceReady)
{
    auto transfer = std::make_shared<FakeTransfer>();
    // Empty until the sequence assigns it, which tells "not yet resumed" apart from a result of 0.
    std::optional<int> received;
    Probe owner;
    owner.startSequence(receive(transfer, received));
    frames(2);
    EXPECT_FALSE(received);

    // A poller finishing the work in step 4 wakes the waiter in the same frame.
    PollerHandle poller = runtime.addPoller([&] {
        transfer->finished = true;
        transfer->result = 42;
    });
    frames(1);
    EXPECT_EQ(received, 42);
}

TEST_F(SequenceTest, WaitForOutlivedByItsWorkLeavesTheWorkAlone)
{
    // The sequence is stopped while waiting; the shared state it captured
    // stays valid for whoever finishes the work later.
    auto transfer = std::make_shared<FakeTransfer>();
    std::optional<int> received;
    {
        Probe owner;
        owner.startSequence(receive(transfer, received));
        // The suspended sequence holds copies of its own; the check asks only for more than one,
        // since the exact number depends on how the wait stores its functions.
        EXPECT_GT(transfer.use_count(), 1);
    }
    // The owner's destruction ended the sequence and released its copies, but the transfer itself
    // lives on through the test's pointer and can still be written to.
    EXPECT_EQ(transfer.use_count(), 1);
    transfer->finished = true;
    frames(1);
    EXPECT_FALSE(received);
}

// --- Exceptions -----------------------------------------------------------------------------

Sequence throwsAfterAFrame(Events& events)
{
    events.add("before");
    co_await nextFrame();
    throw std::runtime_error("recipe parse failed");
}

Sequence logEachFrame(Events& events, std::string label)
{
    while (true) {
        co_await nextFrame();
        events.add(label);
    }
}

TEST_F(SequenceTest, ExceptionEndsOnlyItsSequenceAndIsLogged)
{
    DebugLogCapture log;
    Probe owner;
    owner.startSequence(throwsAfterAFrame(events));
    // Started after the faulty sequence, so it resumes later in the same step. Its first "other
    // sequence" shows that the exception did not cut that step short.
    owner.startSequence(logEachFrame(events, "other sequence"));
    frames(2);

    EXPECT_THAT(events.all(), ElementsAre("before", "other sequence", "other sequence"));
    EXPECT_EQ(owner.runningSequenceCount(), 1u);
    EXPECT_TRUE(log.contains("recipe parse failed"));
}

Sequence catchesNested(Events& events)
{
    try {
        // The exception is thrown again here, in the awaiting sequence, so an ordinary try block
        // around the co_await can catch it.
        co_await throwsAfterAFrame(events);
    } catch (const std::runtime_error& error) {
        events.add(std::string("caught: ") + error.what());
    }
    // Placed after the handler because C++ does not allow co_await inside a catch block. It also
    // shows that the outer sequence can still wait normally after the catch.
    co_await nextFrame();
    events.add("outer goes on");
}

TEST_F(SequenceTest, NestedExceptionReachesTheOuterSequenceFirst)
{
    DebugLogCapture log;
    Probe owner;
    owner.startSequence(catchesNested(events));
    frames(3);
    EXPECT_THAT(events.all(), ElementsAre("before", "caught: recipe parse failed", "outer goes on"));
    // An exception that the outer sequence catches counts as handled; one is logged only when it
    // leaves the outermost sequence.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SequenceTest, ConditionThatThrowsEndsItsSequence)
{
    DebugLogCapture log;
    Probe owner;
    auto body = [](Events& events) -> Sequence {
        int tests = 0;
        co_await until([&tests] {
            // The first test happens at the co_await and returns false, so the sequence suspends.
            // The second, in the next frame, throws from the runtime's step and not from the body,
            // yet must still end this sequence alone.
            if (++tests > 1)
                throw std::runtime_error("bad condition");
            return false;
        });
        events.add("resumed");
    };
    owner.startSequence(body(events));
    frames(3);
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(owner.runningSequenceCount(), 0u);
    EXPECT_TRUE(log.contains("bad condition"));
}

// --- The runtime going away ----------------------------------------------------------------

TEST(SequenceRuntimeTest, RuntimeGoingAwayFreesWaitingSequences)
{
    auto token = std::make_shared<int>(0);
    // The unnamed parameter keeps a token copy in the coroutine's frame, so a count of 2 means the
    // frame exists and 1 means it has been freed.
    auto body = [](std::shared_ptr<int>) -> Sequence {
        while (true)
            co_await nextFrame();
    };
    auto runtime = std::make_unique<Runtime>();
    // Created after the runtime, which it joins without being handed it, and left alive when the
    // runtime goes.
    Probe owner;
    owner.startSequence(body(token));
    runtime->frame(0.25);
    EXPECT_EQ(token.use_count(), 2);

    runtime.reset();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(owner.runningSequenceCount(), 0u);
    // The runtime clears the component's pointer to it on the way out; the calls below depend on
    // that null to know there is nothing to reach.
    EXPECT_EQ(owner.runtime(), nullptr);
    // The component outlives the runtime and must not reach back into it.
    DebugLogCapture log;
    owner.stopAllSequences();
    owner.invoke("anything", 0.0);
}

} // namespace
} // namespace platform::testing
