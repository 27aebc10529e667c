// The layout pass does only what changed: after any change it gives what a
// pass over every object gives, a frame with no change lays out nothing,
// and scrolling a long list puts one rectangle, not the list's.

#include "platform/runtime/Runtime.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::ui::testing {
namespace {

// A recipe grid as the app builds one: a clipped scroll view whose content
// (a vertical stack grown by a fitter) holds a heading whose height follows
// its text, then rows of two cards; a card is a clipped picture fitted in
// its area over a wrapping name.
struct Grid {
    // Rows count from 0 in order of creation and each adds two cards, so card c of row r is
    // names[2r + c] and fitters[2r + c]. For example, names[7] is the second card of row 3.
    static constexpr int rowCount = 60;

    // The order of these members matters: the scene is built on the runtime and the canvas comes
    // from the scene, and destruction runs the other way round.
    Runtime runtime;
    Scene scene{runtime};
    SceneObject& canvas = scene.createRoot("Canvas");
    SceneObject* view = nullptr;
    SceneObject* content = nullptr;
    ScrollView* scroll = nullptr;
    Text* heading = nullptr;
    SceneObject* tags = nullptr;
    // These pointers own nothing. Moving a row among its siblings leaves its index here unchanged,
    // and the entry of a destroyed row must not be used again.
    std::vector<SceneObject*> rows;
    std::vector<Text*> names;
    std::vector<ProportionFitter*> fitters;

    Grid()
    {
        runtime.device().setScreenSize(1080, 1920);
        view = &canvas.createChild("View");
        view->setAnchors({0, 0}, {1, 1});
        view->setOffsetMin({0, 0});
        // With a canvas 1920 high the view spans y 0 to 1720, the upper bound the scrolling test
        // checks against.
        view->setOffsetMax({0, -200});
        view->addComponent<ClipMask>();
        view->addComponent<FadingGroup>();
        content = &view->createChild("Content");
        // Pinned to the view's top edge with the pivot at the top, so the content grows downward.
        content->setAnchors({0, 1}, {1, 1});
        content->setPivot({0.5f, 1});
        content->setOffsetMin({0, 0});
        content->setOffsetMax({0, 0});
        auto& stack = content->addComponent<VerticalStack>();
        stack.setPadding({20, 20, 20, 20});
        stack.setSpacing(20);
        stack.setControlChildWidth(true);
        stack.setControlChildHeight(true);
        stack.setChildForceExpandHeight(false);
        // Ties the content's height to what the stack asks for, so a change in one row's height
        // reaches the content and the rows after it. The sixty rows and the gaps between them
        // alone take 60 x 400 + 59 x 20 = 25180, far more than the view shows.
        content->addComponent<ContentSizeFitter>().setVerticalFit(FitMode::PreferredSize);
        scroll = &view->addComponent<ScrollView>();
        scroll->setContent(content);

        SceneObject& headingRow = content->createChild("Heading");
        heading = &headingRow.addComponent<Text>();
        heading->setFontSize(40);
        heading->setText("Recipes");
        // A row of tags that keep their own sizes.
        tags = &content->createChild("Tags");
        // Unlike the other stacks, this one is not told to control its children's sizes, so a
        // tag's own size is an input to the layout and not a result of it.
        auto& tagStack = tags->addComponent<HorizontalStack>();
        tagStack.setSpacing(10);
        for (int i = 0; i < 3; ++i) {
            SceneObject& tag = tags->createChild("Tag" + std::to_string(i));
            tag.setSizeDelta({120, 60});
        }
        for (int i = 0; i < rowCount; ++i)
            addRow();
    }

