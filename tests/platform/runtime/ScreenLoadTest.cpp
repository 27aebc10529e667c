// Loading a screen by build index happens at a safe point, never in the
// middle of a step that walks the components.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/Sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// A minimal stand-in for the scene: a screen is a list of components; a
// survivor is kept across loads.
class FakeScene {
public:
    explicit FakeScene(Runtime& runtime, Events& events) : m_events(events)
    {
        // The loader keeps `this`, so the scene must stay at one address and no frame may run a
        // load once the scene is gone.
        runtime.setScreenLoader([this](int index) { load(index); });
    }

    void load(int index)
    {
        m_events.add("unload");
        // Components are destroyed while still owned, then freed by the clear. That puts each
        // destroy step in the log between "unload" and "build".
        for (auto& component : m_screen)
            component->destroy();
        m_screen.clear();
        m_events.add("build " + std::to_string(index));
        auto made = std::make_unique<Probe>();
        // The index is captured by value, so a component's messages go on naming the screen it was
        // made for after a later load.
        made->onStart = [this, index] { m_events.add("start of screen " + std::to_string(index)); };
        made->onDestroyed = [this, index] { m_events.add("destroy step of screen " + std::to_string(index)); };
        m_screen.push_back(std::move(made));
    }

    // Needs a load to have happened, since front() on an empty list is undefined. The reference
    // dies with the next load, which frees the component.
    Probe& first() { return *m_screen.front(); }

private:
    Events& m_events;
    std::vector<std::unique_ptr<Probe>> m_screen;
};

class ScreenLoadTest : public ::testing::Test {
protected:
    void frame()
    {
        events.nextRow();
        runtime.frame(0.25);
    }

    Runtime runtime;
    Events events;
    // Declared last because its constructor uses the two members above; it is also destroyed
    // before them.
    FakeScene scene{runtime, events};
};

TEST_F(ScreenLoadTest, LoadAskedForBetweenFramesHappensBeforeStepOne)
{
    EXPECT_EQ(runtime.currentScreen(), -1);
    runtime.loadScreen(0);
    EXPECT_TRUE(runtime.isScreenLoadPending());
    EXPECT_TRUE(events.all().empty()) << "loadScreen only asks";

    frame();
    // The load comes before the steps, so the new component already takes its start step in this
    // same frame.
    EXPECT_THAT(events.rows().back(), ElementsAre("unload", "build 0", "start of screen 0"));
    EXPECT_EQ(runtime.currentScreen(), 0);
    EXPECT_FALSE(runtime.isScreenLoadPending());
}

TEST_F(ScreenLoadTest, LoadAskedForInAStepHappensAfterTheFrame)
{
    runtime.loadScreen(0);
    frame();

    // The log is passed as a parameter, not captured: a coroutine lambda's captures live in the
    // lambda object, while its parameters are kept in the coroutine's own frame.
    auto waiting = [](Events& events) -> Sequence {
        co_await nextFrame();
        events.add("old screen's sequence resumed");
    };
    Probe& old = scene.first();
    old.startSequence(waiting(events));
    // The request must not free `old` while its update is running. "update goes on" and the
    // resumed sequence show the old screen finishing the whole frame first.
    old.onUpdate = [&](double) {
        events.add("update asks for screen 1");
        runtime.loadScreen(1);
        events.add("update goes on");
    };
    runtime.setLayoutPass([&] { events.add("layout"); });

    frame();
    frame();
    // Row 0 is empty and row 1 is the frame that loaded screen 0, so row 2 is the frame in which
    // the update asked for screen 1.
    EXPECT_EQ(events.rows()[2], (std::vector<std::string>{"update asks for screen 1", "update goes on",
                                                          "old screen's sequence resumed", "layout", "unload",
                                                          "destroy step of screen 0", "build 1"}));
    EXPECT_THAT(events.rows()[3], ElementsAre("start of screen 1", "layout"));
    EXPECT_EQ(runtime.currentScreen(), 1);
}

TEST_F(ScreenLoadTest, FrameEndPollersRunAfterALoadAskedForInTheFrame)
{
    // So what the new screen's components sent while being made goes on
    // the wire in the same frame.
    PollerHandle frameEnd = runtime.addFrameEndPoller([&] { events.add("frame-end poller"); });
    runtime.loadScreen(0);
    frame();
    // Only screen 0's component gets this update. Screen 1's component has none, so no further
    // load is asked for.
    scene.first().onUpdate = [&](double) { runtime.loadScreen(1); };
    frame();
    // No "start of screen 1" here: a component built after the steps of a frame starts in the next
    // one.
    EXPECT_THAT(events.rows()[2], ElementsAre("unload", "destroy step of screen 0", "build 1", "frame-end poller"));
}

TEST_F(ScreenLoadTest, LoadingEndsTheOldScreensSequences)
{
    runtime.loadScreen(0);
    frame();
    int liveLocals = 0;
    // The counter is a local of the coroutine, so `live` is 1 from the first step until the
    // coroutine's frame is freed. The endless loop means only an outside stop can bring it back to
    // 0.
    auto waiting = [](int& live) -> Sequence {
        LiveCounter local(live);
        while (true)
            co_await nextFrame();
    };
    scene.first().startSequence(waiting(liveLocals));
    ASSERT_EQ(liveLocals, 1);

    runtime.loadScreen(1);
    frame();
    EXPECT_EQ(liveLocals, 0);
    EXPECT_EQ(runtime.runningSequenceCount(), 0u);
}

TEST_F(ScreenLoadTest, LaterRequestBeforeTheLoadReplacesTheEarlier)
{
    runtime.loadScreen(0);
    runtime.loadScreen(1);
    // The load happens once, for the last index asked for: there is no "build 0" in the row.
    frame();
    EXPECT_THAT(events.rows().back(), ElementsAre("unload", "build 1", "start of screen 1"));
}

TEST(ScreenLoadWithoutLoaderTest, MissingLoaderIsLoggedAndTheIndexRecorded)
{
    Runtime runtime;
    DebugLogCapture log;
    runtime.loadScreen(1);
    runtime.frame(0.25);
    EXPECT_EQ(runtime.currentScreen(), 1);
    EXPECT_TRUE(log.contains("no screen loader"));

    // A negative index is refused at the call: nothing becomes pending and the message is logged
    // without running a frame.
    runtime.loadScreen(-2);
    EXPECT_FALSE(runtime.isScreenLoadPending());
    EXPECT_TRUE(log.contains("does not exist"));
}

} // namespace
} // namespace platform::testing
