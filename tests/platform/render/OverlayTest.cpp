/*
 * Checks the modal layers, which are dialogs, the browser and share or e-mail sheets, both as
 * laid-out data and as drawn pixels. A test opens something through the dialog or system services,
 * layers() turns the current state into a list of views, and paint() draws that list on an
 * off-screen surface and reads it back. Views are a snapshot, so they must be built again after
 * anything is opened or closed. Overlay coordinates have y rising from the bottom, while image
 * rows start at the top. A parameterised test at the end covers the conversion of HTML mail bodies
 * to plain text.
 */
#include "RenderFixture.h"

#include "platform/dialogs/DialogService.h"
#include "platform/render/OverlayBuilder.h"
#include "platform/render/OverlayPainter.h"
#include "platform/render/SystemSheets.h"
#include "platform/system/SystemServices.h"

namespace platform::render::testing {
namespace {

// The modal layers on a phone-sized screen, drawn off-screen.
class OverlayTest : public ::testing::Test {
protected:
    static constexpr int width = 540;
    static constexpr int height = 1200;

    // Uses an expectation because the fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    OverlayTest()
    {
        runtime.device().setScreenSize(width, height);
        auto target = SurfaceTarget::create(width, height);
        EXPECT_TRUE(target.ok());
        surface = std::move(*target);
    }

    // The sheets first take over new requests from the intent log; without that step a share or
    // e-mail made since the last call would not appear. Opened dialogs are only read, so repeated
    // calls show the same one.
    std::vector<OverlayView> layers(float scale = 0.5f)
    {
        sheets.follow(system.intentLog());
        return OverlayBuilder::build({&dialogs, &system, &sheets}, fonts, {width, height}, scale);
    }

    Image paint(const std::vector<OverlayView>& views)
    {
        Painter painter(surface->renderer(), width, height);
        // The blue of 0.6, or 153 of 255, is what the scrim check later measures the darkening
        // against.
        painter.clear({0.2f, 0.4f, 0.6f, 1});
        TextPainter text(surface->renderer());
        OverlayPainter::paint(views, painter, text, fonts);
        return surface->readPixels();
    }

    // Flips y into an image row: y = 1196 gives row 1200 - 1 - 1196 = 3, close to the top. Each
    // pixel takes four bytes, hence the factor. Coordinates must lie inside the surface.
    static Pixel pixel(const Image& image, float x, float y)
    {
        std::size_t row = static_cast<std::size_t>(height - 1 - static_cast<int>(y));
        std::size_t i = (row * width + static_cast<std::size_t>(x)) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
    }

    // A text counts as shown only if it was laid out into at least one line, so a text that is
    // present but has no lines does not pass.
    static bool hasText(const OverlayView& view, const std::string& text)
    {
        for (const OverlayText& shown : view.texts)
            if (shown.text == text)
                return !shown.lines.empty();
        return false;
    }

