/*
 * Draws small scenes into memory and checks the pixels that come back. Each test builds objects
 * under the fixture's canvas, calls draw(), which lays out the scene, renders it and reads the
 * picture back, and then looks at single pixels with at() or counts painted ones with inkIn().
 * Pixels are a snapshot, so a change to the scene shows only after another draw(). Coordinates
 * start at the lower left of a 200 x 160 screen, and the background is black, so a black shape
 * would count as not drawn.
 */
#include "RenderFixture.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/runtime/InputEvent.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/ScrollView.h"

#include <SDL2/SDL_ttf.h>

#include <cmath>

namespace platform::render::testing {
namespace {

constexpr ui::Color red{1, 0, 0, 1};
constexpr ui::Color green{0, 1, 0, 1};
constexpr ui::Color blue{0, 0, 1, 1};

// An opaque picture of one colour, four bytes a pixel. The size is set before the buffer is
// resized, because byteSize() is worked out from it.
Image solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = r;
        image.rgba[i + 1] = g;
        image.rgba[i + 2] = b;
        image.rgba[i + 3] = 255;
    }
    return image;
}

using SceneRendererTest = RenderFixture;

// The box starts at (20, 30) and is 50 x 40, so it paints x 20 to 69 and y 30 to 69. Columns 19
// and 70 and rows 29 and 70 must stay background.
TEST_F(SceneRendererTest, FilledRectangleCoversExactlyItsRectangleWithYUp)
{
    box(*canvas, "Box", 20, 30, 50, 40, red);
    draw();

    EXPECT_EQ(at(20, 30).r, 255);   // lower-left corner
    EXPECT_EQ(at(69, 69).r, 255);   // upper-right corner
    EXPECT_TRUE(isBackground(19, 30));
    EXPECT_TRUE(isBackground(70, 69));
    EXPECT_TRUE(isBackground(20, 29));
    EXPECT_TRUE(isBackground(20, 70));
    // The exact count of 2000 also rules out soft edges, since a half-blended pixel outside the
    // box would count as ink.
    EXPECT_EQ(inkIn(0, 0, screenWidth, screenHeight), 50 * 40);
}

TEST_F(SceneRendererTest, TextColoursPixelsInsideItsRectangleAndNoneOutsideAClippingMask)
{
    // A mask over the left half; the text runs past its right edge.
    ui::SceneObject& mask = place(*canvas, "Mask", 0, 0, 100, screenHeight);
    auto& clip = mask.addComponent<ui::ClipMask>();
    // The label reaches from x 10 to 190 while the mask ends at x 100, so only the mask can keep
    // the right part of the text away.
    ui::Text& label = text(mask, "Label", 10, 60, 180, 40, "MMMMMMMMMMMMMMMM", green);
    // Keeps the text on one line, so that it really runs across the mask's edge.
    label.setWrapping(false);

    draw();
    int inside = inkIn(10, 60, 100, 100);
    EXPECT_GT(inside, 50);
    EXPECT_EQ(inkIn(100, 0, screenWidth, screenHeight), 0) << "text drew outside its clipping mask";
    EXPECT_EQ(inkIn(0, 0, 100, 60) + inkIn(0, 100, 100, screenHeight), 0) << "text drew outside its rectangle";
    // The ink is the text's colour.
    for (int y = 60; y < 100; ++y)
        for (int x = 10; x < 100; ++x)
            if (!isBackground(x, y)) {
                Pixel p = at(x, y);
                EXPECT_EQ(p.r, 0);
                EXPECT_EQ(p.b, 0);
                // Smoothed glyph edges are darker shades of green on black, so green only has to
                // be above zero while red and blue stay exactly zero.
                EXPECT_GT(p.g, 0);
            }

    // Without the mask the same text does reach the right half, so the
    // check above really saw the mask at work.
    clip.setEnabled(false);
    draw();
    EXPECT_GT(inkIn(100, 60, 190, 100), 50);
}

