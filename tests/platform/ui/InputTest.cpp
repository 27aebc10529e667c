// Pointer input through the frame loop: taps on buttons and toggles, drags
// that scroll instead of clicking, and which objects can be hit at all.

#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/VerticalStack.h"

#include <gtest/gtest.h>

namespace platform::ui::testing {
namespace {

// Feeds pointer events into the runtime's frame loop and checks the clicks, presses, scrolling and
// toggling that result. A test builds objects under the canvas, runs a frame, sends events through
// the queue or with tap and drag, then reads the state the widgets report. Buttons made by the
// helper write their names into one shared list, which shows which of them fired, how often and in
// what order. Screen y grows upward, and the table-driven tests clear that list and remove their
// objects between cases.
class InputTest : public SceneTest {
protected:
    // A 200 x 100 button with a background, counting its clicks.
    Button& button(SceneObject& parent, const std::string& name, float x, float y)
    {
        SceneObject& object = box(parent, name, x, y, 200, 100);
        object.addComponent<PictureView>();
        Button& b = object.addComponent<Button>();
        // The name is captured by value because the callback outlives this call, while the
        // argument may be a temporary string.
        b.onClick = [this, name] { clicks.push_back(name); };
        return b;
    }

    std::vector<std::string> clicks;
};

TEST_F(InputTest, ATapClicksTheButtonUnderThePointerOnce)
{
    Button& save = button(canvas, "Save", 100, 100);
    button(canvas, "Cancel", 400, 100);
    frame();

    // Press and hold: pressed, no click yet.
    runtime.queueInput(InputEvent::pointerDown(150, 150));
    frame();
    EXPECT_TRUE(save.isPressed());
    EXPECT_TRUE(clicks.empty());

    runtime.queueInput(InputEvent::pointerUp(150, 150));
    frame();
    EXPECT_FALSE(save.isPressed());
    // Comparing the whole list checks that Save fired, that it fired once, and that Cancel stayed
    // silent.
    EXPECT_EQ(clicks, std::vector<std::string>{"Save"});
}

TEST_F(InputTest, ATapInALongListLooksAtTheRowsUnderItAndReachesAButtonStickingOutOfItsRow)
{
    SceneObject& list = box(canvas, "List", 0, 0, 1080, 1920);
    std::vector<SceneObject*> rows;
    // Row i covers y 10i to 10i + 10, so the tap at y 250 falls in row 25. The badge belongs to
    // row 20, which starts at y 200, and with its top offset of 60 it reaches y 260. A search that
    // entered just the row under the point would miss it.
    for (int i = 0; i < 400; ++i)
        rows.push_back(&box(list, "Row" + std::to_string(i), 0, 10.0f * static_cast<float>(i), 1080, 10));
    // Drawn over the rows above its own, as a badge over a card.
    button(*rows[20], "Badge", 100, 0).object()->setOffsetMax({300, 60});
    frame();

    std::uint64_t before = scene.input().hitTestVisits();
    tap({150, 250});
    EXPECT_EQ(clicks, std::vector<std::string>{"Badge"});
    // Down and up: the canvas, the list, the rows the point falls in or
    // near, and the badge; not the four hundred rows.
    EXPECT_LE(scene.input().hitTestVisits() - before, 2u * 12);
}

TEST_F(InputTest, OnlyDownAndUpOnTheSameEnabledButtonClick)
{
    struct Case {
        const char* name;
        Vec2 down, up;
        bool interactable;
        bool groupInteractable;
        bool expectClick;
    };
    // The button spans x 100 to 300 and y 100 to 200, so (290, 190) is just inside and (350, 150)
    // is 50 past its right edge. Moving within the button between press and release does not cost
    // the click.
    const Case cases[] = {
        {"down and up inside", {150, 150}, {290, 190}, true, true, true},
        {"released beside it", {150, 150}, {350, 150}, true, true, false},
        {"pressed beside it, released on it", {350, 150}, {150, 150}, true, true, false},
        {"not interactable", {150, 150}, {150, 150}, false, true, false},
        {"a fading group above is not interactable", {150, 150}, {150, 150}, true, false, false},
    };
    for (const Case& c : cases) {
        SceneObject& group = canvas.createChild(c.name);
        group.stretchToParent();
        group.addComponent<FadingGroup>().setInteractable(c.groupInteractable);
        button(group, c.name, 100, 100).setInteractable(c.interactable);
        clicks.clear();
        frame();

        // Both events wait for the same frame, so a press and a release that arrive together must
        // still be handled one after the other.
        runtime.queueInput(InputEvent::pointerDown(c.down.x, c.down.y));
        runtime.queueInput(InputEvent::pointerUp(c.up.x, c.up.y));
        frame();

        EXPECT_EQ(clicks.size(), c.expectClick ? 1u : 0u) << c.name;
        // Otherwise the next case would share the canvas with an earlier button in the same spot.
        group.destroy();
    }
}

TEST_F(InputTest, TheTopmostObjectTakesTheHitAndPlainLabelsLetItThrough)
{
    button(canvas, "Below", 100, 100);
    button(canvas, "Above", 150, 150); // overlaps, drawn later
    Text& label = box(canvas, "Label", 0, 0, 1080, 1920).addComponent<Text>();
    label.setText("over everything");
    frame();

    // (160, 160) lies in both buttons and goes to the later sibling; (110, 110) lies in Below
    // alone, since Above starts at 150. The label covers both points and was created last, yet
    // lets the taps through.
    tap({160, 160});
    tap({110, 110});
    EXPECT_EQ(clicks, (std::vector<std::string>{"Above", "Below"}));

    label.setReceivesHits(true);
    tap({160, 160});
    // The two earlier clicks are still listed, so a count of 2 means this tap added none.
    EXPECT_EQ(clicks.size(), 2u) << "a label that takes hits covers the buttons";
}

TEST_F(InputTest, HiddenClippedAndPassThroughObjectsTakeNoHits)
{
    struct Case {
        const char* name;
        std::function<void(SceneObject& holder, SceneObject& buttonObject)> arrange;
    };
    const Case cases[] = {
        {"inactive button", [](SceneObject&, SceneObject& b) { b.setActive(false); }},
        {"inside an inactive parent", [](SceneObject& h, SceneObject&) { h.setActive(false); }},
        {"outside its clip mask",
         [](SceneObject& h, SceneObject&) {
             h.addComponent<ClipMask>();
             h.setOffsetMax({50, 50}); // the mask ends before the button
         }},
        {"under a fading group that blocks nothing",
         [](SceneObject& h, SceneObject&) { h.addComponent<FadingGroup>().setBlocksHits(false); }},
    };
    for (const Case& c : cases) {
        // A button behind, and the holder with its button in front of it.
        button(canvas, "Behind", 100, 100);
        // Front has the same rectangle as Behind and is drawn later, so without the arrangement it
        // would take the tap. A click on Behind shows that Front was passed over and that the
        // holder did not swallow the tap.
        SceneObject& holder = box(canvas, "Holder", 0, 0, 1080, 1920);
        Button& front = button(holder, "Front", 100, 100);
        c.arrange(holder, *front.object());
        clicks.clear();
        frame();

        tap({150, 150});

        EXPECT_EQ(clicks, std::vector<std::string>{"Behind"}) << c.name;
        // The loop ends because destroy() takes the child out of the list at once. An index
        // counting upward would skip children as the rest move down.
        while (canvas.childCount() > 0)
            canvas.child(0).destroy();
    }
}

TEST_F(InputTest, ADragOnAButtonInAScrollViewScrollsAndDoesNotClick)
{
    SceneObject& viewport = box(canvas, "Viewport", 0, 0, 1080, 1000);
    viewport.addComponent<ClipMask>();
    auto& scroll = viewport.addComponent<ScrollView>();
    SceneObject& content = viewport.createChild("Content");
    // Anchored at the viewport's top edge with its pivot at the top, the content spans y -2000 to
    // 1000 while unscrolled. The row at 2800 in the content therefore shows at 800 to 900 on
    // screen, where the drag starts.
    content.setAnchors({0, 1}, {1, 1});
    content.setPivot({0.5f, 1});
    content.setSizeDelta({0, 3000});
    scroll.setContent(&content);
    Button& row = button(content, "Row", 0, 2800); // at the top of the list
    frame();

    // Press on the row, move well past the threshold, let go.
    drag({100, 850}, {100, 950});
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(row.isPressed());
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 100);