    SceneObject& addRow()
    {
        SceneObject& row = content->createChild("Row" + std::to_string(rows.size()));
        row.addComponent<LayoutElement>().setMinHeight(400);
        auto& stack = row.addComponent<HorizontalStack>();
        stack.setSpacing(20);
        stack.setControlChildWidth(true);
        stack.setControlChildHeight(true);
        // A row is 1080 - 2 x 20 = 1040 wide, and two cards of 500 with a gap of 20 take 1020.
        // Without expansion the remaining 20 stays empty.
        stack.setChildForceExpandWidth(false);
        for (int c = 0; c < 2; ++c) {
            SceneObject& card = row.createChild("Card" + std::to_string(c));
            card.addComponent<LayoutElement>().setPreferredWidth(500);
            SceneObject& area = card.createChild("PictureArea");
            area.setAnchors({0, 0}, {1, 1});
            // Leaves the lowest 100 of the card to the name strip. In a card of 500 x 400 the area
            // is 500 x 300, and a picture with a ratio of 1.5 becomes 450 x 300.
            area.setOffsetMin({0, 100});
            area.setOffsetMax({0, 0});
            area.addComponent<ClipMask>();
            SceneObject& picture = area.createChild("Picture");
            auto& fitter = picture.addComponent<ProportionFitter>();
            fitter.setMode(ProportionMode::FitInParent);
            fitter.setAspectRatio(1.5f);
            SceneObject& strip = card.createChild("Name");
            strip.setAnchors({0, 0}, {1, 0});
            strip.setOffsetMin({10, 0});
            strip.setOffsetMax({-10, 100});
            auto& name = strip.addComponent<Text>();
            name.setFontSize(32);
            // This row is not in the list yet, so row 0 gets Recipe 0 and Recipe 1, and the number
            // matches the index in names.
            name.setText("Recipe " + std::to_string(rows.size() * 2 + static_cast<std::size_t>(c)));
            names.push_back(&name);
            fitters.push_back(&fitter);
        }
        rows.push_back(&row);
        return row;
    }

    // The next pass lays out every object, and everything worked out from
    // the rectangles is worked out afresh.
    void markEverything()
    {
        scene.forEachObject([](SceneObject& object) { object.markLayoutDirty(); });
        scene.geometryChanged();
    }