TEST_F(SceneRendererTest, ALongNameStaysInItsCellsStripOffThePictureAndTheCellsBelow)
{
    // A card as the lists have them: a red picture over a name strip, and
    // a blue card below it in the same column.
    box(*canvas, "CardBelow", 20, 0, 100, 15, blue);
    // The card's origin is (20, 20), so its name strip covers y 20 to 59 on the screen and the
    // picture y 60 to 149.
    ui::SceneObject& card = place(*canvas, "Card", 20, 20, 100, 130);
    box(card, "Picture", 0, 40, 100, 90, red);
    std::string name = "Bench Recipe 0001";
    for (int i = 0; i < 60; ++i)
        name += " and more";
    ui::Text& label = text(card, "Name", 0, 0, 100, 40, name, green, 16);
    label.setAlignment(ui::Alignment::MiddleCenter);
    // Without this clip the wrapped lines would run on past the 40 pixel strip.
    label.setClipsToRect(true);

    draw();
    ASSERT_GT(label.lineCount(), 10) << "the name wraps far past its strip";
    EXPECT_GT(inkIn(20, 20, 120, 60), 30) << "the name shows in its strip";
    // Its first line shows, at the top of the strip.
    EXPECT_FLOAT_EQ(label.lines().front().origin.y, 40);
    // The picture is pure red and the card below pure blue, so any green outside x 20 to 119 and y
    // 20 to 59 can only come from the name.
    int greenOutside = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if ((y < 20 || y >= 60 || x < 20 || x >= 120) && at(x, y).g > 0)
                ++greenOutside;
    EXPECT_EQ(greenOutside, 0) << "the name drew over the picture or down the column";
}

// Two letters are far narrower than the 200 pixel labels, so the ink must lie within 60 pixels of
// one side and leave the other side empty.
TEST_F(SceneRendererTest, TextLinesFollowTheirAlignment)
{
    ui::Text& left = text(*canvas, "Left", 0, 100, 200, 40, "ab", green);
    ui::Text& right = text(*canvas, "Right", 0, 40, 200, 40, "ab", green);
    left.setAlignment(ui::Alignment::UpperLeft);
    right.setAlignment(ui::Alignment::UpperRight);
    draw();
    EXPECT_GT(inkIn(0, 100, 60, 140), 0);
    EXPECT_EQ(inkIn(140, 100, 200, 140), 0);
    EXPECT_EQ(inkIn(0, 40, 60, 80), 0);
    EXPECT_GT(inkIn(140, 40, 200, 80), 0);
}

// Alphas of two nested groups and the red they should leave of a full red box: 255 x outer x
// inner, so 0.5 and 0.5 give 63.75, rounded to 64.
struct OpacityCase {
    float outer;
    float inner;
    int expectedRed;
};

class SceneRendererOpacity : public RenderFixture, public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(SceneRendererOpacity, FadingGroupsMultiplyDownTheTree)
{
    const OpacityCase& c = GetParam();
    ui::SceneObject& outer = place(*canvas, "Outer", 0, 0, screenWidth, screenHeight);
    outer.addComponent<ui::FadingGroup>().setAlpha(c.outer);
    ui::SceneObject& inner = place(outer, "Inner", 0, 0, screenWidth, screenHeight);
    inner.addComponent<ui::FadingGroup>().setAlpha(c.inner);
    box(inner, "Box", 40, 40, 60, 60, red);
    // The label is there for the cases with opacity 0, where the whole screen is checked and text
    // that ignored its groups would show.
    text(inner, "Label", 110, 40, 80, 60, "Hi", red);
    draw();

    // A difference of 2 is allowed, as each alpha is rounded on its way to an eight-bit colour.
    EXPECT_NEAR(at(70, 70).r, c.expectedRed, 2);
    if (c.expectedRed == 0) {
        EXPECT_EQ(inkIn(0, 0, screenWidth, screenHeight), 0) << "opacity 0 drew something";
    }
}

INSTANTIATE_TEST_SUITE_P(Alphas, SceneRendererOpacity,
                         ::testing::Values(OpacityCase{0, 1, 0}, OpacityCase{1, 0, 0}, OpacityCase{0.5f, 1, 128},
                                           OpacityCase{0.5f, 0.5f, 64}, OpacityCase{1, 1, 255}));

// The boxes overlap from 60 to 99 in both directions, so the pixel at (70, 70) belongs to both and
// shows which was drawn last.
TEST_F(SceneRendererTest, LaterSiblingDrawsOverEarlierOne)
{
    box(*canvas, "First", 20, 20, 80, 80, red);
    ui::SceneObject& second = box(*canvas, "Second", 60, 60, 80, 80, blue);
    draw();
    EXPECT_EQ(at(70, 70).b, 255);
    EXPECT_EQ(at(70, 70).r, 0);

    // Only the order among the siblings changes here, so the next draw has to follow the current
    // order and not the order of creation.
    second.setAsFirstSibling();
    draw();
    EXPECT_EQ(at(70, 70).r, 255);
    EXPECT_EQ(at(70, 70).b, 0);
}

