// Stacks and fitters: children placed top to bottom or left to right, with
// padding, spacing, alignment and size control; a content-size fitter that
// grows a list's content with its rows.

#include "UiTestSupport.h"

#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalStack.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::ui::testing {
namespace {

class StackTest : public SceneTest {
protected:
    // A 400 x 1000 list at the canvas origin.
    SceneObject& list = box(canvas, "List", 0, 0, 400, 1000);

    // The heights go into a layout element and not into the object's own size, so they take effect
    // only under a stack that controls child height. The name uses the child count, which numbers
    // a parent's rows from Row0.
    SceneObject& row(SceneObject& parent, float preferredHeight, float minHeight = -1)
    {
        SceneObject& r = parent.createChild("Row" + std::to_string(parent.childCount()));
        auto& element = r.addComponent<LayoutElement>();
        element.setPreferredHeight(preferredHeight);
        element.setMinHeight(minHeight);
        return r;
    }
};

TEST_F(StackTest, VerticalStackPlacesRowsFromTheTopWithPaddingAndSpacing)
{
    auto& stack = list.addComponent<VerticalStack>();
    // The order is left, right, top, bottom. The rows are therefore 400 - 10 - 10 = 380 wide, and
    // the first one starts 20 below the top.
    stack.setPadding({10, 10, 20, 20});
    stack.setSpacing(5);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    // The rows with their padding and spacing need 400 of the 1000 units. With force-expand on,
    // the other 600 would be shared out and the heights would no longer be the preferred ones.
    stack.setChildForceExpandHeight(false);
    SceneObject& a = row(list, 100);
    SceneObject& b = row(list, 50);
    SceneObject& c = row(list, 200);

    scene.layout();

    // With y up, positions count down from 1000: the first row spans 980 to 880, the second starts
    // 5 lower and ends at 825, and the third ends at 825 - 5 - 200 = 620.
    EXPECT_EQ(a.rect(), (Rect{10, 880, 380, 100}));
    EXPECT_EQ(b.rect(), (Rect{10, 825, 380, 50}));
    EXPECT_EQ(c.rect(), (Rect{10, 620, 380, 200}));
    // The stack tells its parent what it needs.
    EXPECT_EQ(list.layoutSizes(1).preferred, 20 + 100 + 5 + 50 + 5 + 200 + 20);
}

TEST_F(StackTest, SpareRoomAndShortfallAreShared)
{
    struct Case {
        const char* name;
        float listHeight;
        bool forceExpand;
        // The preferred heights add up to 600 and the minimums to 250. At 900 the spare 300 gives
        // each row 100 more. At 425 there are 175 units above the minimums out of a range of 350,
        // so each row gets half of its own range: 50 + 25, 100 + 50 and 100 + 100. At 100 the rows
        // keep 250 units and run past the column.
        std::vector<float> expectedHeights;
    };
    // Rows prefer 100, 200, 300 and need at least 50, 100, 100.
    const Case cases[] = {
        {"exact room", 600, false, {100, 200, 300}},
        {"spare room, no expansion: rows keep their size", 900, false, {100, 200, 300}},
        {"spare room shared out evenly by force-expand", 900, true, {200, 300, 400}},
        {"half-way between minimum and preferred", 425, false, {75, 150, 200}},
        {"below the minimum: rows keep their minimum", 100, false, {50, 100, 100}},
    };
    for (const Case& c : cases) {
        SceneObject& column = box(canvas, c.name, 0, 0, 300, c.listHeight);
        auto& stack = column.addComponent<VerticalStack>();
        // Padding and spacing are left alone, and the expected heights rely on both being zero.
        stack.setControlChildHeight(true);
        stack.setChildForceExpandHeight(c.forceExpand);
        row(column, 100, 50);
        row(column, 200, 100);
        row(column, 300, 100);
        scene.layout();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(column.child(i).height(), c.expectedHeights[static_cast<std::size_t>(i)])
                << c.name << ", row " << i;
    }
}

TEST_F(StackTest, WithoutSizeControlRowsKeepTheirSizeAndFollowTheAlignment)
{
    auto& stack = list.addComponent<VerticalStack>();
    stack.setChildAlignment(Alignment::MiddleCenter);
    // Force-expand is off both ways so that the spare room stays outside the block of rows, where
    // the alignment decides how it is split.
    stack.setChildForceExpandWidth(false);
    stack.setChildForceExpandHeight(false);
    SceneObject& a = list.createChild("A");
    a.setSizeDelta({100, 50});
    SceneObject& b = list.createChild("B");
    b.setSizeDelta({200, 150});

    scene.layout();

    // 200 units of rows, centred in 1000; each row centred across.
    EXPECT_EQ(a.rect(), (Rect{150, 550, 100, 50}));
    // The block leaves 800 units free, 400 above and 400 below, so it runs from 600 down to 400.
    // This row follows directly under the first, which ends at 550.
    EXPECT_EQ(b.rect(), (Rect{100, 400, 200, 150}));
}

TEST_F(StackTest, InactiveAndIgnoredChildrenTakeNoRoom)
{
    auto& stack = list.addComponent<VerticalStack>();
    stack.setControlChildHeight(true);
    stack.setChildForceExpandHeight(false);
    SceneObject& first = row(list, 100);
    SceneObject& hidden = row(list, 100);
    SceneObject& floating = row(list, 100);
    SceneObject& last = row(list, 100);
    hidden.setActive(false);
    floating.getComponent<LayoutElement>()->setIgnoreLayout(true);
    // Offsets are measured from the anchors, so the anchors are set first. With both at the
    // lower-left corner, the two offsets are simply the corners of the box in the list's units.
    floating.setAnchors({0, 0}, {0, 0});
    floating.setOffsetMin({0, 0});
    floating.setOffsetMax({10, 10});

    scene.layout();

    EXPECT_EQ(first.rect().top(), 1000);
    // The last row sits directly below the first. If the two rows between them still took room,
    // its top would be at 700.
    EXPECT_EQ(last.rect().top(), 900);
    EXPECT_EQ(floating.rect(), (Rect{0, 0, 10, 10})) << "left where it was put";
}

TEST_F(StackTest, HorizontalStackPlacesCellsLeftToRight)
{
    SceneObject& cells = box(canvas, "Row", 0, 0, 1080, 412);
    auto& stack = cells.addComponent<HorizontalStack>();
    stack.setPadding({16, 16, 0, 0});
    stack.setSpacing(16);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    // Force-expand is turned off for the width only. No cell states a height, yet each one fills
    // the full 412 units of the row.
    stack.setChildForceExpandWidth(false);
    for (int i = 0; i < 2; ++i)
        cells.createChild("Cell").addComponent<LayoutElement>().setPreferredWidth(516);

    scene.layout();

    EXPECT_EQ(cells.child(0).rect(), (Rect{16, 0, 516, 412}));
    // The widths use up the row exactly: 16 + 516 + 16 + 516 + 16 = 1080. The second cell starts
    // after the padding, one cell and one gap, at 548.
    EXPECT_EQ(cells.child(1).rect(), (Rect{548, 0, 516, 412}));
}

TEST_F(StackTest, ContentSizeFitterGrowsTheContentWithItsRows)
{
    // A list's content hangs from the top of its viewport and grows down.
    SceneObject& content = list.createChild("Content");
    content.setAnchors({0, 1}, {1, 1});
    // A fitter resizes about the pivot, so a pivot on the top edge keeps the top in place and
    // sends all growth downwards. With the default centre pivot, half of it would go up.
    content.setPivot({0.5f, 1});
    // The anchors stretch across the list, so a zero width here means exactly as wide as the list,
    // 400 units.
    content.setSizeDelta({0, 0});
    auto& stack = content.addComponent<VerticalStack>();
    stack.setPadding({0, 0, 10, 10});
    stack.setSpacing(20);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    stack.setChildForceExpandHeight(false);
    // The fitter takes its height from what the stack on the same object prefers, so the rows
    // alone decide it. Five rows make 1600 units, more than the list's 1000, and the content is
    // free to stick out.
    content.addComponent<ContentSizeFitter>().setVerticalFit(FitMode::PreferredSize);

    for (int i = 0; i < 5; ++i)
        row(content, 300);
    scene.layout();
    EXPECT_EQ(content.height(), 10 + 5 * 300 + 4 * 20 + 10);
    EXPECT_EQ(content.rect().top(), 1000);
    EXPECT_EQ(content.width(), 400);

    row(content, 300);
    scene.layout();
    EXPECT_EQ(content.height(), 10 + 6 * 300 + 5 * 20 + 10);
    EXPECT_EQ(content.rect().top(), 1000) << "it grows downwards";
    // The position is relative to the content's own lower-left corner, so 10 is the bottom
    // padding. In the list's units that corner has moved down to 1000 - 1920 = -920.
    EXPECT_EQ(content.child(5).rect().bottom(), 10);
}

TEST_F(StackTest, TextRowsWrapAtTheWidthTheStackGivesThem)
{
    auto& stack = list.addComponent<VerticalStack>();
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    stack.setChildForceExpandHeight(false);
    Text& shortLine = list.createChild("Short").addComponent<Text>();
    shortLine.setText("Salt");
    Text& longLine = list.createChild("Long").addComponent<Text>();
    longLine.setText("Two large onions, peeled and sliced into thin half moons for the grill");

    // A text's height depends on its width, so the stack has to hand out widths before it asks for
    // heights. Asked the other way round, the long text would report a height for the wrong number
    // of lines.
    scene.layout();

    // Makes sure the sentence really wraps; on a single line the height checks below would prove
    // nothing about it.
    ASSERT_GT(longLine.lineCount(), 1);
    for (const TextLine& line : longLine.lines())
        EXPECT_LE(line.width, 400);
    EXPECT_FLOAT_EQ(list.child(0).height(), shortLine.lineHeight());
    EXPECT_FLOAT_EQ(list.child(1).height(), longLine.preferredHeight());
    EXPECT_FLOAT_EQ(list.child(1).rect().top(), 1000 - shortLine.lineHeight());
}

TEST_F(StackTest, AFitterSizesATextToItsOneLineWidth)
{
    // The box starts far narrower than the word. The fitted width has to be in place before the
    // height is worked out, or the text would be measured against 10 units.
    SceneObject& tag = box(canvas, "Tag", 0, 0, 10, 10);
    Text& text = tag.addComponent<Text>();
    text.setText("Vegetarian");
    auto& fitter = tag.addComponent<ContentSizeFitter>();
    fitter.setHorizontalFit(FitMode::PreferredSize);
    fitter.setVerticalFit(FitMode::PreferredSize);

    scene.layout();

    EXPECT_FLOAT_EQ(tag.width(), text.preferredWidth());
    EXPECT_EQ(text.lineCount(), 1);
    EXPECT_FLOAT_EQ(tag.height(), text.lineHeight());
}

} // namespace
} // namespace platform::ui::testing