    // The two services below take the runtime by reference, so it has to be declared before them.
    Runtime runtime;
    ui::FontCache fonts;
    DialogService dialogs{runtime};
    SystemServices system{runtime};
    SystemSheets sheets;
    std::unique_ptr<SurfaceTarget> surface;
};

TEST_F(OverlayTest, NothingOpenMeansNoLayers) { EXPECT_TRUE(layers().empty()); }

TEST_F(OverlayTest, DialogShowsTitleMessageAndButtonsOverADimmedScreen)
{
    dialogs.showRating("Rate Our App", "Please take a moment to rate Brazzly", {"Rate Now", "Later", "No Thanks"},
                       "0", [](int) {});
    auto views = layers();
    ASSERT_EQ(views.size(), 1u);
    const OverlayView& dialog = views[0];
    EXPECT_EQ(dialog.kind, OverlayKind::Dialog);
    EXPECT_TRUE(dialog.dimsBehind);
    EXPECT_TRUE(hasText(dialog, "Rate Our App"));
    EXPECT_TRUE(hasText(dialog, "Please take a moment to rate Brazzly"));
    ASSERT_EQ(dialog.buttons.size(), 3u);

    // Buttons keep their order and index, lie inside the card and do not overlap.
    const ui::Rect card = dialog.boxes.front().rect;
    for (int i = 0; i < 3; ++i) {
        const OverlayButton& button = dialog.buttons[static_cast<std::size_t>(i)];
        EXPECT_EQ(button.index, i);
        EXPECT_EQ(button.action, OverlayAction::AnswerDialog);
        // Cutting a rectangle with the card leaves it unchanged only if it lies entirely inside.
        EXPECT_EQ(button.rect.intersected(card), button.rect) << button.text;
        if (i > 0) {
            EXPECT_TRUE(button.rect.intersected(dialog.buttons[static_cast<std::size_t>(i - 1)].rect).empty());
        }
        // Compares addresses: the hit test has to return the button in this very view, not an
        // equal copy.
        EXPECT_EQ(dialog.buttonAt(button.rect.center().x, button.rect.center().y), &button);
    }
    EXPECT_EQ(dialog.buttonWithText("Later")->index, 1);
    // The card sits in the middle of the screen.
    EXPECT_NEAR(card.center().y, height / 2.0f, 1.0f);
    EXPECT_NEAR(card.center().x, width / 2.0f, 1.0f);

    // Drawn: the scrim darkens the screen around the card.
    Image image = paint(views);
    Pixel outside = pixel(image, 5, 5);
    // The background's blue is 153, so a value under 76.5 means the scrim took away more than
    // half; the check for more than zero rules out a solid black cover.
    EXPECT_LT(outside.b, 0.6 * 255 * 0.5);
    EXPECT_GT(outside.b, 0);
}

TEST_F(OverlayTest, OnlyTheFrontDialogIsShown)
{
    dialogs.showAlert("First", "one", "OK");
    dialogs.showAlert("Second", "two", "OK");
    auto views = layers();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_TRUE(hasText(views[0], "First"));
    EXPECT_FALSE(hasText(views[0], "Second"));
}

TEST_F(OverlayTest, LongMessageWrapsInsideTheCard)
{
    std::string message;
    for (int i = 0; i < 30; ++i)
        message += "smoke ";
    // Thirty words of six characters make 180 characters, far too many for two lines on a screen
    // 540 pixels wide.
    dialogs.showAlert("Title", message, "OK");
    auto views = layers();
    ASSERT_EQ(views.size(), 1u);
    const ui::Rect card = views[0].boxes.front().rect;
    for (const OverlayText& text : views[0].texts) {
        EXPECT_GE(text.box.left(), card.left());
        EXPECT_LE(text.box.right(), card.right());
        // The box alone could fit while a line inside it runs over, so each line's own end is
        // measured, with half a pixel for rounding.
        for (const ui::TextLine& line : text.lines)
            EXPECT_LE(line.origin.x + line.width, card.right() + 0.5f) << line.text;
        // The text member keeps the whole unwrapped message, which is how the wrapped entry is
        // found.
        if (text.text == message) {
            EXPECT_GT(text.lines.size(), 2u);
        }
    }
}

TEST_F(OverlayTest, BrowserHasItsTitleBarColoursCloseButtonAndAddress)
{
    system.openBrowser("https://shop.example/collections/all-items",
                       {"Brazzly", "Close", "#2d2d2d", "#FFFFFF", {}});
    auto views = layers();
    ASSERT_EQ(views.size(), 1u);
    const OverlayView& browser = views[0];
    EXPECT_EQ(browser.kind, OverlayKind::Browser);
    EXPECT_TRUE(hasText(browser, "Brazzly"));
    EXPECT_TRUE(hasText(browser, "https://shop.example/collections/all-items"));
    const OverlayButton* close = browser.buttonWithText("Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->action, OverlayAction::CloseBrowser);
    // With y rising upwards, a top edge near the screen height touches the upper border of the
    // screen.
    EXPECT_GE(close->rect.top(), height - 1.0f) << "the close button sits in the top bar";

    Image image = paint(views);
    // The bar, away from its texts, is #2d2d2d.
    Pixel bar = pixel(image, width * 0.5f, height - 4);
    // The exact match also shows that the bar is opaque: any background shining through would
    // shift the three channels.
    EXPECT_EQ(bar.r, 0x2d);
    EXPECT_EQ(bar.g, 0x2d);
    EXPECT_EQ(bar.b, 0x2d);
    // The title's text is white: the brightest pixel of the bar is white.
    int brightest = 0;
    for (const OverlayText& text : browser.texts) {
        if (text.text != "Brazzly")
            continue;
        // Glyph positions inside the box are not known, so every pixel is searched. Smoothed edges
        // are dimmer, but a fully covered pixel reaches 255 in each channel, 765 in sum.
        for (float y = text.box.bottom(); y < text.box.top(); y += 1)
            for (float x = text.box.left(); x < text.box.right(); x += 1)
                brightest = std::max(brightest, pixel(image, x, y).r + pixel(image, x, y).g + pixel(image, x, y).b);
    }
    EXPECT_EQ(brightest, 3 * 255);
}

TEST_F(OverlayTest, SheetsShowWhatWouldBeSentAndCloseOneByOne)
{
    // Both requests are made before the first build, yet only the older sheet is shown; the e-mail
    // has to wait until that one is closed.
    system.share({"Brazzly App", "Try this brisket recipe", "/tmp/pictures/brisket.jpg"});
    system.composeEmail({"shop@example.test", "Shopping List", "<p>Beef &amp; beans</p><br>2 onions"});
    auto views = layers();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].kind, OverlayKind::ShareSheet);
    EXPECT_TRUE(hasText(views[0], "Brazzly App"));
    EXPECT_TRUE(hasText(views[0], "Try this brisket recipe"));
    // Only the file name of the attachment's path is shown.
    EXPECT_TRUE(hasText(views[0], "Attached: brisket.jpg"));
    ASSERT_NE(views[0].buttonWithText("Done"), nullptr);

