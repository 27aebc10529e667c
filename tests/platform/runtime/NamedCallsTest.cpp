// Calls scheduled by name, and the operation tables that resolve them.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/OperationTable.h"
#include "platform/runtime/Sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A manager-like class whose operations run by name through one table.
class Manager : public Component {
public:
    explicit Manager(Events& events) : m_events(events) {}

    // Operations reach the outside through the shared Events log, so a test can tell from the log
    // alone which of them ran, in which order and in which frame.
    void home() { m_events.add("home"); }
    void back() { m_events.add("back"); }
    Sequence slowly()
    {
        m_events.add("slowly: first step");
        co_await nextFrame();
        m_events.add("slowly: next frame");
    }

    // Passes the table's result back unchanged: false means that no entry has this name, and then
    // nothing has run.
    bool runOperation(std::string_view name) override { return table().run(*this, name); }

    static const OperationTable<Manager>& table()
    {
        // Built on the first call and shared by all managers, because the entries are member
        // pointers and the object comes in as an argument of run(). Plain void operations and ones
        // that return a Sequence sit side by side in the same table.
        static const OperationTable<Manager> operations{
            {"home", &Manager::home},
            {"back", &Manager::back},
            {"slowly", &Manager::slowly},
        };
        return operations;
    }

private:
    Events& m_events;
};

class NamedCallsTest : public ::testing::Test {
protected:
    void frame(double deltaTime = 0.25)
    {
        // The new row must come before the frame runs, so that the frame's events land in it. Row
        // 0 therefore holds whatever happened before the first frame.
        events.nextRow();
        runtime.frame(deltaTime);
    }

    Runtime runtime;
    Events events;
    DebugLogCapture log;
};

TEST_F(NamedCallsTest, DelayZeroRunsAtTheNextProcessingNotInsideInvoke)
{
    Manager manager(events);
    manager.invoke("home", 0.0);
    EXPECT_TRUE(events.all().empty()) << "invoke must return before the operation runs";
    EXPECT_TRUE(manager.isInvoking("home"));

    frame();
    EXPECT_THAT(events.all(), ElementsAre("home"));
    EXPECT_FALSE(manager.isInvoking("home"));
    frame();
    EXPECT_THAT(events.all(), ElementsAre("home")) << "a named call runs once";
}

TEST_F(NamedCallsTest, CallScheduledWhileNamedCallsRunWaitsForTheNextFrame)
{
    Probe probe;
    probe.operations["first"] = [&] {
        events.add("first");
        // The delay is zero, so this call is due at once, yet it must not join the batch being
        // run. Otherwise an operation that schedules itself again with zero delay would keep a
        // single frame busy forever.
        probe.invoke("second", 0.0);
    };
    probe.operations["second"] = [&] { events.add("second"); };
    probe.invoke("first", 0.0);

    frame();
    frame();
    // Row 0 is empty because neither invoke runs anything itself. Each of the two frames then runs
    // one call.
    EXPECT_EQ(events.rows(), (std::vector<std::vector<std::string>>{{}, {"first"}, {"second"}}));
}

TEST_F(NamedCallsTest, DueCallsRunInOrderOfDueTimeThenOfScheduling)
{
    Probe probe;
    // The name is captured by value because the loop variable changes each round; a reference to
    // it would dangle by the time the calls run.
    for (const char* name : {"a", "b", "c", "d"})
        probe.operations[name] = [this, name] { events.add(name); };
    // Scheduled as c, a, d, b. Sorting by due time puts a and b (0.25) before c and d (0.5), and
    // within each pair the one scheduled first stays first, which gives a, b, c, d.
    probe.invoke("c", 0.5);
    probe.invoke("a", 0.25);
    probe.invoke("d", 0.5);
    probe.invoke("b", 0.25);

    frame(1.0); // everything is due in one frame
    EXPECT_THAT(events.all(), ElementsAre("a", "b", "c", "d"));
}

TEST_F(NamedCallsTest, DelayedCallRunsInTheFrameItFallsDue)
{
    Manager manager(events);
    // 0.6 is not a multiple of the 0.25 frame time, so the call waits past 0.5 and runs in the
    // third frame, the first whose time (0.75) has reached it.
    manager.invoke("back", 0.6);
    frame(); // 0.25
    frame(); // 0.5
    EXPECT_THAT(events.all(), IsEmpty());
    frame(); // 0.75
    EXPECT_EQ(events.rows().back(), std::vector<std::string>{"back"});
}

TEST_F(NamedCallsTest, UnknownNameRunsNothingAndLogs)
{
    Manager manager(events);
    // Scheduling takes a name that the table lacks; the lookup fails when the call falls due, and
    // that is when the message is logged.
    manager.invoke("hmoe", 0.0);
    frame();
    EXPECT_THAT(events.all(), IsEmpty());
    EXPECT_TRUE(log.contains("\"hmoe\""));
    EXPECT_TRUE(log.contains("Manager has no operation of that name"));
}

TEST_F(NamedCallsTest, TargetGoneBeforeTheCallIsDueRunsNothingAndLogs)
{
    // Covers both ways a target can go: destroy() leaves the object in memory, while reset() frees
    // it, so the pending call cannot rely on the pointer still being valid.
    for (bool freeIt : {false, true}) {
        // Without this, messages from the first round would satisfy the log checks of the second.
        log.clear();
        int ran = 0;
        auto probe = std::make_unique<Probe>();
        probe->operations["home"] = [&] { ++ran; };
        probe->invoke("home", 0.25);
        if (freeIt)
            probe.reset();
        else
            probe->destroy();
        frame();
        EXPECT_EQ(ran, 0) << (freeIt ? "freed" : "destroyed");
        EXPECT_TRUE(log.contains("\"home\" not run")) << (freeIt ? "freed" : "destroyed");
        EXPECT_TRUE(log.contains("was destroyed"));
    }
}