TEST_F(SceneRendererTest, ChildDrawsOverItsParent)
{
    ui::SceneObject& parent = box(*canvas, "Parent", 20, 20, 100, 100, red);
    // The child's position counts from its parent's corner, so it covers 30 to 49 on the screen.
    // (35, 35) lies in it, (60, 60) in the parent alone.
    box(parent, "Child", 10, 10, 20, 20, blue);
    draw();
    EXPECT_EQ(at(35, 35).b, 255);
    EXPECT_EQ(at(60, 60).r, 255);
}

TEST_F(SceneRendererTest, InactiveObjectsAndTheirChildrenDrawNothing)
{
    ui::SceneObject& parent = box(*canvas, "Parent", 20, 20, 100, 100, red);
    box(parent, "Child", 10, 10, 20, 20, blue);
    // Only the parent is switched off; the child itself stays active and must vanish with it.
    parent.setActive(false);
    draw();
    EXPECT_EQ(inkIn(0, 0, screenWidth, screenHeight), 0);
}

// One way of fitting a 40 x 20 picture into the box, with the rows it should paint.
struct AspectCase {
    const char* name;
    bool preserveAspect;
    bool fitter;
    // Painted rows of the 100 x 100 box at y 30, as [bottom, top).
    int paintedBottom;
    int paintedTop;
};

class SceneRendererAspect : public RenderFixture, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(SceneRendererAspect, PictureKeepsItsAspectRatioWhenAsked)
{
    const AspectCase& c = GetParam();
    ui::SceneObject& object = place(*canvas, "Picture", 50, 30, 100, 100);
    auto& view = object.addComponent<ui::PictureView>();
    // The picture is twice as wide as high, so at the full width of 100 its true height is 50,
    // half of the box.
    view.setPicture(scene.pictures().add(solidImage(40, 20, 255, 200, 0), "wide"));
    view.setPreserveAspect(c.preserveAspect);
    if (c.fitter) {
        // The fitter changes the object's own height to 100 / 2 = 50. The pivot is at the lower
        // left, so the bottom stays at y 30 and the top comes down to 80.
        auto& fitter = object.addComponent<ui::ProportionFitter>();
        fitter.setMode(ui::ProportionMode::WidthControlsHeight);
        fitter.setAspectRatio(2);
    }
    draw();

    // The loop begins five rows below the box and ends five above it, so paint outside the box is
    // caught too.
    for (int y = 25; y < 135; ++y) {
        bool painted = y >= c.paintedBottom && y < c.paintedTop;
        EXPECT_EQ(!isBackground(100, y), painted) << c.name << " at row " << y;
    }
    // The picture's own colour, untinted.
    Pixel p = at(100, (c.paintedBottom + c.paintedTop) / 2);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 200);
    EXPECT_EQ(p.b, 0);
    // Never wider than the box.
    EXPECT_TRUE(isBackground(49, 80));
    EXPECT_TRUE(isBackground(150, 80));
}