    sheets.closeFront();
    views = layers();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].kind, OverlayKind::EmailSheet);
    EXPECT_TRUE(hasText(views[0], "To: shop@example.test"));
    EXPECT_TRUE(hasText(views[0], "Subject: Shopping List"));
    // The closing paragraph tag and the line break tag each give one line break, hence the two in
    // a row.
    EXPECT_TRUE(hasText(views[0], "Beef & beans\n\n2 onions"));

    sheets.closeFront();
    EXPECT_TRUE(layers().empty());
    // Requests already shown do not come back.
    sheets.follow(system.intentLog());
    // Both requests are still in the log, so the sheets must remember how far they have read it.
    EXPECT_FALSE(sheets.hasOpen());
}

TEST_F(OverlayTest, LayersStackBrowserThenSheetThenDialog)
{
    system.openBrowser("https://example.test/", {"Brazzly", "Close", "#2d2d2d", "#FFFFFF", {}});
    system.share({"s", "t", ""});
    dialogs.showAlert("No Internet", "Check your connection", "OK");
    auto views = layers();
    // One view for each kind that is open, listed from back to front, so the dialog comes last.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].kind, OverlayKind::Browser);
    EXPECT_EQ(views[1].kind, OverlayKind::ShareSheet);
    EXPECT_EQ(views[2].kind, OverlayKind::Dialog);
}

TEST_F(OverlayTest, SizesFollowTheCanvasScale)
{
    dialogs.showAlert("Title", "Message", "OK");
    // Both builds describe the same open dialog, so differences between them come from the scale
    // alone.
    auto small = layers(0.5f);
    auto large = layers(1.0f);
    ASSERT_EQ(small.size(), 1u);
    ASSERT_EQ(large.size(), 1u);
    EXPECT_NEAR(large[0].buttons[0].rect.height, 2 * small[0].buttons[0].rect.height, 1.0f);
    // The text only has to grow, whereas the button height has to double to within a pixel.
    EXPECT_GT(large[0].texts[0].pixelSize, small[0].texts[0].pixelSize);
}

struct HtmlCase {
    const char* html;
    const char* text;
};

// Needs no state; it exists to bind the test to its parameter type.
class PlainTextOfHtml : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(PlainTextOfHtml, KeepsWhatAReaderSees)
{
    EXPECT_EQ(OverlayBuilder::plainTextOfHtml(GetParam().html), GetParam().text);
}

// Tag names match in either case and with a closing slash. The break after the last paragraph is
// trimmed, as is the space left before an unclosed tag, whose remainder is dropped. An entity that
// is not known stays as written.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PlainTextOfHtml,
    ::testing::Values(HtmlCase{"plain text", "plain text"}, HtmlCase{"<b>Beef</b> ribs", "Beef ribs"},
                      HtmlCase{"one<br>two<BR/>three", "one\ntwo\nthree"},
                      HtmlCase{"<p>first</p><p>second</p>", "first\nsecond"},
                      HtmlCase{"salt &amp; pepper &lt;3 &quot;hot&quot; &#39;n&#39;", "salt & pepper <3 \"hot\" 'n'"},
                      HtmlCase{"&unknown; stays", "&unknown; stays"}, HtmlCase{"cut <off", "cut"},
                      HtmlCase{"", ""}));

} // namespace
} // namespace platform::render::testing
