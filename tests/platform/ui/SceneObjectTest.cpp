// The screen tree: positions with y up, sibling order, re-parenting, paths,
// and the canvas scale between canvas units and screen pixels.

#include "UiTestSupport.h"

#include "platform/ui/CanvasScaler.h"

#include <gtest/gtest.h>

namespace platform::ui::testing {
namespace {

using SceneObjectTest = SceneTest;

TEST_F(SceneObjectTest, ChildrenSitFromTheirParentsLowerLeftCornerWithYUp)
{
    // A header along the top of the canvas, a button near the header's
    // lower-left corner.
    SceneObject& header = canvas.createChild("Header");
    header.setAnchors({0, 1}, {1, 1});
    header.setPivot({0.5f, 1});
    header.setSizeDelta({0, 200});
    header.setAnchoredPosition({0, 0});
    SceneObject& button = box(header, "Button", 10, 20, 100, 50);

    scene.layout();

    EXPECT_EQ(header.rect(), (Rect{0, 1720, 1080, 200}));
    EXPECT_EQ(button.rect(), (Rect{10, 20, 100, 50}));
    EXPECT_EQ(button.canvasRect(), (Rect{10, 1740, 100, 50}));
    EXPECT_EQ(button.screenRect(), (Rect{10, 1740, 100, 50}));
    // The pivot, at the centre by default.
    EXPECT_EQ(button.screenPosition(), Vec2(60, 1765));
}

TEST_F(SceneObjectTest, CanvasScaleTurnsCanvasUnitsIntoPixels)
{
    // Laid out for a screen twice this size: every unit is half a pixel.
    auto& scaler = canvas.addComponent<CanvasScaler>();
    scaler.setReferenceResolution({2160, 3840});
    SceneObject& button = box(canvas, "Button", 100, 200, 300, 100);

    scene.layout();

    EXPECT_FLOAT_EQ(scene.scaleFactor(), 0.5f);
    EXPECT_EQ(scene.canvasSize(), Vec2(2160, 3840));
    EXPECT_EQ(button.canvasRect(), (Rect{100, 200, 300, 100}));
    EXPECT_EQ(button.screenRect(), (Rect{50, 100, 150, 50}));
    EXPECT_EQ(button.screenPosition(), Vec2(125, 125));
}

TEST_F(SceneObjectTest, RotationTurnsAboutThePivotAndCarriesTheChildren)
{
    SceneObject& spinner = box(canvas, "Spinner", 100, 100, 200, 100);
    SceneObject& dot = box(spinner, "Dot", 190, 40, 10, 20); // at the right end
    spinner.setRotation(90);

    scene.layout();

    // The pivot stays; the box stands upright around it.
    EXPECT_EQ(spinner.screenPosition(), Vec2(200, 150));
    Rect turned = spinner.screenRect();
    EXPECT_NEAR(turned.x, 150, 1e-3);
    EXPECT_NEAR(turned.y, 50, 1e-3);
    EXPECT_NEAR(turned.width, 100, 1e-3);
    EXPECT_NEAR(turned.height, 200, 1e-3);
    // The right end is now the top end.
    EXPECT_NEAR(dot.screenPosition().x, 200, 1e-3);
    EXPECT_NEAR(dot.screenPosition().y, 245, 1e-3);
}

TEST_F(SceneObjectTest, SiblingOrderMoves)
{
    SceneObject& list = canvas.createChild("List");
    for (const char* name : {"a", "b", "c", "d"})
        list.createChild(name);
    auto order = [&] {
        std::string names;
        for (int i = 0; i < list.childCount(); ++i)
            names += list.child(i).name();
        return names;
    };

    list.child(0).setAsLastSibling();
    EXPECT_EQ(order(), "bcda");
    list.child(3).setSiblingIndex(1);
    EXPECT_EQ(order(), "bacd");
    list.child(1).setSiblingIndex(99); // past the end: last
    EXPECT_EQ(order(), "bcda");
    list.child(2).setAsFirstSibling();
    EXPECT_EQ(order(), "dbca");
    list.child(0).setSiblingIndex(2); // forwards by two
    EXPECT_EQ(order(), "bcda");
    EXPECT_EQ(list.findChild("d")->siblingIndex(), 2);
}

TEST_F(SceneObjectTest, SetParentKeepsLocalValuesOrTheScreenPosition)
{
    SceneObject& left = box(canvas, "Left", 0, 0, 500, 500);
    SceneObject& right = box(canvas, "Right", 500, 300, 500, 500);
    SceneObject& moved = box(left, "Moved", 100, 100, 50, 50);
    SceneObject& kept = box(left, "Kept", 200, 200, 50, 50);
    scene.layout();
    Vec2 keptBefore = kept.screenPosition();

    moved.setParent(&right);
    kept.setParent(&right, KeepWorldPosition::Yes);
    scene.layout();

    EXPECT_EQ(moved.parent(), &right);
    EXPECT_EQ(moved.siblingIndex(), 0);
    EXPECT_EQ(kept.siblingIndex(), 1); // always as the last child
    EXPECT_EQ(moved.screenPosition(), Vec2(625, 425));
    EXPECT_EQ(kept.screenPosition(), keptBefore);
    EXPECT_EQ(left.childCount(), 0);
}

TEST_F(SceneObjectTest, SetParentToNullMakesARoot)
{
    SceneObject& panel = canvas.createChild("Panel");
    panel.setParent(nullptr);
    EXPECT_EQ(panel.parent(), nullptr);
    ASSERT_EQ(scene.rootCount(), 2);
    EXPECT_EQ(&scene.root(1), &panel);
}

TEST_F(SceneObjectTest, FindsObjectsByPath)
{
    SceneObject& panels = canvas.createChild("Panels");
    SceneObject& recipes = panels.createChild("Recipes");
    SceneObject& title = recipes.createChild("Title");
    panels.createChild("Shopping").createChild("Title");

    EXPECT_EQ(scene.find("Canvas/Panels/Recipes/Title"), &title);
    EXPECT_EQ(scene.find("Canvas"), &canvas);
    EXPECT_EQ(panels.find("Recipes/Title"), &title);
    EXPECT_EQ(title.path(), "Canvas/Panels/Recipes/Title");
    EXPECT_EQ(scene.find("Canvas/Panels/Missing/Title"), nullptr);
    EXPECT_EQ(scene.find("Elsewhere/Panels"), nullptr);
}

TEST_F(SceneObjectTest, ActiveInHierarchyFollowsEveryParent)
{
    SceneObject& panel = canvas.createChild("Panel");
    SceneObject& row = panel.createChild("Row");
    SceneObject& cell = row.createChild("Cell");

    panel.setActive(false);
    EXPECT_FALSE(cell.isActiveInHierarchy());
    EXPECT_TRUE(cell.isActiveSelf());

    row.setActive(false);
    panel.setActive(true);
    EXPECT_FALSE(cell.isActiveInHierarchy());

    // Moving the cell out of the inactive row makes it active again.
    cell.setParent(&panel);
    EXPECT_TRUE(cell.isActiveInHierarchy());

    // A child made under an inactive object starts inactive in the hierarchy.
    EXPECT_FALSE(row.createChild("Late").isActiveInHierarchy());
}

TEST_F(SceneObjectTest, InactiveObjectsAreNotLaidOut)
{
    SceneObject& shown = box(canvas, "Shown", 0, 0, 10, 10);
    SceneObject& hidden = box(canvas, "Hidden", 0, 0, 10, 10);
    hidden.setActive(false);
    scene.layout();
    shown.setOffsetMax({20, 20});
    hidden.setOffsetMax({20, 20});
    scene.layout();
    EXPECT_EQ(shown.width(), 20);
    EXPECT_EQ(hidden.width(), 0) << "never laid out while inactive";
}

} // namespace
} // namespace platform::ui::testing