    // The row is now at 900 to 1000. A wobble under the threshold is still a tap.
    drag({100, 960}, {104, 966}, 2);
    EXPECT_EQ(clicks, std::vector<std::string>{"Row"});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 100);
}

TEST_F(InputTest, ThePressEndsWhenTheDragBegins)
{
    SceneObject& viewport = box(canvas, "Viewport", 0, 0, 1080, 1000);
    auto& scroll = viewport.addComponent<ScrollView>();
    SceneObject& content = viewport.createChild("Content");
    content.setAnchors({0, 1}, {1, 1});
    content.setPivot({0.5f, 1});
    content.setSizeDelta({0, 3000});
    scroll.setContent(&content);
    Button& row = button(content, "Row", 0, 2800);
    frame();

    // The events are queued by hand, a frame apart, so that the state between press and release
    // can be read.
    runtime.queueInput(InputEvent::pointerDown(100, 850));
    frame();
    EXPECT_TRUE(row.isPressed());
    runtime.queueInput(InputEvent::pointerDrag(100, 900, 0, 50));
    frame();
    EXPECT_FALSE(row.isPressed());
    EXPECT_TRUE(scroll.isDragging());
    // The row moves along with the content, so the pointer is still over it at release. There is
    // no click because the drag has already ended the press.
    runtime.queueInput(InputEvent::pointerUp(100, 900));
    frame();
    EXPECT_FALSE(scroll.isDragging());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(InputTest, ATapFlipsAToggle)
{
    SceneObject& object = box(canvas, "Tick", 0, 0, 100, 100);
    Toggle& toggle = object.addComponent<Toggle>();
    SceneObject& mark = object.createChild("Mark");
    toggle.setCheckMark(&mark);
    std::vector<bool> changes;
    toggle.onValueChanged = [&](bool on) { changes.push_back(on); };
    frame();
    EXPECT_FALSE(mark.isActiveSelf());

    tap({50, 50});
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(mark.isActiveSelf());
    tap({50, 50});
    EXPECT_FALSE(toggle.isOn());

    // Set from code: told when it changes, not when it stays.
    toggle.setOn(true);
    toggle.setOn(true);
    toggle.setOnWithoutNotify(false);
    // The taps give true and false, and the first setOn(true) gives true; the repeated call and
    // the silent one add nothing.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(InputTest, VisibleTextsListWhatShowsWhereItShows)
{
    SceneObject& viewport = box(canvas, "Viewport", 0, 500, 1080, 400);
    viewport.addComponent<ClipMask>();
    SceneObject& content = viewport.createChild("Content");
    content.stretchToParent();
    auto& stack = content.addComponent<VerticalStack>();
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    stack.setChildForceExpandHeight(false);
    for (const char* name : {"Ribs", "Brisket", "Wings"}) {
        SceneObject& row = content.createChild(name);
        auto& element = row.addComponent<LayoutElement>();
        // Minimum and preferred height agree, so the rows keep 300 each although the view is 400
        // high. From the top at 900, Ribs takes 600 to 900, Brisket 300 to 600 and Wings 0 to 300.
        element.setMinHeight(300);
        element.setPreferredHeight(300);
        row.addComponent<PictureView>();
        row.addComponent<Button>().onClick = [this, name] { clicks.push_back(name); };
        SceneObject& label = row.createChild("Label");
        label.stretchToParent();
        label.addComponent<Text>().setText(name);
    }
    box(canvas, "Hidden", 0, 0, 100, 100).addComponent<Text>().setText("hidden");
    canvas.findChild("Hidden")->setActive(false);
    box(canvas, "Faded", 0, 0, 100, 100).addComponent<FadingGroup>().setAlpha(0);
    canvas.findChild("Faded")->addComponent<Text>().setText("faded");
    frame();

    auto texts = scene.visibleTexts();
    ASSERT_EQ(texts.size(), 2u) << "the third row is clipped away";
    EXPECT_EQ(texts[0].string, "Ribs");
    EXPECT_EQ(texts[0].screenRect, (Rect{0, 600, 1080, 300}));
    EXPECT_EQ(texts[1].string, "Brisket");
    EXPECT_EQ(texts[1].screenRect, (Rect{0, 500, 1080, 100})) << "only the part inside the view";

    // What a tour driver does: tap the middle of a visible text.
    tap(texts[1].screenRect.center());
    // The tap lands at (540, 550), the middle of the visible part. The middle of the whole row
    // would be y 450, below the view's edge at 500.
    EXPECT_EQ(clicks, std::vector<std::string>{"Brisket"});
}

} // namespace
} // namespace platform::ui::testing
