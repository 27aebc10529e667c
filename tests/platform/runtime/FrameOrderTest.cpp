// The order of the steps inside one frame, and how waits of different kinds
// interleave over several frames of a fixed frame time.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/PollerHandle.h"
#include "platform/runtime/Sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

class FrameOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime.setLayoutPass([this] { events.add("layout"); });
        runtime.setRenderPass([this] { events.add("render"); });
    }

    void frame(double deltaTime = 0.25)
    {
        events.nextRow();
        runtime.frame(deltaTime);
    }

    Runtime runtime;
    Events events;
};

// A component whose start step begins a sequence with three kinds of wait
// and schedules a named call half a second ahead.
class Interleaved : public Component {
public:
    explicit Interleaved(Events& events) : m_events(events) {}

    void start() override
    {
        m_events.add("start");
        startSequence(steps());
        invoke("named", 0.5);
    }
    void update(double) override { m_events.add("update"); }
    bool runOperation(std::string_view name) override
    {
        if (name != "named")
            return false;
        m_events.add("named");
        return true;
    }

private:
    Sequence steps()
    {
        m_events.add("sequence: first step");
        co_await nextFrame();
        m_events.add("sequence: after one frame");
        co_await seconds(0.5);
        m_events.add("sequence: after 0.5 s");
        co_await endOfFrame();
        m_events.add("sequence: end of frame");
    }

    Events& m_events;
};

TEST_F(FrameOrderTest, WaitsAndNamedCallInterleaveFrameByFrame)
{
    Interleaved component(events);
    events.clear(); // row 0: before the first frame

    for (int i = 0; i < 5; ++i)
        frame();

    Rows expected = {
        {},
        // t = 0.25: the start step runs the sequence's first step at once;
        // the named call is due at 0.75, the one-frame wait next frame.
        {"start", "sequence: first step", "update", "layout", "render"},
        // t = 0.5: the one-frame wait ends after the per-frame steps; the
        // half-second wait is due at 1.0.
        {"update", "sequence: after one frame", "layout", "render"},
        // t = 0.75: the named call is due.
        {"update", "named", "layout", "render"},
        // t = 1.0: the half-second wait ends in the sequence step, then the
        // end-of-frame wait ends after rendering in the same frame.
        {"update", "sequence: after 0.5 s", "layout", "render", "sequence: end of frame"},
        // t = 1.25: the sequence has ended; only the steps remain.
        {"update", "layout", "render"},
    };
    EXPECT_EQ(events.rows(), expected);
    EXPECT_EQ(runtime.runningSequenceCount(), 0u);
    EXPECT_DOUBLE_EQ(runtime.clock().time(), 1.25);
    EXPECT_EQ(runtime.clock().frameCount(), 5);
}

Sequence logAfterFrame(Events& events, std::string label)
{
    co_await nextFrame();
    events.add(label);
}

Sequence logAtEndOfFrame(Events& events, std::string label)
{
    co_await endOfFrame();
    events.add(label);
}

TEST_F(FrameOrderTest, OneFrameRunsItsNineStepsInOrder)
{
    Probe running;
    running.onUpdate = [&](double) { events.add("3 update of a running component"); };
    running.onFocus = [&](bool) { events.add("1 focus"); };
    running.operations["named"] = [&] { events.add("5 named call"); };
    frame(); // `running` starts here

    PollerHandle poller = runtime.addPoller([&] { events.add("4 poller"); });
    PollerHandle frameEnd = runtime.addFrameEndPoller([&] { events.add("9 frame-end poller"); });
    running.startSequence(logAfterFrame(events, "4 sequence after one frame"));
    running.startSequence(logAtEndOfFrame(events, "8 end of frame"));
    running.invoke("named", 0.0);
    runtime.setInputHandler([&](const InputEvent&) { events.add("1 input"); });
    runtime.queueInput(InputEvent::pointerDown(10, 20));
    runtime.queueFocusChange(false);
    runtime.post([&] { events.add("1 posted work"); });
    Probe fresh;
    fresh.onStart = [&] { events.add("2 start of a new component"); };
    fresh.onUpdate = [&](double) { events.add("3 update of the new component"); };

    events.clear();
    frame();

    EXPECT_THAT(events.rows().back(),
                ElementsAre("1 input", "1 focus", "1 posted work", "2 start of a new component",
                            "3 update of a running component", "3 update of the new component", "4 poller",
                            "4 sequence after one frame", "5 named call", "layout", "render", "8 end of frame",
                            "9 frame-end poller"));
}

Sequence endOfFrameThenNextFrame(Events& events)
{
    while (true) {
        co_await endOfFrame();
        events.add("end of frame");
        co_await nextFrame();
        events.add("next frame");
        co_await endOfFrame();
        events.add("end of frame again");
    }
}