TEST_F(NamedCallsTest, CancelRemovesPendingCallsOfOneTargetOnly)
{
    Probe mine;
    Probe other;
    mine.operations["home"] = [&] { events.add("mine home"); };
    mine.operations["back"] = [&] { events.add("mine back"); };
    other.operations["home"] = [&] { events.add("other home"); };

    mine.invoke("home", 0.0);
    mine.invoke("back", 0.0);
    other.invoke("home", 0.0);
    // Cancelling by name must match both target and name: "back" on the same probe and "home" on
    // the other one stay scheduled.
    mine.cancelInvoke("home");
    frame();
    EXPECT_THAT(events.all(), ElementsAre("mine back", "other home"));

    events.clear();
    mine.invoke("home", 0.0);
    mine.invoke("back", 0.0);
    // Without a name, both pending calls of this target are dropped.
    mine.cancelInvoke();
    frame();
    EXPECT_THAT(events.all(), IsEmpty());
    EXPECT_EQ(runtime.pendingInvokeCount(), 0u);
}

TEST_F(NamedCallsTest, CallCancelledByAnEarlierCallOfTheSameBatchDoesNotRun)
{
    Probe probe;
    probe.operations["first"] = [&] {
        events.add("first");
        // Both calls are due in the same frame, so the second may already have been picked to run
        // when this cancels it. It has to be checked again when its turn comes.
        probe.cancelInvoke("second");
    };
    probe.operations["second"] = [&] { events.add("second"); };
    probe.invoke("first", 0.0);
    probe.invoke("second", 0.0);
    frame();
    EXPECT_THAT(events.all(), ElementsAre("first"));
}

TEST_F(NamedCallsTest, InvokeThroughTheRuntimeMatchesTheComponentForm)
{
    Manager manager(events);
    runtime.invoke(manager, "home", 0.0);
    EXPECT_TRUE(runtime.isInvoking(manager, "home"));
    runtime.cancelInvoke(manager, "home");
    runtime.invoke(manager, "back", 0.0);
    frame();
    EXPECT_THAT(events.all(), ElementsAre("back"));
}

TEST_F(NamedCallsTest, SteppedOperationStartsAsASequenceOnTheTarget)
{
    Manager manager(events);
    manager.invoke("slowly", 0.0);
    frame();
    // The named call runs the first step in the frame it is due. The wait inside then carries over
    // to the following frame, so the sequence still counts as running here.
    EXPECT_EQ(events.rows().back(), std::vector<std::string>{"slowly: first step"});
    EXPECT_EQ(manager.runningSequenceCount(), 1u);
    frame();
    EXPECT_EQ(events.rows().back(), std::vector<std::string>{"slowly: next frame"});
}

// Frees itself from inside its own operation, as a closing panel might.
class SelfCloser : public Component {
public:
    explicit SelfCloser(std::unique_ptr<SelfCloser>& holder) : m_holder(holder) {}
    bool runOperation(std::string_view) override
    {
        m_holder.reset(); // deletes this; nothing of it is touched after
        return true;
    }

private:
    std::unique_ptr<SelfCloser>& m_holder;
};

TEST_F(NamedCallsTest, OperationThatFreesItsTargetIsSafe)
{
    std::unique_ptr<SelfCloser> closer;
    // The constructor stores a reference to the variable closer, which is still empty at that
    // moment. The assignment then makes it the owner, so resetting m_holder later deletes the
    // object itself.
    closer = std::make_unique<SelfCloser>(closer);
    closer->invoke("close", 0.0);
    closer->invoke("close", 0.0); // the second finds its target gone
    frame();
    EXPECT_EQ(closer, nullptr);
    // One line for two calls: the first runs and logs nothing, the second reports that its target
    // is gone.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("\"close\" not run: its SelfCloser was destroyed"));
}

TEST(OperationTableTest, LooksUpExactNamesOnly)
{
    Runtime runtime;
    Events events;
    Manager manager(events);
    const auto& table = Manager::table();

    EXPECT_TRUE(table.run(manager, "home"));
    // Lookup compares the whole name, with no case folding or trimming, and a miss returns false
    // without logging an event.
    EXPECT_FALSE(table.run(manager, "Home"));
    EXPECT_FALSE(table.run(manager, "home "));
    EXPECT_FALSE(table.run(manager, ""));
    EXPECT_THAT(events.all(), ElementsAre("home"));
    EXPECT_THAT(table.names(), UnorderedElementsAre("home", "back", "slowly"));
    EXPECT_TRUE(table.contains("slowly"));
}

// A separate function because macro arguments are split at commas that stand inside braces but not
// inside parentheses, so this initializer could not be written directly in EXPECT_DEATH.
void listHomeTwice()
{
    OperationTable<Manager> table{{"home", &Manager::home}, {"home", &Manager::back}};
}

TEST(OperationTableDeathTest, ListingANameTwiceIsAUsageError)
{
    EXPECT_DEATH(listHomeTwice(), "listed twice");
}

} // namespace
} // namespace platform::testing
