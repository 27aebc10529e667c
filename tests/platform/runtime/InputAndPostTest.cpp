// Step 1 of the frame: queued input, key state, focus changes and work
// posted from other threads.

#include "RuntimeTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Input, focus changes and posted work are only queued by the calls in these tests. Nothing is
// delivered until runtime.frame runs, so each check depends on how many frames came before it.
class InputAndPostTest : public ::testing::Test {
protected:
    Runtime runtime;
    Events events;
};

TEST_F(InputAndPostTest, InputReachesTheHandlerInArrivalOrderInTheNextFrame)
{
    std::vector<InputEvent> seen;
    runtime.setInputHandler([&](const InputEvent& event) { seen.push_back(event); });
    runtime.queueInput(InputEvent::pointerDown(10, 700));
    // The last two arguments are the movement since the previous position: from (10, 700) to (12,
    // 650) is 2 and -50.
    runtime.queueInput(InputEvent::pointerDrag(12, 650, 2, -50));
    runtime.queueInput(InputEvent::pointerUp(12, 650));
    runtime.queueInput(InputEvent::wheel(12, 650, 0, -3));
    runtime.queueInput(InputEvent::typed("brisket"));
    EXPECT_THAT(seen, IsEmpty()) << "input waits for the frame";

    runtime.frame(0.25);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].type, InputType::PointerDown);
    EXPECT_EQ(seen[1].type, InputType::PointerDrag);
    EXPECT_DOUBLE_EQ(seen[1].dy, -50);
    EXPECT_EQ(seen[2].type, InputType::PointerUp);
    EXPECT_EQ(seen[3].type, InputType::Wheel);
    EXPECT_EQ(seen[4].text, "brisket");

    // An empty second frame shows that delivery removed the events from the queue.
    runtime.frame(0.25);
    EXPECT_EQ(seen.size(), 5u) << "each event is delivered once";
}

// The handler queues a new event while the first is being delivered. It must wait for the next
// frame, because a handler that always queued another would otherwise keep the same frame from
// ever ending.
TEST_F(InputAndPostTest, InputQueuedWhileDeliveringWaitsForTheNextFrame)
{
    int delivered = 0;
    runtime.setInputHandler([&](const InputEvent&) {
        if (++delivered == 1)
            runtime.queueInput(InputEvent::keyDown(Key::Return));
    });
    runtime.queueInput(InputEvent::keyDown(Key::Escape));
    runtime.frame(0.25);
    EXPECT_EQ(delivered, 1);
    runtime.frame(0.25);
    EXPECT_EQ(delivered, 2);
}

// The back key as a per-frame step sees it: true only in the frame whose
// step 1 delivered the key going down.
TEST_F(InputAndPostTest, KeyWentDownHoldsForExactlyOneFrame)
{
    // Both lists get one entry per frame. The key goes down in frame 2, is held through frame 3
    // and comes up in frame 4, so wentDown is true once and held is true twice.
    std::vector<bool> wentDown;
    std::vector<bool> held;
    Probe manager;
    manager.onUpdate = [&](double) {
        wentDown.push_back(runtime.keyWentDown(Key::Escape));
        held.push_back(runtime.keyIsDown(Key::Escape));
    };

    runtime.frame(0.25);
    runtime.queueInput(InputEvent::keyDown(Key::Escape));
    runtime.frame(0.25);
    runtime.frame(0.25);
    runtime.queueInput(InputEvent::keyUp(Key::Escape));
    runtime.frame(0.25);
    // Key state can also be read between frames, where it still describes the last one. One more
    // frame clears it, as the final check shows.
    EXPECT_TRUE(runtime.keyWentUp(Key::Escape));
    runtime.frame(0.25);

    EXPECT_THAT(wentDown, ElementsAre(false, true, false, false, false));
    EXPECT_THAT(held, ElementsAre(false, true, true, false, false));
    EXPECT_FALSE(runtime.keyWentDown(Key::Return));
    EXPECT_FALSE(runtime.keyWentUp(Key::Escape));
}

// Going down and coming up are remembered separately from whether the key is held. A quick tap
// therefore reports both changes although the key is already up when the frame's steps run, and a
// step that looks only at keyIsDown would miss it.
TEST_F(InputAndPostTest, TapDownAndUpInOneFrameStillCountsAsWentDown)
{
    runtime.queueInput(InputEvent::keyDown(Key::Escape));
    runtime.queueInput(InputEvent::keyUp(Key::Escape));
    runtime.frame(0.25);
    EXPECT_TRUE(runtime.keyWentDown(Key::Escape));
    EXPECT_TRUE(runtime.keyWentUp(Key::Escape));
    EXPECT_FALSE(runtime.keyIsDown(Key::Escape));
}