// Preserving the aspect centres the 50 rows in the unchanged box: 25 rows stay free below and
// above, which gives 55 to 105. The fitter shrinks the object itself, which gives 30 to 80.
INSTANTIATE_TEST_SUITE_P(Fits, SceneRendererAspect,
                         ::testing::Values(AspectCase{"stretched", false, false, 30, 130},
                                           AspectCase{"preserve aspect", true, false, 55, 105},
                                           AspectCase{"aspect fitter", false, true, 30, 80}),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in the name
                             // of a case, so the spaces have to be replaced.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_F(SceneRendererTest, PictureIsTintedByItsColour)
{
    ui::SceneObject& object = place(*canvas, "Picture", 0, 0, 40, 40);
    auto& view = object.addComponent<ui::PictureView>();
    // A white picture shows the tint itself: 255 x 0.5 is 127.5, so green may come out as 127 or
    // 128.
    view.setPicture(scene.pictures().add(solidImage(4, 4, 255, 255, 255)));
    view.setColor({1, 0.5f, 0, 1});
    draw();
    EXPECT_EQ(at(20, 20).r, 255);
    EXPECT_NEAR(at(20, 20).g, 128, 1);
    EXPECT_EQ(at(20, 20).b, 0);
}

TEST_F(SceneRendererTest, RotatedObjectDrawsTurned)
{
    // An 80 x 10 bar about its centre (100, 80), turned a quarter.
    ui::SceneObject& bar = place(*canvas, "Bar", 60, 75, 80, 10);
    bar.addComponent<ui::PictureView>().setColor(red);
    // Turn about the middle; the pivot moves, the bar stays put.
    bar.setPivot({0.5f, 0.5f});
    // The anchors are both at the parent's lower-left corner, so these offsets are simply the
    // bar's corners, (60, 75) and (140, 85).
    bar.setOffsetMin({60, 75});
    bar.setOffsetMax({140, 85});
    draw();
    EXPECT_FALSE(isBackground(130, 80));
    EXPECT_TRUE(isBackground(100, 110));

    // After a quarter turn about (100, 80) the bar covers x 95 to 105 and y 40 to 120. (130, 80)
    // falls free, while (100, 110) and (100, 50) are now covered.
    bar.setRotation(90);
    draw();
    EXPECT_TRUE(isBackground(130, 80));
    EXPECT_FALSE(isBackground(100, 110));
    EXPECT_FALSE(isBackground(100, 50));
}

TEST_F(SceneRendererTest, ScrollViewShowsTheScrolledPartOfItsContentOnly)
{
    // An 80 high viewport over 240 of content: red on top, blue at the bottom.
    ui::SceneObject& viewport = place(*canvas, "Viewport", 0, 40, screenWidth, 80);
    viewport.addComponent<ui::ClipMask>();
    auto& scroll = viewport.addComponent<ui::ScrollView>();
    ui::SceneObject& content = viewport.createChild("Content");
    // The content hangs from the viewport's top edge and is as wide as the viewport. With the
    // pivot at the top, an offset of -240 makes it 240 high, reaching downwards.
    content.setAnchors({0, 1}, {1, 1});
    content.setPivot({0.5f, 1});
    content.setOffsetMin({0, -240});
    content.setOffsetMax({0, 0});
    box(content, "Bottom", 0, 0, screenWidth, 120, blue);
    box(content, "Top", 0, 120, screenWidth, 120, red);
    scroll.setContent(&content);

    draw();
    EXPECT_EQ(at(100, 80).r, 255);
    scene.layout();
    // Position 0 is the bottom of the content and 1 the top. The pixel at (100, 80) is the middle
    // of the viewport, so it turns from red to blue.
    scroll.setVerticalNormalizedPosition(0);
    draw();
    EXPECT_EQ(at(100, 80).b, 255);
    // Nothing of the content shows outside the viewport, either way.
    EXPECT_EQ(inkIn(0, 0, screenWidth, 40) + inkIn(0, 120, screenWidth, screenHeight), 0);
}

TEST_F(SceneRendererTest, ALongListDrawsTheRowsInViewNotEveryRow)
{
    ui::SceneObject& viewport = place(*canvas, "Viewport", 0, 40, screenWidth, 80);
    viewport.addComponent<ui::ClipMask>();
    auto& scroll = viewport.addComponent<ui::ScrollView>();
    ui::SceneObject& content = viewport.createChild("Content");
    content.setAnchors({0, 1}, {1, 1});
    content.setPivot({0.5f, 1});
    // 500 rows of 20 make 10000 of content behind a viewport of 80, which shows four whole rows,
    // or five when the outer ones are cut.
    const int rows = 500;
    content.setOffsetMin({0, -20.0f * rows});
    content.setOffsetMax({0, 0});
    for (int i = 0; i < rows; ++i) {
        ui::SceneObject& row = place(content, "Row" + std::to_string(i), 0, 20.0f * i, screenWidth, 20);
        box(row, "Picture", 0, 0, 100, 20, i % 2 ? red : blue);
    }
    scroll.setContent(&content);

    for (float position : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(position);
        // No draw has happened before the first round, so the scene is laid out here and the sizes
        // are known when the position is set.
        scene.layout();
        scroll.setVerticalNormalizedPosition(position);
        // The counter runs on over all draws, so each draw is judged by the difference.
        std::uint64_t before = renderer->visitCount();
        draw();
        // The canvas, viewport and content, and the four or five rows in view
        // with their pictures.
        EXPECT_LE(renderer->visitCount() - before, 3u + 2 * 6);
        EXPECT_GT(inkIn(0, 40, 100, 120), 0) << "the rows in view are drawn";
    }
}

TEST_F(SceneRendererTest, CombiningStrokeTextIsStruckThroughWithoutReplacementBoxes)
{
    const std::string plain = "abc";
    // U+0336 is a combining long stroke: it follows each letter and is drawn over it, taking no
    // place of its own.
    const std::string struck = "a\u0336b\u0336c\u0336";
    text(*canvas, "Plain", 10, 90, 190, 50, plain, green, 32).setWrapping(false);
    text(*canvas, "Struck", 10, 20, 190, 50, struck, green, 32).setWrapping(false);
    draw();

    // Ink columns of each text, and the widest unbroken run of ink on a row.
    auto measure = [&](int y0, int y1, int& left, int& right, int& longestRun) {
        // The starting values are the wrong way round on purpose. If nothing is drawn, right stays
        // at -1 and left at 200, which the check on the struck text below catches.
        left = screenWidth;
        right = -1;
        longestRun = 0;
        for (int y = y0; y < y1; ++y) {
            int run = 0;
            for (int x = 0; x < screenWidth; ++x) {
                if (!isBackground(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    // The run is counted up before it is compared, so the current pixel is
                    // included. A gap sets it back to zero, and each row starts anew.
                    longestRun = std::max(longestRun, ++run);
                } else {
                    run = 0;
                }
            }
        }
    };
    int plainLeft, plainRight, plainRun, struckLeft, struckRight, struckRun;
    measure(90, 140, plainLeft, plainRight, plainRun);
    measure(20, 70, struckLeft, struckRight, struckRun);

    ASSERT_GE(struckRight, struckLeft) << "the struck text drew nothing";
    // Both ends are painted columns, hence the + 1.
    int plainWidth = plainRight - plainLeft + 1;
    int struckWidth = struckRight - struckLeft + 1;
    // A missing mark would draw a box after each letter and make the line
    // far wider; a drawn stroke may overhang the letters a little.
    EXPECT_LE(std::abs(struckWidth - plainWidth), 6) << plainWidth << " vs " << struckWidth;
    // The stroke joins the letters: one run of ink crosses nearly the whole
    // text, where the plain letters leave gaps.
    EXPECT_GE(struckRun, struckWidth * 8 / 10);
    EXPECT_LT(plainRun, plainWidth / 2);

    // The font has the mark, and measuring does not count it as a glyph of
    // its own (the stroke may overhang the last letter by a pixel).
    auto font = scene.fonts().font(32);
    // The font is read through the result below, which is only allowed when loading it succeeded.
    ASSERT_TRUE(font.ok());
    EXPECT_TRUE(TTF_GlyphIsProvided32(*font, 0x0336));
    EXPECT_NEAR(*scene.fonts().lineWidth(*font, struck), *scene.fonts().lineWidth(*font, plain), 2);
}

TEST_F(SceneRendererTest, IconTextDrawsTheIconFontsGlyphInItsColour)
{
    // A code point from Unicode's private use area, which means something only in a font that
    // defines it.
    const std::string heart = "\ue87d";
    text(*canvas, "Icon", 20, 20, 120, 120, heart, red, 96).setFontStyle(ui::FontStyle::Icon);
    draw();

    // The text faces have no such glyph; the icon font does.
    auto icons = scene.fonts().font(96, ui::FontStyle::Icon);
    auto letters = scene.fonts().font(96);
    ASSERT_TRUE(icons.ok()) << icons.errorText();
    ASSERT_TRUE(letters.ok());
    EXPECT_TRUE(TTF_GlyphIsProvided32(*icons, 0xe87d));
    // This keeps the test honest: if the letter font had the glyph too, the ink below would not
    // prove that the icon font was used.
    EXPECT_FALSE(TTF_GlyphIsProvided32(*letters, 0xe87d));
    // Drawn in the text's colour, inside its rectangle.
    int ink = inkIn(20, 20, 140, 140);
    EXPECT_GT(ink, 1500);
    // The count for the whole screen equals the count inside the label, so nothing was drawn
    // outside it.
    EXPECT_EQ(inkIn(0, 0, screenWidth, screenHeight), ink);
    int reddish = 0;
    for (int y = 20; y < 140; ++y)
        for (int x = 20; x < 140; ++x)
            if (!isBackground(x, y) && at(x, y).g == 0 && at(x, y).b == 0)
                ++reddish;
    // All the ink has no green and no blue, so even the smoothed edges are shades of the label's
    // red.
    EXPECT_EQ(reddish, ink);
}

TEST_F(SceneRendererTest, PictureTextureIsUploadedOnceAndGoesWithThePicture)
{
    ui::SceneObject& object = place(*canvas, "Picture", 0, 0, 40, 40);
    auto& view = object.addComponent<ui::PictureView>();
    view.setPicture(scene.pictures().add(solidImage(8, 8, 10, 20, 30), "thumb"));

    draw();
    draw();
    // Two draws but one upload: the second draw uses the texture made by the first.
    EXPECT_EQ(renderer->uploadCount(), 1u);
    EXPECT_EQ(scene.pictures().textureCount(), 1u);

    // Still held by the widget: nothing is released.
    EXPECT_EQ(scene.pictures().releaseUnused(), 0);
    EXPECT_EQ(scene.pictures().textureCount(), 1u);

    view.clearPicture();
    // With the widget's hold gone the picture is released, and its texture goes in the same call.
    EXPECT_EQ(scene.pictures().releaseUnused(), 1);
    EXPECT_EQ(scene.pictures().textureCount(), 0u);
    draw();
    EXPECT_EQ(inkIn(0, 0, 40, 40), 40 * 40) << "a picture view without a picture is a plain rectangle";

    view.setPicture(scene.pictures().add(solidImage(8, 8, 10, 20, 30), "again"));
    draw();
    // The pixels are the same as before, but the earlier texture went with its picture, so the new
    // one needs an upload of its own.
    EXPECT_EQ(renderer->uploadCount(), 2u);
}

TEST_F(SceneRendererTest, PictureWithoutPixelsFallsBackToAPlaceholderWithOneLogLine)
{
    // The capture is set up before the first draw, so a line logged by either draw is seen.
    DebugLogCapture log;
    ui::SceneObject& object = place(*canvas, "Broken", 0, 0, 40, 40);
    // An empty Image has no pixels to upload. The name given here is what the log line is
    // recognised by.
    object.addComponent<ui::PictureView>().setPicture(scene.pictures().add(Image{}, "images/1/broken.jpg"));
    box(*canvas, "After", 100, 0, 40, 40, blue);

    draw();
    // The second draw meets the same broken picture and must stay silent, otherwise a scene on
    // show would log a line with each frame.
    draw();
    EXPECT_GT(inkIn(0, 0, 40, 40), 0) << "the place of the picture stays marked";
    EXPECT_EQ(at(120, 20).b, 255) << "drawing goes on after the broken picture";
    int lines = 0;
    for (const std::string& line : log.lines())
        if (line.find("images/1/broken.jpg") != std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1);
}

// The state of a white button and the red expected from it. As the button is white, the value read
// is the state's own shade.
struct ControlCase {
    const char* name;
    bool interactable;
    bool pressed;
    int expected;
};

class SceneRendererControlState : public RenderFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(SceneRendererControlState, ShowsPressedAndDisabledControls)
{
    const ControlCase& c = GetParam();
    ui::SceneObject& object = box(*canvas, "Button", 20, 20, 60, 60, {1, 1, 1, 1});
    auto& button = object.addComponent<ui::Button>();
    ui::Text& label = text(object, "Label", 0, 0, 60, 60, "OK", {1, 1, 1, 1});
    (void)label;
    button.setInteractable(c.interactable);
    runtime.frame(1.0 / 60);
    if (c.pressed) {
        // Press and hold the pointer on the button.
        runtime.queueInput(InputEvent::pointerDown(25, 25));
        // Queued input is handled when a frame runs, so the button can only report the press after
        // this one.
        runtime.frame(1.0 / 60);
        // A disabled button must not count as pressed even with the pointer held on it, so the
        // expected value is the interactable flag itself.
        ASSERT_EQ(button.isPressed(), c.interactable);
    }
    draw();
    EXPECT_NEAR(at(22, 22).r, c.expected, 2) << c.name;
}

// A pressed button comes out at 184, about 72 percent of white, and a disabled one at 128, about
// half. Holding the pointer on a disabled button changes nothing, so the last two cases expect the
// same shade.
INSTANTIATE_TEST_SUITE_P(States, SceneRendererControlState,
                         ::testing::Values(ControlCase{"normal", true, false, 255},
                                           ControlCase{"pressed", true, true, 184},
                                           ControlCase{"disabled", false, false, 128},
                                           ControlCase{"disabled and held", false, true, 128}));

} // namespace
} // namespace platform::render::testing