TEST_F(FrameOrderTest, WaitBegunAtTheEndOfAFrameBelongsToTheNextFrame)
{
    // Awaiting the end of the frame from inside step 8 must not resume in the
    // same step 8 (that would spin forever); awaiting the next frame from
    // step 8 resumes in the very next frame.
    Probe owner;
    owner.startSequence(endOfFrameThenNextFrame(events));
    frame();
    frame();
    frame();
    Rows expected = {{},
                     {"layout", "render", "end of frame"},
                     {"next frame", "layout", "render", "end of frame again"},
                     {"layout", "render", "end of frame"}};
    EXPECT_EQ(events.rows(), expected);
}

TEST_F(FrameOrderTest, ComponentMadeDuringAFrameStartsInTheNext)
{
    std::vector<std::unique_ptr<Probe>> made;
    Probe maker;
    auto makeOne = [&](std::string name) {
        auto probe = std::make_unique<Probe>();
        probe->onStart = [&events = events, name] { events.add(name + " start"); };
        probe->onUpdate = [&events = events, name](double) { events.add(name + " update"); };
        made.push_back(std::move(probe));
    };
    maker.onStart = [&] { makeOne("made in a start step"); };
    maker.onUpdate = [&](double) {
        if (made.size() == 1)
            makeOne("made in a per-frame step");
    };

    frame();
    EXPECT_THAT(events.rows().back(), ElementsAre("layout", "render"));

    frame();
    EXPECT_THAT(events.rows().back(), ElementsAre("made in a start step start", "made in a per-frame step start",
                                                  "made in a start step update", "made in a per-frame step update",
                                                  "layout", "render"));
}

TEST_F(FrameOrderTest, InactiveHostHoldsBackStartAndUpdateUntilActive)
{
    TestHost host;
    host.active = false;
    Probe probe;
    probe.setHost(&host);
    probe.onStart = [&] { events.add("start"); };
    probe.onUpdate = [&](double) { events.add("update"); };

    frame();
    frame();
    EXPECT_FALSE(probe.hasStarted());

    host.active = true;
    probe.hostActivated();
    frame();
    host.active = false;
    probe.hostDeactivated();
    frame();
    host.active = true;
    probe.hostActivated();
    frame();

    Rows expected = {{}, {"layout", "render"}, {"layout", "render"}, {"start", "update", "layout", "render"},
                     {"layout", "render"}, {"update", "layout", "render"}};
    EXPECT_EQ(events.rows(), expected);
}

TEST_F(FrameOrderTest, PerFrameStepsKeepCreationOrderWhateverOrderTheyStarted)
{
    TestHost host;
    host.active = false;
    Probe first;
    first.setHost(&host);
    Probe second;
    for (auto [probe, name] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
        probe->onStart = [&events = events, name = std::string(name)] { events.add(name + " start"); };
        probe->onUpdate = [&events = events, name = std::string(name)](double) { events.add(name + " update"); };
    }
    frame();
    host.active = true;
    first.hostActivated();
    frame();

    Rows expected = {{}, {"second start", "second update", "layout", "render"},
                     {"first start", "first update", "second update", "layout", "render"}};
    EXPECT_EQ(events.rows(), expected);
}

TEST_F(FrameOrderTest, DestroyingComponentsDuringTheWalkSkipsThemSafely)
{
    // The first component frees the one after it and destroys the third in
    // its per-frame step; neither may take a step afterwards.
    Probe first;
    auto second = std::make_unique<Probe>();
    auto third = std::make_unique<Probe>();
    first.onUpdate = [&](double) {
        events.add("first update");
        second.reset();
        third->destroy();
    };
    second->onUpdate = [&](double) { events.add("second update"); };
    third->onUpdate = [&](double) { events.add("third update"); };
    third->onDestroyed = [&] { events.add("third destroyed"); };

    frame();
    frame();

    Rows expected = {{}, {"first update", "third destroyed", "layout", "render"}, {"first update", "layout", "render"}};
    EXPECT_EQ(events.rows(), expected);
    EXPECT_EQ(runtime.componentCount(), 1u);
}

TEST_F(FrameOrderTest, RenderStepIsSkippedWithoutARenderer)
{
    runtime.setRenderPass(nullptr);
    EXPECT_FALSE(runtime.hasRenderPass());
    frame();
    EXPECT_THAT(events.rows().back(), ElementsAre("layout"));
}

TEST_F(FrameOrderTest, ExceptionInAStepIsLoggedAndTheFrameGoesOn)
{
    DebugLogCapture log;
    Probe faulty;
    faulty.onUpdate = [](double) { throw std::runtime_error("broken widget"); };
    Probe healthy;
    healthy.onUpdate = [&](double) { events.add("healthy update"); };

    frame();

    EXPECT_THAT(events.rows().back(), ElementsAre("healthy update", "layout", "render"));
    EXPECT_TRUE(log.contains("broken widget"));
}

} // namespace
} // namespace platform::testing
