// Components: activity, destruction, weak handles, and registration with
// the runtime.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/Sequence.h"
#include "platform/runtime/WeakRef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// Every test gets its own fixture, so its Runtime and event list start empty. Components declared
// in a test body are locals and are destroyed before the fixture's members, which keeps the
// runtime alive for as long as they exist.
class ComponentTest : public ::testing::Test {
protected:
    Runtime runtime;
    Events events;
};

// A component is active when it is not destroyed and its host, if it has one, is active.
// Destruction outweighs an active host, as the last row shows.
TEST_F(ComponentTest, ActivityFollowsHostAndDestruction)
{
    struct Case {
        const char* name;
        bool hasHost;
        bool hostActive;
        bool destroyed;
        bool expectActive;
    };
    // In the rows without a host, hostActive has no effect, because setHost is not called for
    // them.
    const Case cases[] = {
        {"no host counts as active", false, false, false, true},
        {"active host", true, true, false, true},
        {"inactive host", true, false, false, false},
        {"destroyed without host", false, false, true, false},
        {"destroyed on active host", true, true, true, false},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.active = c.hostActive;
        Probe probe;
        if (c.hasHost)
            probe.setHost(&host);
        if (c.destroyed)
            probe.destroy();
        EXPECT_EQ(probe.isActive(), c.expectActive) << c.name;
    }
}

TEST_F(ComponentTest, DestroyEndsSequencesThenRunsOnDestroyOnce)
{
    Probe probe;
    // Starts at -1 so that a callback that never ran cannot be mistaken for one that saw zero
    // sequences.
    int runningAtDestroyStep = -1;
    probe.onDestroyed = [&] {
        events.add("onDestroy");
        // Counted inside the callback, so a result of 0 shows that the sequences had ended before
        // onDestroy ran, not merely by the time destroy returned.
        runningAtDestroyStep = static_cast<int>(probe.runningSequenceCount());
    };
    probe.onUpdate = [&](double) { events.add("update"); };
    // This sequence never finishes by itself, so only destroy can bring the running count down to
    // 0.
    auto forever = []() -> Sequence {
        while (true)
            co_await nextFrame();
    };
    probe.startSequence(forever());

    probe.destroy();
    // The second call must do nothing, and the frame after it must not run the update step. The
    // list would otherwise hold a second "onDestroy" or an "update".
    probe.destroy();
    runtime.frame(0.25);

    EXPECT_THAT(events.all(), ElementsAre("onDestroy"));
    EXPECT_EQ(runningAtDestroyStep, 0);
    EXPECT_TRUE(probe.isDestroyed());
}

// Destroying from inside update must leave the runtime able to finish the frame it is in. The
// second frame adds nothing, so the list stays at one "update" followed by one "onDestroy".
TEST_F(ComponentTest, ComponentMayDestroyItselfInItsOwnStep)
{
    Probe probe;
    probe.onUpdate = [&](double) {
        events.add("update");
        probe.destroy();
    };
    probe.onDestroyed = [&] { events.add("onDestroy"); };
    runtime.frame(0.25);
    runtime.frame(0.25);
    EXPECT_THAT(events.all(), ElementsAre("update", "onDestroy"));
}

// A weak handle can lose its target in two ways: destroy ends the component while its memory stays
// allocated, and reset frees the object itself. Both must make the handle read as null.
TEST_F(ComponentTest, WeakRefGoesNullWhenDestroyedOrFreed)
{
    auto destroyedLater = std::make_unique<Probe>();
    auto freedLater = std::make_unique<Probe>();
    WeakRef<Probe> toDestroyed(*destroyedLater);
    WeakRef<Component> toFreed = weakRef(*freedLater);
    // Converted while the target is still alive. It follows the component on its own afterwards,
    // so it must go null together with the handle it was made from.
    WeakRef<Component> asBase = toDestroyed; // a handle to the base class
    WeakRef<Probe> empty;

    EXPECT_EQ(toDestroyed.get(), destroyedLater.get());
    EXPECT_EQ(asBase.get(), destroyedLater.get());
    EXPECT_TRUE(toFreed);
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);

    // The unique_ptr still owns this object after the call, so the null result below comes from
    // the destroyed state and not from freed memory.
    destroyedLater->destroy();
    freedLater.reset();

    EXPECT_EQ(toDestroyed.get(), nullptr);
    EXPECT_EQ(asBase.get(), nullptr);
    EXPECT_FALSE(toFreed);
    EXPECT_EQ(toFreed.get(), nullptr);
}

