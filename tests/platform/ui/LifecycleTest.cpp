// Components on screen objects: creation at once, start and per-frame steps
// through the runtime, sequences ending on deactivation and destruction,
// destroy steps children first, and destruction deferred while the scene
// walks its tree.

#include "UiTestSupport.h"

#include "platform/runtime/Sequence.h"
#include "platform/ui/Button.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/SceneComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui::testing {
namespace {

// Records its steps into a shared list; counts frames in a sequence.
class Recorder : public SceneComponent {
public:
    // The list is held by reference and written even from the destroy step, so it must outlive the
    // component.
    Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void awake() override { m_log.push_back(m_name + " awake"); }
    void start() override { m_log.push_back(m_name + " start"); }
    // Frames are counted and not logged, so the expected event lists stay the same however many
    // frames a test runs.
    void update(double) override { ++updates; }
    void onDestroy() override { m_log.push_back(m_name + " destroy"); }

    void startCounting() { startSequence(countFrames()); }
    // The loop has no way out of its own, so only ending the sequence from outside stops it. The
    // count rises after the wait, so starting the sequence adds nothing and each later frame that
    // resumes it adds one.
    Sequence countFrames()
    {
        while (true) {
            co_await nextFrame();
            ++sequenceFrames;
        }
    }

    int updates = 0;
    int sequenceFrames = 0;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

using LifecycleTest = SceneTest;

TEST_F(LifecycleTest, CreationRunsAtOnceAndStartInTheNextFrame)
{
    SceneObject& panel = canvas.createChild("Panel");
    auto& recorder = panel.addComponent<Recorder>(events, "panel");

    // No frame has run yet, so awake must have come from inside addComponent, and start must not
    // have run with it.
    EXPECT_EQ(events, std::vector<std::string>{"panel awake"});
    EXPECT_EQ(recorder.host(), &panel);
    EXPECT_EQ(recorder.object(), &panel);
    EXPECT_EQ(panel.getComponent<Recorder>(), &recorder);
    EXPECT_EQ(canvas.getComponentInChildren<Recorder>(), &recorder);

    // Two frames tell the two kinds of step apart: start runs once, while update runs in both, the
    // first frame included.
    frame();
    frame();
    EXPECT_EQ(events, (std::vector<std::string>{"panel awake", "panel start"}));
    EXPECT_EQ(recorder.updates, 2);
}

TEST_F(LifecycleTest, AComponentMadeUnderAHiddenObjectStartsOnceItIsShown)
{
    SceneObject& panel = canvas.createChild("Panel");
    // The panel is hidden before the cell exists, so the cell is never active in the hierarchy
    // until the panel is shown. Awake runs all the same; start is held back and not lost.
    panel.setActive(false);
    panel.createChild("Cell").addComponent<Recorder>(events, "cell");
    frame();
    frame();
    EXPECT_EQ(events, std::vector<std::string>{"cell awake"});

    panel.setActive(true);
    frame();
    EXPECT_EQ(events, (std::vector<std::string>{"cell awake", "cell start"}));
}

TEST_F(LifecycleTest, DeactivatingAParentEndsSequencesAndPausesSteps)
{
    SceneObject& panel = canvas.createChild("Panel");
    auto& recorder = panel.createChild("Cell").addComponent<Recorder>(events, "cell");
    // This frame gets the start step done before the sequence begins, so the next two frames
    // account for the count of 2.
    frame();
    recorder.startCounting();
    frame();
    frame();
    ASSERT_EQ(recorder.sequenceFrames, 2);
    ASSERT_EQ(recorder.runningSequenceCount(), 1u);

    panel.setActive(false);
    // Checked before another frame runs: the sequence ends inside setActive, although the recorder
    // sits on a child and only the parent was switched off.
    EXPECT_EQ(recorder.runningSequenceCount(), 0u);
    EXPECT_FALSE(recorder.isActive());
    int updatesWhileHidden = recorder.updates;
    frame();
    frame();
    EXPECT_EQ(recorder.updates, updatesWhileHidden);
    EXPECT_EQ(recorder.sequenceFrames, 2) << "an ended sequence never resumes";

    // Shown again: steps go on; the old sequence stays ended.
    panel.setActive(true);
    frame();
    EXPECT_EQ(recorder.updates, updatesWhileHidden + 1);
    EXPECT_EQ(recorder.sequenceFrames, 2);
}

TEST_F(LifecycleTest, DestroyRunsDestroyStepsChildrenFirstAndEndsSequences)
{
    SceneObject& row = canvas.createChild("Row");
    auto& rowRecorder = row.addComponent<Recorder>(events, "row");
    row.createChild("Left").addComponent<Recorder>(events, "left");
    SceneObject& right = row.createChild("Right");
    right.addComponent<Recorder>(events, "right");
    right.createChild("Label").addComponent<Recorder>(events, "label");
    frame();
    rowRecorder.startCounting();
    events.clear();
    ObjectRef handle(right);

    // The walk goes depth first in sibling order: Left has no children and goes first, Right must
    // wait for its Label, and Row comes last. A destroy step can therefore still count on its
    // parent.
    row.destroy();

    EXPECT_EQ(events, (std::vector<std::string>{"left destroy", "label destroy", "right destroy", "row destroy"}));
    EXPECT_EQ(canvas.childCount(), 0);
    // The handle empties as soon as destroy returns, even though the memory is still held. The
    // whole subtree of four objects waits as one entry.
    EXPECT_FALSE(handle);
    EXPECT_EQ(runtime.runningSequenceCount(), 0u);
    // The memory goes at the next layout step, not under running code.
    EXPECT_EQ(scene.waitingToBeFreed(), 1u);
    frame();
    EXPECT_EQ(scene.waitingToBeFreed(), 0u);
}

TEST_F(LifecycleTest, DestroyingFromATapWaitsUntilTheInputIsDelivered)
{
    // The button sits inside the dialog it destroys, so freeing at once would pull the running
    // handler's own object from under it.
    SceneObject& dialog = box(canvas, "Dialog", 0, 0, 500, 500);
    SceneObject& close = box(dialog, "Close", 100, 100, 100, 100);
    close.addComponent<Recorder>(events, "close");
    auto& button = close.addComponent<Button>();
    bool stillThereDuringTheClick = false;
    button.onClick = [&] {
        dialog.destroy();
        // The walk that delivers the tap is still going: nothing is gone yet.
        stillThereDuringTheClick = canvas.childCount() == 1 && events.empty();
    };
    frame();
    // Clears the awake and start entries, so an empty list inside the click means that no destroy
    // step has run yet.
    events.clear();

    tap({150, 150});

    EXPECT_TRUE(stillThereDuringTheClick);
    EXPECT_EQ(canvas.childCount(), 0);
    EXPECT_EQ(events, std::vector<std::string>{"close destroy"});
}

TEST_F(LifecycleTest, ADestroyStepMayDestroyMore)
{
    // A row that empties a pool of other rows when it goes.
    class Owner : public SceneComponent {
    public:
        explicit Owner(SceneObject& other) : m_other(other) {}
        // Runs while the row's own destruction is under way and takes a sibling out of the same
        // canvas, so the canvas's child list changes in the middle of that work. The other object
        // must still exist at this point.
        void onDestroy() override { m_other.destroy(); }

    private:
        SceneObject& m_other;
    };
    SceneObject& pool = canvas.createChild("Pool");
    pool.addComponent<Recorder>(events, "pool");
    SceneObject& row = canvas.createChild("Row");
    row.addComponent<Owner>(pool);
    events.clear();

    row.destroy();

    EXPECT_EQ(canvas.childCount(), 0);
    EXPECT_EQ(events, std::vector<std::string>{"pool destroy"});
}

TEST_F(LifecycleTest, ScreenLoadsRebuildAllButTheKeptObjects)
{
    scene.registerScreen(1, [this](Scene& s) {
        SceneObject& main = s.createRoot("Main");
        main.addComponent<Recorder>(events, "main");
    });
    canvas.addComponent<Recorder>(events, "start screen");
    SceneObject& companion = scene.createRoot("Companion");
    companion.addComponent<Recorder>(events, "companion");
    scene.keepAcrossScreenLoads(companion);
    frame();
    events.clear();

    // One frame after the request the old root has been destroyed, the new screen built and its
    // start step run, in that order. The companion logs nothing, so it is neither destroyed nor
    // started a second time.
    runtime.loadScreen(1);
    frame();

    EXPECT_EQ(events, (std::vector<std::string>{"start screen destroy", "main awake", "main start"}));
    // The start screen's canvas is gone by now, so the checks look objects up by name and leave
    // the fixture's canvas alone.
    EXPECT_EQ(scene.find("Canvas"), nullptr);
    EXPECT_NE(scene.find("Main"), nullptr);
    EXPECT_NE(scene.find("Companion"), nullptr);
    EXPECT_EQ(runtime.currentScreen(), 1);
}

} // namespace
} // namespace platform::ui::testing
