// Waiting for an object to come near the screen: the wait ends in the
// frame after the one whose layout brought it within the margin, and the
// objects far off screen are not looked at while they wait.

#include "UiTestSupport.h"

#include "platform/ui/ClipMask.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::ui::testing {
namespace {

// A card that waits until it is near the screen, as a list cell does before
// loading its picture.
class WaitingCard : public SceneComponent {
public:
    bool near = false;

    void waitUntilNear(float margin) { startSequence(waitFor(margin)); }

private:
    Sequence waitFor(float margin)
    {
        auto wait = scene()->untilNearScreen(*object(), margin);
        co_await wait;
        near = true;
    }
};

// Waits until another object is far from the screen, or near it.
class Watcher : public SceneComponent {
public:
    bool woken = false;

    void waitFor(SceneObject& target, bool far) { startSequence(wait(target, far)); }

private:
    Sequence wait(SceneObject& target, bool far)
    {
        auto signal = far ? scene()->untilFarFromScreen(target, 100) : scene()->untilNearScreen(target, 100);
        co_await signal;
        woken = true;
    }
};

class NearScreenTest : public SceneTest {
protected:
    static constexpr int rowCount = 500;
    static constexpr float rowHeight = 100;

    NearScreenTest()
    {
        SceneObject& view = box(canvas, "View", 0, 0, 1080, 1920);
        view.addComponent<ClipMask>();
        scroll = &view.addComponent<ScrollView>();
        content = &view.createChild("Content");
        content->setAnchors({0, 1}, {1, 1});
        content->setPivot({0.5f, 1});
        content->setOffsetMin({0, -rowHeight * rowCount});
        content->setOffsetMax({0, 0});
        scroll->setContent(content);
        for (int i = 0; i < rowCount; ++i) {
            // Row 0 at the top.
            SceneObject& row = box(*content, "Row" + std::to_string(i), 0, rowHeight * (rowCount - 1 - i), 1080,
                                   rowHeight);
            cards.push_back(&row.addComponent<WaitingCard>());
        }
        frame();
        for (WaitingCard* card : cards)
            card->waitUntilNear(margin);
    }

    // Scrolls so that row `row` is at the top of the screen.
    void scrollTo(int row)
    {
        content->setAnchoredPosition({0, rowHeight * static_cast<float>(row)});
        frame();
    }

    const float margin = 360;
    ScrollView* scroll = nullptr;
    SceneObject* content = nullptr;
    std::vector<WaitingCard*> cards;
};

TEST_F(NearScreenTest, CardsWakeAsTheyComeWithinTheMarginAndNotBefore)
{
    frame();
    // On screen, or centred no more than 360 px below it: rows 0 to 22.
    EXPECT_TRUE(cards[0]->near);
    EXPECT_TRUE(cards[22]->near);
    EXPECT_FALSE(cards[23]->near);
    EXPECT_FALSE(cards[400]->near);

    scrollTo(380);
    frame();
    EXPECT_TRUE(cards[380]->near);
    EXPECT_TRUE(cards[402]->near);
    EXPECT_FALSE(cards[403]->near);
    // The rows scrolled past in one go never came near.
    EXPECT_FALSE(cards[200]->near);
}

TEST_F(NearScreenTest, CardsFarOffScreenAreNotLookedAtWhileTheyWait)
{
    frame();
    std::uint64_t before = scene.nearScreenWatches().visits();
    for (int row = 10; row < 20; ++row)
        scrollTo(row);
    // Each frame: the canvas, the view, the content and the rows in the band
    // around the screen (19 on screen, about 8 in the margins), not the
    // hundreds still waiting further down.
    EXPECT_LE(scene.nearScreenWatches().visits() - before, 10u * 40);
    EXPECT_GT(scene.nearScreenWatches().waitingObjects(), 400u);
    // At rest nothing is looked at.
    before = scene.nearScreenWatches().visits();
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(scene.nearScreenWatches().visits(), before);
}

// A watch ends with the object it watches, whoever waits on it: nothing
// looks at a freed object, and the waiting goes on until its owner stops it.
TEST_F(NearScreenTest, AWatchedObjectThatGoesTakesItsWatchesAlong)
{
    frame();
    SceneObject& onScreen = *cards[3]->object();
    SceneObject& below = *cards[450]->object();
    for (bool far : {true, false}) {
        SCOPED_TRACE(far ? "far from the screen" : "near the screen");
        SceneObject& target = far ? onScreen : below;
        Watcher& watcher = canvas.createChild("Watcher").addComponent<Watcher>();
        watcher.waitFor(target, far);
        std::size_t waiting = scene.nearScreenWatches().waitingObjects();
        target.destroy();
        // Freed in the next frame's layout step, whose pass has moved
        // something, so the watches are looked at.
        frame();
        frame();
        EXPECT_FALSE(watcher.woken);
        EXPECT_EQ(scene.nearScreenWatches().waitingObjects(), waiting - 1);
    }
}

} // namespace
} // namespace platform::ui::testing