TEST_F(ComponentTest, CallbackHoldingAWeakRefSkipsAGoneComponent)
{
    // A completion posted from a client thread arrives after its target went.
    int shown = 0;
    auto cell = std::make_unique<Probe>();
    cell->operations["showPicture"] = [&] { ++shown; };
    WeakRef<Probe> target(*cell);
    // The handle is captured by value, so the posted work owns its copy. A raw pointer to the
    // component would dangle once the cell is freed before the frame runs.
    runtime.post([target] {
        if (Probe* alive = target.get())
            alive->runOperation("showPicture");
    });
    cell.reset();
    runtime.frame(0.25);
    EXPECT_EQ(shown, 0);
}

TEST_F(ComponentTest, HostDeactivatedStopsSequencesButStepsResumeLater)
{
    TestHost host;
    Probe probe;
    probe.setHost(&host);
    probe.onUpdate = [&](double) { events.add("update"); };
    // The event list is passed as a parameter because a coroutine keeps its parameters in its own
    // frame, while captures stay in the lambda object.
    auto forever = [](Events& events) -> Sequence {
        while (true) {
            co_await nextFrame();
            events.add("sequence");
        }
    };
    // This frame takes the component through its start step and first update. That update is
    // cleared below, so the list covers only the two frames that follow.
    runtime.frame(0.25); // started
    probe.startSequence(forever(events));
    events.clear();

    host.active = false;
    // The host's flag and this notification are separate steps here. The flag holds back the
    // update step, and the notification ends the sequences.
    probe.hostDeactivated();
    runtime.frame(0.25);
    // Setting the flag alone is enough for updates to resume. The sequence is not restarted, so
    // the last frame gives one "update" and no "sequence".
    host.active = true;
    runtime.frame(0.25);

    EXPECT_THAT(events.all(), ElementsAre("update"));
    EXPECT_EQ(probe.runningSequenceCount(), 0u);
}

TEST(ComponentWithoutRuntimeTest, StartingASequenceWithNoRuntimeLogsAndRunsNothing)
{
    // This test has no fixture because one would bring a Runtime with it. The check stops the test
    // early if an earlier one left a runtime behind.
    ASSERT_EQ(Runtime::current(), nullptr);
    DebugLogCapture log;
    int ran = 0;
    Probe orphan;
    auto body = [](int& ran) -> Sequence {
        ++ran;
        co_return;
    };
    // Calling body creates the coroutine without entering it, so ran stays 0 unless something
    // resumes the sequence.
    orphan.startSequence(body(ran));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(orphan.runtime(), nullptr);
    EXPECT_TRUE(log.contains("no runtime"));
}

TEST(RuntimeDeathTest, SecondRuntimeIsAUsageError)
{
    // The block runs in a child process, so the abort leaves this process without a live Runtime
    // for the tests that follow.
    EXPECT_DEATH(
        {
            Runtime first;
            Runtime second;
        },
        "a Runtime already exists");
}

// Construction makes the runtime current and the end of the scope clears it, which lets the next
// test create its own.
TEST(RuntimeCurrentTest, CurrentFollowsTheLiveRuntime)
{
    EXPECT_EQ(Runtime::current(), nullptr);
    {
        Runtime runtime;
        EXPECT_EQ(Runtime::current(), &runtime);
    }
    EXPECT_EQ(Runtime::current(), nullptr);
}

TEST(ComponentNameTest, DebugNameIsTheClassNameWithoutNamespaces)
{
    Runtime runtime;
    Probe probe;
    EXPECT_EQ(probe.debugName(), "Probe");
}

} // namespace
} // namespace platform::testing
