// The anchored rectangle: where an object lands in its parent for every kind
// of anchor, and how the derived values (anchored position, size delta)
// move the stored offsets.

#include "platform/ui/AnchoredRect.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Inputs a rectangle stores, and what it must yield from them. The origin is the parent's
// bottom-left corner, with y growing upwards.
struct RectCase {
    const char* name;
    Vec2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;
    // In a 200 x 100 parent.
    Rect expected;
    // offsetMin + pivot * sizeDelta. In the upper-right case that is -60 + 0.5 * 50 = -35 across
    // and -40 + 0.5 * 35 = -22.5 up.
    Vec2 anchoredPosition;
    // offsetMax - offsetMin, the size beyond what the anchors span. Margins on a stretched
    // rectangle make it negative: -30 - 10 = -40 across.
    Vec2 sizeDelta;
};

AnchoredRect make(const RectCase& c)
{
    AnchoredRect r;
    r.setAnchors(c.anchorMin, c.anchorMax);
    r.setPivot(c.pivot); // before the offsets, so they stay as given
    r.setOffsetMin(c.offsetMin);
    r.setOffsetMax(c.offsetMax);
    return r;
}

TEST(AnchoredRectTest, ResolvesEveryKindOfAnchor)
{
    const RectCase cases[] = {
        {"point anchor at the centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {0.5f, 0.5f},
         {50, 25, 100, 50}, {0, 0}, {100, 50}},
        {"stretched both ways with margins", {0, 0}, {1, 1}, {10, 20}, {-30, -40}, {0.5f, 0.5f},
         {10, 20, 160, 40}, {-10, -10}, {-40, -60}},
        {"top-left corner, pivot at the top-left", {0, 1}, {0, 1}, {5, -30}, {45, -10}, {0, 1},
         {5, 70, 40, 20}, {5, -10}, {40, 20}},
        {"bottom strip: stretched across, fixed height", {0, 0}, {1, 0}, {0, 0}, {0, 30}, {0.5f, 0},
         {0, 0, 200, 30}, {0, 0}, {0, 30}},
        {"right half, pivot at the right", {0.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {1, 0.5f},
         {100, 0, 100, 100}, {0, 0}, {0, 0}},
        {"a hidden panel 1000 units to the left", {0, 0}, {1, 1}, {-1000, 0}, {-1000, 0}, {0.5f, 0.5f},
         {-1000, 0, 200, 100}, {-1000, 0}, {0, 0}},
        {"upper-right corner with negative offsets", {1, 1}, {1, 1}, {-60, -40}, {-10, -5}, {0.5f, 0.5f},
         {140, 60, 50, 35}, {-35, -22.5f}, {50, 35}},
    };
    for (const RectCase& c : cases) {
        AnchoredRect r = make(c);
        // An edge is anchor * parent size + offset. With margins, the left edge is 0 * 200 + 10 =
        // 10 and the right 1 * 200 - 30 = 170, so the width is 160.
        EXPECT_EQ(r.resolve({200, 100}), c.expected) << c.name;
        EXPECT_EQ(r.anchoredPosition(), c.anchoredPosition) << c.name;
        EXPECT_EQ(r.sizeDelta(), c.sizeDelta) << c.name;
    }
}

TEST(AnchoredRectTest, AnchoredPositionMovesBothOffsetsAndKeepsTheSize)
{
    AnchoredRect r;
    r.setAnchors({0, 0}, {1, 1});
    r.setOffsetMin({-1000, 0});
    r.setOffsetMax({-1000, 0});

    // Both offsets shift by the same (1000, 250). The size delta is zero, so the pivot plays no
    // part.
    r.setAnchoredPosition({0, 250});

    EXPECT_EQ(r.offsetMin(), Vec2(0, 250));
    EXPECT_EQ(r.offsetMax(), Vec2(0, 250));
    EXPECT_EQ(r.resolve({200, 100}), (Rect{0, 250, 200, 100}));
}

TEST(AnchoredRectTest, PivotAndSizeCanBeSetInAnyOrder)
{
    // A 100 x 40 box hanging 10 units below the top-centre of its parent.
    AnchoredRect first;
    first.setAnchors({0.5f, 1}, {0.5f, 1});
    first.setPivot({0.5f, 1});
    first.setAnchoredPosition({0, -10});
    first.setSizeDelta({100, 40});

    AnchoredRect second;
    second.setAnchors({0.5f, 1}, {0.5f, 1});
    second.setSizeDelta({100, 40});
    second.setAnchoredPosition({0, -10});
    // Setting the pivot last must hold the anchored position and size delta and recompute the
    // offsets: offsetMin becomes (0 - 0.5 * 100, -10 - 1 * 40) = (-50, -50), which from the anchor
    // point (100, 100) gives the corner (50, 50).
    second.setPivot({0.5f, 1});

    Rect expected{50, 50, 100, 40};
    EXPECT_EQ(first.resolve({200, 100}), expected);
    EXPECT_EQ(second.resolve({200, 100}), expected);
}

TEST(AnchoredRectTest, SizeDeltaGrowsAroundThePivot)
{
    AnchoredRect r;
    r.setAnchors({0, 0}, {0, 0});
    r.setPivot({0, 1}); // grows downwards and to the right
    r.setAnchoredPosition({10, 90});
    r.setSizeDelta({30, 20});
    EXPECT_EQ(r.resolve({200, 100}), (Rect{10, 70, 30, 20}));

    // The pivot is on the top edge, so that stays at 90 while the bottom drops from 90 - 20 = 70
    // to 90 - 50 = 40.
    r.setSizeDelta({30, 50});
    EXPECT_EQ(r.resolve({200, 100}), (Rect{10, 40, 30, 50}));
    EXPECT_EQ(r.anchoredPosition(), Vec2(10, 90));
}

TEST(AnchoredRectTest, PlaceAlongKeepsTheAnchorsOfThatAxis)
{
    AnchoredRect r;
    r.setAnchors({0, 0}, {1, 1});
    // Axis, parent size along it, start, size. The offsets make up for the stretched anchors:
    // offsetMin is 20 and offsetMax 20 + 50 - 200 = -130, so a parent 300 wide gives 300 - 130 -
    // 20 = 150.
    r.placeAlong(0, 200, 20, 50);
    r.placeAlong(1, 100, 10, 30);
    EXPECT_EQ(r.anchorMin(), Vec2(0, 0));
    EXPECT_EQ(r.anchorMax(), Vec2(1, 1));
    EXPECT_EQ(r.resolve({200, 100}), (Rect{20, 10, 50, 30}));
    // Stretched anchors: the parent growing grows the rectangle.
    EXPECT_EQ(r.resolve({300, 100}).width, 150);
}

} // namespace
} // namespace platform::ui