TEST_F(InputAndPostTest, FocusChangeReachesActiveComponentsOnly)
{
    TestHost shownHost;
    TestHost hiddenHost;
    hiddenHost.active = false;
    Probe shown;
    Probe hidden;
    // A component without a host counts as active, so it must hear about focus just like the one
    // on the shown host.
    Probe noHost;
    Probe destroyed;
    shown.setHost(&shownHost);
    hidden.setHost(&hiddenHost);
    shown.onFocus = [&](bool focus) { events.add(std::string("shown ") + (focus ? "gained" : "lost")); };
    hidden.onFocus = [&](bool) { events.add("hidden"); };
    noHost.onFocus = [&](bool focus) { events.add(std::string("no host ") + (focus ? "gained" : "lost")); };
    destroyed.onFocus = [&](bool) { events.add("destroyed"); };
    // Destroyed after its handler was set, so its silence comes from its state and not from a
    // missing callback.
    destroyed.destroy();

    runtime.queueFocusChange(false);
    runtime.frame(0.25);
    // The device's own focus flag changes when the frame delivers the event.
    EXPECT_FALSE(runtime.device().hasFocus());
    runtime.queueFocusChange(true);
    runtime.frame(0.25);
    EXPECT_TRUE(runtime.device().hasFocus());

    EXPECT_THAT(events.all(), ElementsAre("shown lost", "no host lost", "shown gained", "no host gained"));
}

TEST_F(InputAndPostTest, FocusHandlerSeesTheKeyboardStateOfThatMoment)
{
    // The keyboard is still up when the focus loss is delivered.
    bool keyboardAtLoss = false;
    Probe client;
    client.onFocus = [&](bool focus) {
        if (!focus)
            keyboardAtLoss = runtime.device().isKeyboardVisible();
    };
    // Takes effect at once, unlike the focus change, which waits in the queue. Delivering the loss
    // must not hide the keyboard before the handlers have run, or a handler could not tell that it
    // was open.
    runtime.device().setKeyboardVisible(true);
    runtime.queueFocusChange(false);
    runtime.frame(0.25);
    EXPECT_TRUE(keyboardAtLoss);
}

// Four workers post 25 items each, giving 100 runs, all with the main thread's id.
TEST_F(InputAndPostTest, WorkPostedFromAnotherThreadRunsInStepOneOnTheMainThread)
{
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::atomic<int> posted{0};
    Probe observer;
    observer.onStart = [&] { events.add("start step"); };

    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // The callback touches ranOn and events without a lock, which works because posted
                // work runs on the main thread alone, after the workers have been joined.
                runtime.post([&] {
                    ranOn.push_back(std::this_thread::get_id());
                    // Only the first item logs, so the event list shows where posted work falls in
                    // the frame without 100 equal entries.
                    if (ranOn.size() == 1)
                        events.add("posted work");
                });
                ++posted;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_TRUE(ranOn.empty()) << "posted work waits for the frame";

    runtime.frame(0.25);
    ASSERT_EQ(ranOn.size(), 100u);
    for (auto id : ranOn)
        EXPECT_EQ(id, mainThread);
    // The observer was created before anything was posted, yet its start step comes second,
    // because posted work belongs to the frame's first step.
    EXPECT_THAT(events.all(), ElementsAre("posted work", "start step"));
}

TEST_F(InputAndPostTest, WorkPostedWhileFramesRunIsNotLost)
{
    // A worker posts while the main thread keeps running frames; every
    // completion must run exactly once, on the main thread.
    constexpr int total = 5000;
    std::atomic<bool> done{false};
    // Plain integers are enough as long as the callbacks stay on the main thread. ranOffMain
    // counts those that do not.
    int ran = 0;
    int ranOffMain = 0;
    const auto mainThread = std::this_thread::get_id();
    std::thread worker([&] {
        for (int i = 0; i < total; ++i)
            runtime.post([&] {
                ++ran;
                if (std::this_thread::get_id() != mainThread)
                    ++ranOffMain;
            });
        // Set only after the last post, so once the loop below sees it, all 5000 items have been
        // queued.
        done = true;
    });
    while (!done)
        runtime.frame(0.01);
    worker.join();
    // Items posted after the loop's last frame had taken its work are still waiting, so one more
    // frame is needed before counting.
    runtime.frame(0.01);
    EXPECT_EQ(ran, total);
    EXPECT_EQ(ranOffMain, 0);
}

// An exception from one item must not reach the caller of frame or drop the items queued behind
// it. Its text goes to the debug log instead.
TEST_F(InputAndPostTest, PostedWorkThatThrowsIsLoggedAndTheRestRuns)
{
    DebugLogCapture log;
    runtime.post([] { throw std::runtime_error("link parse failed"); });
    runtime.post([&] { events.add("second"); });
    runtime.frame(0.25);
    EXPECT_THAT(events.all(), ElementsAre("second"));
    EXPECT_TRUE(log.contains("link parse failed"));
}

} // namespace
} // namespace platform::testing