    // Everything a pass gives each object, in tree order.
    std::vector<std::string> snapshot() const
    {
        std::vector<std::string> out;
        scene.forEachObject([&](SceneObject& object) {
            // A stream prints six significant digits by default, which sets the tolerance of the
            // comparison: 1234.567 and 1234.568 both come out as 1234.57.
            std::ostringstream line;
            auto rect = [&](const Rect& r) { line << r.x << "," << r.y << " " << r.width << "x" << r.height << " "; };
            line << object.path() << (object.isActiveSelf() ? " " : " (inactive) ");
            rect(object.rect());
            rect(object.canvasRect());
            rect(object.screenRect());
            line << "reach ";
            rect(object.reachInParent());
            line << "clip " << object.isClipped() << " ";
            if (object.isClipped())
                rect(object.clipRect());
            line << "opacity " << object.opacity() << " scale " << object.scaleFactor();
            // Line origins are recorded too, since text can wrap differently inside a rectangle
            // that keeps its size.
            if (const Text* text = object.widgets().text) {
                line << " lines " << text->lineCount();
                for (const TextLine& l : text->lines())
                    line << " @" << l.origin.x << "," << l.origin.y;
            }
            out.push_back(line.str());
        });
        return out;
    }
};

// Returns an empty string when both snapshots agree. The sizes are compared first because the loop
// indexes both lists by the length of one. It stops at the first difference, as one misplaced row
// can shift many objects after it.
std::string firstDifference(const std::vector<std::string>& skipping, const std::vector<std::string>& full)
{
    if (skipping.size() != full.size())
        return "object counts differ: " + std::to_string(skipping.size()) + " vs " + std::to_string(full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (skipping[i] != full[i])
            return "skipping gave\n  " + skipping[i] + "\na full pass gave\n  " + full[i];
    }
    return "";
}

// A change is applied to four fresh grids, so apply must do the same on each run and reach its
// objects through the grid it is given.
struct Change {
    const char* name;
    std::function<void(Grid&)> apply;
};

// One runtime at a time: each grid is made, changed, laid out `passes`
// times (every object marked before each pass when `full`) and read.
std::vector<std::string> afterChange(const Change& change, bool full, int passes)
{
    // Two passes and a read bring the grid to rest before the change. Without them the first pass
    // after the change would be laying out a new grid, and there would be nothing to skip.
    Grid g;
    g.scene.layout();
    g.scene.layout();
    // Read as a frame's drawing reads it.
    g.snapshot();
    change.apply(g);
    for (int i = 0; i < passes; ++i) {
        if (full)
            g.markEverything();
        g.scene.layout();
    }
    // Values worked out from rectangles are dropped once more after the last pass, so the snapshot
    // derives them from the final rectangles.
    if (full)
        g.scene.geometryChanged();
    return g.snapshot();
}

TEST(LayoutPassTest, SkippingUnchangedObjectsGivesWhatAFullPassGives)
{
    const std::string longName(400, 'w');
    // No expected layout is written down: a full pass over an identical grid supplies it. Covering
    // another kind of change takes just one more entry.
    const Change changes[] = {
        {"a name grows to many lines", [&](Grid& g) { g.names[7]->setText("A much longer name " + longName); }},
        {"the heading grows and pushes every row down",
         [](Grid& g) { g.heading->setText("Recipes\nfor the grill\nand the smoker"); }},
        {"the text's size changes", [](Grid& g) { g.heading->setFontSize(80); }},
        {"a row is added at the end", [](Grid& g) { g.addRow(); }},
        {"an empty object joins the stack", [](Grid& g) { g.content->createChild("Spacer"); }},
        {"a tag grows in a row that leaves its children's sizes alone",
         [](Grid& g) { g.tags->child(1).setSizeDelta({120, 150}); }},
        {"a row is added in the middle", [](Grid& g) { g.addRow().setSiblingIndex(10); }},
        {"a row is moved to the end", [](Grid& g) { g.rows[4]->setAsLastSibling(); }},
        {"a row is removed", [](Grid& g) { g.rows[3]->destroy(); }},
        {"a card is hidden", [](Grid& g) { g.rows[2]->child(0).setActive(false); }},
        {"a row is hidden", [](Grid& g) { g.rows[2]->setActive(false); }},
        {"a card changed while hidden is shown again",
         [](Grid& g) {
             // Row 5 holds names[10] and fitters[11]. They are edited after a pass has seen the
             // row hidden, and two more passes run before it is shown, so the need to lay them out
             // must outlast those passes.
             g.rows[5]->setActive(false);
             g.scene.layout();
             g.names[10]->setText("Renamed while hidden " + std::string(200, 'x'));
             g.fitters[11]->setAspectRatio(0.5f);
             g.scene.layout();
             g.scene.layout();
             g.rows[5]->setActive(true);
         }},
        {"the list is scrolled", [](Grid& g) { g.scroll->setVerticalNormalizedPosition(0.4f); }},
        {"a picture's proportions change", [](Grid& g) { g.fitters[9]->setAspectRatio(0.6f); }},
        {"a row's height changes", [](Grid& g) { g.rows[6]->getComponent<LayoutElement>()->setMinHeight(650); }},
        {"the stack's spacing changes",
         [](Grid& g) { g.content->getComponent<VerticalStack>()->setSpacing(45); }},
        {"a card's own offsets change", [](Grid& g) { g.rows[8]->child(1).child(1).setOffsetMax({-40, 160}); }},
        {"the screen turns", [](Grid& g) { g.runtime.device().setScreenSize(1920, 1080); }},
        {"the list fades", [](Grid& g) { g.view->getComponent<FadingGroup>()->setAlpha(0.25f); }},
        {"a card's clipping is turned off",
         [](Grid& g) { g.rows[1]->child(0).child(0).getComponent<ClipMask>()->setEnabled(false); }},
        {"a card is turned", [](Grid& g) { g.rows[1]->child(1).setRotation(30); }},
        {"a laid-out name strip is stretched over its card", [](Grid& g) { g.rows[8]->child(0).child(1).stretchToParent(); }},
        {"a card its row's stack places is moved by hand",
         [](Grid& g) { g.rows[3]->child(1).setAnchoredPosition({300, -50}); }},
        {"a row is copied into the middle of the list", [](Grid& g) { g.rows[2]->clone(g.content).setSiblingIndex(3); }},
        {"a card moves to another row, keeping its place on screen",
         [](Grid& g) { g.rows[2]->child(0).setParent(g.rows[4], KeepWorldPosition::Yes); }},
        {"a row leaves the stack's layout", [](Grid& g) { g.rows[3]->getComponent<LayoutElement>()->setIgnoreLayout(true); }},
        {"the stack's padding changes",
         [](Grid& g) { g.content->getComponent<VerticalStack>()->setPadding({50, 10, 70, 5}); }},
        {"a row is destroyed while the scene walks its tree",
         [](Grid& g) {
             // The guard lasts until this function returns, so the row is destroyed during a walk
             // and the layout passes come after it.
             Scene::WalkGuard walk(g.scene);
             g.rows[3]->destroy();
         }},
        {"the list's view shrinks while scrolled to the end",
         [](Grid& g) {
             // Position 0 is the end of the list. The pass in between puts the content there
             // before the view's height drops from 1720 to 1020.
             g.scroll->setVerticalNormalizedPosition(0);
             g.scene.layout();
             g.view->setOffsetMax({0, -900});
         }},
        {"a tag that keeps its size is moved by hand", [](Grid& g) { g.tags->child(2).setAnchoredPosition({5, 5}); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Index 0 holds the state after one pass, index 1 after two. A change that needs a second
        // pass to settle is thus compared at the same stage on both sides.
        std::vector<std::string> skipping[2] = {afterChange(change, false, 1), afterChange(change, false, 2)};
        std::vector<std::string> full[2] = {afterChange(change, true, 1), afterChange(change, true, 2)};
        EXPECT_EQ(firstDifference(skipping[0], full[0]), "");
        // And in the frame after.
        EXPECT_EQ(firstDifference(skipping[1], full[1]), "");
    }
}

// The counters keep adding up over the scene's life, so a test copies them first and subtracts.
// The braces fill the fields by position, in the order passes, measured, resolved, placed.
LayoutPass::Counts since(const LayoutPass::Counts& before, const LayoutPass::Counts& now)
{
    return {now.passes - before.passes, now.measured - before.measured, now.resolved - before.resolved,
            now.placed - before.placed};
}

TEST(LayoutPassTest, AListAtRestIsNotLaidOutAgain)
{
    Grid g;
    g.scene.layout();
    g.scene.layout();
    LayoutPass::Counts before = g.scene.layoutCounts();
    for (int i = 0; i < 5; ++i)
        g.runtime.frame(1.0 / 60.0);
    LayoutPass::Counts work = since(before, g.scene.layoutCounts());
    // A pass still runs in each frame; the zeros below show that it found nothing to do.
    EXPECT_EQ(work.passes, 5u);
    EXPECT_EQ(work.measured, 0u);
    EXPECT_EQ(work.resolved, 0u);
    EXPECT_EQ(work.placed, 0u);
}

TEST(LayoutPassTest, ScrollingPutsTheContentNotItsRowsAndFarCellsStillGetTheirPlaceOnScreen)
{
    Grid g;
    g.scene.layout();
    g.scene.layout();
    SceneObject& far = g.rows[58]->child(0);
    // Screen y grows upward, so a negative value is below the screen. Having been read before the
    // scroll, the position must not be answered from an outdated value afterwards.
    ASSERT_LT(far.screenPosition().y, 0) << "the fixture's row 58 starts below the screen";

    LayoutPass::Counts before = g.scene.layoutCounts();
    g.scroll->setVerticalNormalizedPosition(0.2f);
    g.scene.layout();
    g.scroll->setVerticalNormalizedPosition(0.2f + 0.01f);
    g.scene.layout();
    LayoutPass::Counts work = since(before, g.scene.layoutCounts());
    // The content's rectangle on each axis, in each frame: nothing of the
    // sixty rows.
    EXPECT_LE(work.resolved, 4u);
    // Scrolling moves the content without changing the size of anything in it, so nothing needs
    // measuring.
    EXPECT_EQ(work.measured, 0u);

    // Scrolled to the end, the far card is on screen where its row is.
    g.scroll->setVerticalNormalizedPosition(0);
    g.scene.layout();
    // At the end of the list the content's lower edge is at y 0. Above the padding of 20 comes row
    // 59 at 20 to 420, then a gap of 20, so row 58 spans 440 to 840 and its middle is at 640.
    Vec2 at = far.screenPosition();
    EXPECT_GT(at.y, 0);
    EXPECT_LT(at.y, 1720);
    Rect row = g.rows[58]->screenRect();
    // The card fills its row's height, so their middles agree.
    EXPECT_FLOAT_EQ(at.y, row.y + row.height * 0.5f);
}

} // namespace
} // namespace platform::ui::testing
