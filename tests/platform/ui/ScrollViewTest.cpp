// Scroll views: the normalised position, dragging, the wheel, and keeping
// the content inside its bounds when it shrinks.

#include "UiTestSupport.h"

#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/VerticalStack.h"

#include <gtest/gtest.h>

namespace platform::ui::testing {
namespace {

class ScrollViewTest : public SceneTest {
protected:
    ScrollViewTest()
    {
        viewport.addComponent<PictureView>();
        viewport.addComponent<ClipMask>();
        content.setAnchors({0, 1}, {1, 1});
        content.setPivot({0.5f, 1});
        content.setSizeDelta({0, 0});
        auto& stack = content.addComponent<VerticalStack>();
        stack.setControlChildWidth(true);
        stack.setControlChildHeight(true);
        stack.setChildForceExpandHeight(false);
        content.addComponent<ContentSizeFitter>().setVerticalFit(FitMode::PreferredSize);
        scroll.setContent(&content);
        addRows(10); // 3000 units of content in a 1000-unit view
        frame();
    }

    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
            content.createChild("Row").addComponent<LayoutElement>().setPreferredHeight(300);
    }

    SceneObject& viewport = box(canvas, "Viewport", 100, 100, 400, 1000);
    ScrollView& scroll = viewport.addComponent<ScrollView>();
    SceneObject& content = viewport.createChild("Content");
};

TEST_F(ScrollViewTest, NormalisedPositionRunsFromTopToBottom)
{
    struct Case {
        float normalised;
        float contentY; // anchored position: how far the content is scrolled up
    };
    const Case cases[] = {{1, 0}, {0, 2000}, {0.5f, 1000}, {0.75f, 500}, {-3, 2000}, {7, 0}};

    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1) << "a new list starts at the top";
    for (const Case& c : cases) {
        scroll.setVerticalNormalizedPosition(c.normalised);
        EXPECT_FLOAT_EQ(content.anchoredPosition().y, c.contentY) << c.normalised;
        EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), std::clamp(c.normalised, 0.0f, 1.0f));
        frame();
        // The first row's top follows the content.
        EXPECT_FLOAT_EQ(content.child(0).screenRect().top(), 1100 + c.contentY) << c.normalised;
    }
}

TEST_F(ScrollViewTest, TheContentFollowsADragAndStopsAtItsEnds)
{
    drag({300, 500}, {300, 900}); // finger moves up 400 pixels
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 400);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.8f);

    drag({300, 200}, {300, 1050}); // far past the bottom of the list
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 1250);
    drag({300, 200}, {300, 1100});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 2000);

    drag({300, 1000}, {300, 100}); // and back past the top
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 1100);
    drag({300, 1090}, {300, -200});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0);
    EXPECT_FALSE(scroll.isDragging());
}

TEST_F(ScrollViewTest, ADragInPixelsMovesCanvasUnitsAtTheCanvasScale)
{
    auto& scaler = canvas.addComponent<CanvasScaler>();
    scaler.setReferenceResolution({2160, 3840}); // half a pixel per unit
    frame();
    // The viewport is now at (50, 50) pixels, 200 x 500.
    drag({150, 200}, {150, 300});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 200);
}

TEST_F(ScrollViewTest, TheWheelScrollsBySteps)
{
    scroll.setScrollSensitivity(40);
    runtime.queueInput(InputEvent::wheel(300, 500, 0, -3)); // towards the user: further down the list
    frame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 120);
    runtime.queueInput(InputEvent::wheel(300, 500, 0, 10));
    frame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0);
    // Over something else, the list does not move.
    runtime.queueInput(InputEvent::wheel(900, 500, 0, -3));
    frame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0);
}

TEST_F(ScrollViewTest, ShrinkingContentIsPulledBackInsideTheView)
{
    scroll.setVerticalNormalizedPosition(0);
    ASSERT_FLOAT_EQ(content.anchoredPosition().y, 2000);
    for (int i = 0; i < 5; ++i)
        content.child(content.childCount() - 1).destroy();

    frame();
    EXPECT_FLOAT_EQ(content.height(), 1500);
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 500) << "its bottom now meets the view's bottom";

    // Shorter than the view: it sits at the top and cannot move.
    for (int i = 0; i < 3; ++i)
        content.child(content.childCount() - 1).destroy();
    frame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0);
    drag({300, 500}, {300, 900});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1);
}

TEST_F(ScrollViewTest, ARestoredPositionHoldsOnceTheListIsBack)
{
    // Leaving a list scrolled down, emptying it, filling it again, then
    // putting the remembered position back at the end of the frame.
    scroll.setVerticalNormalizedPosition(0.5f);
    float remembered = content.anchoredPosition().y;
    while (content.childCount() > 0)
        content.child(0).destroy();
    frame();
    addRows(10);
    frame();
    content.setAnchoredPosition({0, remembered});
    frame();
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 1000);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.5f);
}

TEST_F(SceneTest, HorizontalScrollingRunsFromLeftToRight)
{
    SceneObject& strip = box(canvas, "Strip", 0, 0, 500, 200);
    auto& scroll = strip.addComponent<ScrollView>();
    scroll.setHorizontal(true);
    scroll.setVertical(false);
    SceneObject& content = strip.createChild("Content");
    content.setAnchors({0, 0}, {0, 1});
    content.setPivot({0, 0.5f});
    content.setSizeDelta({2000, 0});
    content.setAnchoredPosition({0, 0});
    scroll.setContent(&content);
    frame();

    EXPECT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 0) << "starts at its left end";
    scroll.setHorizontalNormalizedPosition(1);
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, -1500);
    scroll.setHorizontalNormalizedPosition(0.2f);
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, -300);

    // A vertical drag does nothing; a drag to the left shows more.
    drag({250, 100}, {250, 190});
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0);
    drag({400, 100}, {100, 100});
    EXPECT_FLOAT_EQ(content.anchoredPosition().x, -600);
    EXPECT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 0.4f);
}

} // namespace
} // namespace platform::ui::testing
