// Pictures: counted handles, textures the renderer attaches, releasing what
// nothing holds, and how a picture widget fits a picture.

#include "UiTestSupport.h"

#include "platform/ui/PictureRegistry.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"

#include <gtest/gtest.h>

#include <future>

namespace platform::ui::testing {
namespace {

// The registry tests fill a bare PictureRegistry with solid images of known size, keep or drop the
// returned handles, and then read counts, byte totals and return values to see what went. Textures
// that count their own destruction and a disposer that records buffer sizes show when each part of
// a picture is let go. The SceneTest cases run the same release through a scene, where widgets
// hold the handles and worker threads take the pixels. The last two tests check only the
// rectangles a picture is fitted into.
Image solid(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    // Sized from the width and height, so both must be set first. The byte totals below count four
    // bytes a pixel: a 4 x 4 image takes 64.
    image.rgba.assign(image.byteSize(), 0xFF);
    return image;
}

// A renderer's texture that says when it is freed.
class CountedTexture : public PictureTexture {
public:
    explicit CountedTexture(int& freed) : m_freed(freed) {}
    ~CountedTexture() override { ++m_freed; }

private:
    // The counter belongs to the test and must outlive the texture. The tests declare it after the
    // registry, so it dies first; each counted texture therefore has to be released before its
    // test ends.
    int& m_freed;
};

TEST(PictureRegistryTest, ReleaseUnusedDropsOnlyPicturesNothingHolds)
{
    PictureRegistry pictures;
    int texturesFreed = 0;
    Picture placeholder = pictures.add(solid(4, 4), "placeholder");
    Picture shown = pictures.add(solid(8, 6), "images/3/ribs.jpg");
    Picture copyOfShown = shown;
    // The handle add() returns is a temporary that dies with this statement. An attached texture
    // does not count as a hold, so the picture is unheld from here on, yet it stays in the
    // registry until a release.
    pictures.attachTexture(pictures.add(solid(2, 2), "old thumbnail"), std::make_unique<CountedTexture>(texturesFreed));
    pictures.attachTexture(shown, std::make_unique<CountedTexture>(texturesFreed));
    pictures.add(solid(16, 16), "dropped download");
    ASSERT_EQ(pictures.count(), 4u);
    ASSERT_EQ(pictures.textureCount(), 2u);

    EXPECT_EQ(pictures.releaseUnused(), 2);
    EXPECT_EQ(pictures.count(), 2u);
    EXPECT_EQ(texturesFreed, 1) << "the unheld picture's texture went with it";
    EXPECT_EQ(pictures.textureCount(), 1u);
    // The 4 x 4 and 8 x 6 pictures remain: 64 pixels, 256 bytes.
    EXPECT_EQ(pictures.byteCount(), (4 * 4 + 8 * 6) * 4u);

    // Letting go of one of two handles keeps the picture.
    shown = Picture();
    EXPECT_EQ(pictures.releaseUnused(), 0);
    copyOfShown = Picture();
    EXPECT_EQ(pictures.releaseUnused(), 1);
    EXPECT_EQ(texturesFreed, 2);
    EXPECT_EQ(pictures.releaseUnused(), 0);
    EXPECT_EQ(placeholder.width(), 4);
}

TEST(PictureRegistryTest, OverTheMemoryLimitUnheldPicturesGoOldestFirst)
{
    PictureRegistry pictures;
    const std::size_t picture = 10 * 10 * 4;
    // Room for three pictures of 400 bytes each, 1200 in all.
    pictures.setMemoryLimit(3 * picture);
    // Each unheld picture's texture says when it goes.
    int firstGone = 0;
    int secondGone = 0;
    Picture shownOldest = pictures.add(solid(10, 10), "shown, oldest");
    pictures.attachTexture(pictures.add(solid(10, 10)), std::make_unique<CountedTexture>(firstGone));
    pictures.attachTexture(pictures.add(solid(10, 10)), std::make_unique<CountedTexture>(secondGone));
    ASSERT_EQ(pictures.count(), 3u) << "at the limit nothing goes";

    // A fourth picture makes 1600 bytes. The search for something to drop passes over the held
    // oldest picture and takes the next one, which brings the total back to 1200.
    Picture fourth = pictures.add(solid(10, 10));
    EXPECT_EQ(firstGone, 1);
    EXPECT_EQ(secondGone, 0) << "only as many go as the limit needs, the oldest";
    EXPECT_EQ(pictures.count(), 3u);
    EXPECT_EQ(pictures.byteCount(), 3 * picture);
    Picture fifth = pictures.add(solid(10, 10));
    EXPECT_EQ(secondGone, 1);
    EXPECT_EQ(shownOldest.width(), 10) << "a held picture stays, however old";

    // All held: over the limit, and nothing to let go.
    Picture sixth = pictures.add(solid(10, 10));
    EXPECT_EQ(pictures.count(), 4u);
    EXPECT_EQ(pictures.byteCount(), 4 * picture);

    // What is let go goes at the next picture.
    fourth = Picture();
    // Dropping the handle alone frees nothing. This add reaches 2000 bytes, and letting the fourth
    // picture go still leaves 1600, over the limit, because the other four are held.
    Picture seventh = pictures.add(solid(10, 10));
    EXPECT_EQ(pictures.count(), 4u);
    EXPECT_EQ(pictures.byteCount(), 4 * picture);
    // Zero shows that the add above had already removed the fourth picture.
    EXPECT_EQ(pictures.releaseUnused(), 0);

    // A lower limit applies at once.
    seventh = Picture();
    // The seventh picture goes, and the three held ones stay at 1200 bytes although the limit is
    // now 800.
    pictures.setMemoryLimit(2 * picture);
    EXPECT_EQ(pictures.count(), 3u);
}

TEST(PictureRegistryTest, ReleaseNowFreesAPictureAtOnceOnlyWhenNothingElseHoldsIt)
{
    PictureRegistry pictures;
    std::vector<std::size_t> handedOver;
    pictures.setPixelDisposer([&](std::vector<std::vector<std::uint8_t>> pixels) {
        for (const auto& each : pixels)
            handedOver.push_back(each.size());
    });
    int texturesFreed = 0;
    // Pictures added before and after the released ones show, at the end, that taking one from the
    // middle leaves the other handles working.
    Picture older = pictures.add(solid(2, 2));
    Picture away = pictures.add(solid(3, 3));
    pictures.attachTexture(away, std::make_unique<CountedTexture>(texturesFreed));
    Picture alsoShown = pictures.add(solid(4, 4));
    Picture secondHandle = alsoShown;
    Picture newer = pictures.add(solid(5, 5));

    // The handle is moved in, so the caller keeps no hold of its own that would stop the release.
    EXPECT_TRUE(pictures.releaseNow(std::move(away)));
    EXPECT_EQ(texturesFreed, 1);
    EXPECT_EQ(handedOver, (std::vector<std::size_t>{3 * 3 * 4}));
    EXPECT_EQ(pictures.count(), 3u);
    EXPECT_EQ(pictures.byteCount(), (2 * 2 + 4 * 4 + 5 * 5) * 4u);

    // Held elsewhere too: only the caller's handle goes.
    EXPECT_FALSE(pictures.releaseNow(std::move(alsoShown)));
    EXPECT_EQ(secondHandle.width(), 4);
    EXPECT_EQ(pictures.count(), 3u);
    // The refused call still used up its handle, which leaves this one as the last hold, so now
    // the picture goes.
    EXPECT_TRUE(pictures.releaseNow(std::move(secondHandle)));
    EXPECT_FALSE(pictures.releaseNow(Picture()));
    EXPECT_EQ(pictures.count(), 2u);
    EXPECT_EQ(older.width(), 2);
    EXPECT_EQ(newer.width(), 5);
}

TEST(PictureRegistryTest, ReleasedPixelsGoToTheDisposerWhileTexturesGoAtOnce)
{
    PictureRegistry pictures;
    std::vector<std::size_t> handedOver;
    pictures.setPixelDisposer([&](std::vector<std::vector<std::uint8_t>> pixels) {
        for (const auto& each : pixels)
            handedOver.push_back(each.size());
    });
    int texturesFreed = 0;
    Picture held = pictures.add(solid(2, 2));
    pictures.attachTexture(pictures.add(solid(3, 3)), std::make_unique<CountedTexture>(texturesFreed));
    pictures.add(solid(4, 4));

    EXPECT_EQ(pictures.releaseUnused(), 2);
    EXPECT_EQ(texturesFreed, 1);
    // One entry per picture, in the order they were added: 36 bytes, then 64.
    EXPECT_EQ(handedOver, (std::vector<std::size_t>{3 * 3 * 4, 4 * 4 * 4}));

    handedOver.clear();
    pictures.add(solid(5, 5));
    // The limit is exactly the 16 bytes of the held picture, so the unheld 100 bytes have to go.
    pictures.setMemoryLimit(2 * 2 * 4);
    EXPECT_EQ(handedOver, (std::vector<std::size_t>{5 * 5 * 4})) << "so do those over the memory limit";
    EXPECT_EQ(held.image().rgba.size(), 2 * 2 * 4u);
}

TEST_F(SceneTest, TheScenesWorkersFreeReleasedPixels)
{
    // With a single thread, the gate task below blocks all other work until it is opened.
    runtime.workers().setThreadCount(1);
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    runtime.workers().submit([gate] { gate.wait(); });
    scene.pictures().add(solid(10, 10));
    scene.pictures().releaseUnused();
    // The gate task counts as pending too, so two means the gate plus one job for the pixels.
    EXPECT_EQ(runtime.workers().pendingCount(), 2u) << "the pixels wait for a worker";
    // Must come before the wait below, which would otherwise never end, as the only worker is
    // stuck at the gate.
    open.set_value();
    runtime.workers().waitUntilIdle();
}

TEST_F(SceneTest, PicturesHeldByWidgetsSurviveARelease)
{
    PictureRegistry& pictures = scene.pictures();
    PictureView& cell = canvas.createChild("Cell").addComponent<PictureView>();
    // The temporary handle is gone after this line, so the widget's own copy is all that keeps the
    // picture.
    cell.setPicture(pictures.add(solid(10, 10)));
    PictureView& destroyedCell = canvas.createChild("Gone").addComponent<PictureView>();
    destroyedCell.setPicture(pictures.add(solid(10, 10)));
    PictureView& emptiedCell = canvas.createChild("Emptied").addComponent<PictureView>();
    emptiedCell.setPicture(pictures.add(solid(10, 10)));

    emptiedCell.clearPicture();
    destroyedCell.object()->destroy();
    frame(); // the destroyed object is freed, and its hold with it

    // The emptied cell's picture and the destroyed cell's picture.
    EXPECT_EQ(pictures.releaseUnused(), 2);
    EXPECT_EQ(pictures.count(), 1u);
    EXPECT_EQ(cell.picture().width(), 10);
}

TEST(PictureTest, AHandleKnowsItsPicture)
{
    PictureRegistry pictures;
    Picture none;
    Picture wide = pictures.add(solid(300, 150), "wide");
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.id(), 0u);
    // A null handle reports a square, not zero.
    EXPECT_FLOAT_EQ(none.aspectRatio(), 1);
    EXPECT_FALSE(wide.isNull());
    EXPECT_FLOAT_EQ(wide.aspectRatio(), 2);
    EXPECT_EQ(wide.name(), "wide");
    EXPECT_NE(wide.id(), pictures.add(solid(1, 1)).id());
    EXPECT_EQ(wide, Picture(wide));
}

TEST(PictureViewTest, PreserveAspectCentresThePicture)
{
    PictureRegistry pictures;
    // Needs no scene or object: drawRect() works from the size it is given and the picture's
    // ratio.
    PictureView view;
    view.setPicture(pictures.add(solid(200, 100)));
    EXPECT_EQ(view.drawRect({400, 400}), (Rect{0, 0, 400, 400})) << "stretched by default";
    view.setPreserveAspect(true);
    // At ratio 2 the width is the tighter side: 400 x 200, with the spare 200 of height split into
    // 100 below and 100 above.
    EXPECT_EQ(view.drawRect({400, 400}), (Rect{0, 100, 400, 200}));
    // Here the height is tighter: 20 high gives 40 wide, and half of the spare 60 is the 30 on the
    // left.
    EXPECT_EQ(view.drawRect({100, 20}), (Rect{30, 0, 40, 20}));
}

TEST_F(SceneTest, ProportionFitterSizesThePicture)
{
    struct Case {
        const char* name;
        ProportionMode mode;
        float ratio;
        Rect expected; // in a 400 x 300 parent, starting as a 200 x 100 box at (10, 10)
    };
    // The ratio is width over height. In the first two cases the box grows about its centre, (110,
    // 60): width 200 at ratio 0.5 gives height 400, so y is 60 - 200 = -140. The parent modes
    // centre the result in the parent: covering 400 x 300 at ratio 2 needs 600 x 300, which sticks
    // out by 100 on each side.
    const Case cases[] = {
        {"width sets the height", ProportionMode::WidthControlsHeight, 0.5f, {10, 10 + 50 - 200, 200, 400}},
        {"height sets the width", ProportionMode::HeightControlsWidth, 4, {10 + 100 - 200, 10, 400, 100}},
        {"fits inside the parent", ProportionMode::FitInParent, 2, {0, 50, 400, 200}},
        {"covers the parent", ProportionMode::EnvelopeParent, 2, {-100, 0, 600, 300}},
        {"fits a tall picture", ProportionMode::FitInParent, 0.5f, {125, 0, 150, 300}},
    };
    for (const Case& c : cases) {
        SceneObject& parent = box(canvas, c.name, 0, 0, 400, 300);
        SceneObject& picture = box(parent, "Picture", 10, 10, 200, 100);
        auto& fitter = picture.addComponent<ProportionFitter>();
        fitter.setMode(c.mode);
        fitter.setAspectRatio(c.ratio);
        scene.layout(); // the height a width-from-height fitter reads comes from here
        scene.layout();
        EXPECT_EQ(picture.rect(), c.expected) << c.name;
        parent.destroy();
    }
}

} // namespace
} // namespace platform::ui::testing
