/*
 * Runs the recipe page inside a whole app on a scripted backend and checks what it shows, asks
 * for, stores and hands to the system. The fixture starts the app with a known user and canned
 * answers, and open() pushes the page and feeds it a Recipe in one set-up call. The tests then
 * advance the app in steps, because pictures, item categories and scrolling finish some steps
 * after the call that began them. State shared by all panels, such as the preferences, the cell
 * pool and the dialog history, is read back through the harness. Answers must be scripted before
 * the step that asks for them.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/BZ_CellLayout.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/recipeCell.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/Runtime.h"
#include "platform/system/IntentLog.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <utility>
#include <vector>

namespace brazzly {
namespace {

// The last segment names the cache file and the recipe's id names its folder, so recipe 12 is
// cached as 12/ribs.jpg and recipe 31 with the same address as 31/ribs.jpg. The 12 inside the
// address plays no part in that.
const char* const pictureAddress = "http://127.0.0.1:8080/pics/12/ribs.jpg";

// Two calls with the same size must give the same bytes: tests compare a cached file with a fresh
// call to prove that the picture was stored as received.
std::vector<std::uint8_t> pngBytes(int width, int height)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    // byteSize() depends on width and height, so both are set before the pixels are allocated.
    image.rgba.assign(image.byteSize(), 200);
    return platform::PictureCodec::encodePng(image).value();
}

// A null component counts as hidden. Only the object's own active flag is read, so an active
// object under a hidden parent still counts as shown.
bool shown(const platform::ui::SceneComponent* component)
{
    return component && component->object() && component->object()->isActiveSelf();
}

bool shown(const platform::ui::SceneObject* object)
{
    return object && object->isActiveSelf();
}

// One recipe for Setup_dvPanelRecipeDetails, with every list filled from
// the ingredient texts given.
struct Recipe {
    std::string synopsis = "Slow smoked.";
    int id = 12;
    std::string name = "Sticky Pork Ribs";
    std::string image = pictureAddress;
    int prep = 20;
    int cook = 150;
    int total = 170;
    std::string method = "Rub.\n\nSmoke.";
    std::vector<std::string> lines{" rack of ribs"};
    // Headings may be fewer than the lines: open() pads them with empty strings, and an empty one
    // puts its line under the heading before it.
    std::vector<std::string> headings;
    // Passed on as it stands, since related recipes do not run parallel to the ingredient lines.
    std::vector<std::string> related;
    std::string video;
    // Decides whether the set-up goes on to load the main picture. It is off by default, so tests
    // about texts and lists make no picture request and do not move the notification counter.
    bool loadPage = false;
    // "yes" for a line that goes on the shopping list without a quantity.
    std::vector<std::string> ignore;
};

// Holds one harness per test, as GoogleTest builds a new fixture for each one; preferences, cache
// and database rows therefore do not pass from one test to the next.
class RecipeDetailsPanel : public ::testing::Test {
protected:
    // Everything the app may read or ask for is in place before start(). A test can still script
    // an address anew, and the later script then takes the place of the one given here.
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.backend().on(pictureAddress).replyBytes(pngBytes(40, 30));
        app.backend().on("/getCategories.php").reply(R"({"categories":[{"id":7,"category":"Meat"}]})");
        // The answer lists one category id per item, each followed by a space. Id 7 is "Meat" in
        // the category answer above, which is how an ingredient's category becomes "Meat" in the
        // tests.
        app.backend().on("/getItemsCategories.php").reply("7 ");
        app.settings().recipeLinkBase = "https://links.example";
        app.settings().sharePageAddress = "https://links.example/Social/Brazzly";
        app.settings().videoWatchPage = "https://video.example/watch";
        app.start();
        app.step(2);
    }

    // Looks the instance up on each call instead of keeping a pointer, so it still finds the right
    // panel after a restart. The panel must have been pushed at least once, or a null pointer is
    // dereferenced.
    dvPanelRecipeDetails& details() { return *dvPanelRecipeDetails::instance; }

    // Fills in what a Recipe leaves out and calls the panel's set-up. With push false the panel
    // already on screen is set up again where it stands, which a test needs when it has moved that
    // panel first.
    void open(const Recipe& r, bool push = true)
    {
        if (push)
            app.manager().addRecipeDetails();
        // The per-ingredient lists run parallel, so each gets exactly n entries. Short ones are
        // padded with empty strings; entries beyond n would be cut off.
        std::size_t n = r.lines.size();
        std::vector<std::string> headings = r.headings;
        headings.resize(n);
        std::vector<int> items;
        // Item ids count from 1: the third line is item 3. Tests rely on this when they look up
        // rows and reports by item.
        for (std::size_t k = 0; k < n; ++k)
            items.push_back(static_cast<int>(k) + 1);
        std::vector<std::string> ignore = r.ignore;
        ignore.resize(n);
        // The quantity is 1 for each line, which is why a text such as " rack of ribs" is shown as
        // "1 rack of ribs"; its leading space separates the two.
        details().Setup_dvPanelRecipeDetails(
            r.synopsis, r.id, r.name, r.image, r.prep, r.cook, r.total, r.lines, r.method, items,
            std::vector<std::string>(n), std::vector<std::string>(n), std::vector<float>(n, 1.0f),
            std::vector<std::string>(n, "ribs"), ignore, "Serves 4", r.loadPage, r.video,
            std::vector<int>(n), headings, r.related, std::vector<std::string>(n), std::vector<std::string>(n),
            "thumb.jpg", "http://127.0.0.1:8080/blog", std::vector<std::string>(n));
    }

    // Opens the recipe with its picture and waits until the picture is in.
    void openWithPicture(Recipe r)
    {
        // The recipe is taken by value so that the flag can be set here without changing the
        // caller's copy.
        r.loadPage = true;
        open(r);
        // The loading icon also goes when loading fails and the not-available picture is put in,
        // so this waits for the end of the attempt, not for success. A failed assertion leaves
        // only this helper; the test itself carries on.
        ASSERT_TRUE(app.stepUntil([&] { return !shown(details()._loadingIcon); }, 60));
    }

    std::vector<std::string> texts(const std::vector<platform::ui::Text*>& lines)
    {
        std::vector<std::string> result;
        for (const platform::ui::Text* line : lines)
            result.push_back(line->text());
        return result;
    }

    // The shown timing slots from `offset` on, as "number unit".
    std::vector<std::string> timing(int offset)
    {
        std::vector<std::string> pairs;
        // Each timing owns three neighbouring slots: 0 to 2 for preparation, 3 to 5 for cooking, 6
        // to 8 for the total.
        for (int slot = offset; slot < offset + 3; ++slot) {
            platform::ui::Text* number = details()._timeINTS.at(static_cast<std::size_t>(slot));
            platform::ui::Text* unit = details()._timeUNITS.at(static_cast<std::size_t>(slot));
            // A number and its unit must be shown or hidden together. Hidden slots are skipped, so
            // the result tells which values stand there, not which slot holds them: an hour gives
            // just {"1 hr"}.
            EXPECT_EQ(shown(number), shown(unit)) << "slot " << slot;
            if (shown(number))
                pairs.push_back(number->text() + " " + unit->text());
        }
        return pairs;
    }

    // The cells in rows placed in the related-recipes area, in order.
    std::vector<recipeCell*> relatedCells()
    {
        // The pool's rows are shared between panels, so a row counts only if it is active and its
        // parent is the related-recipes area. A row without an object has no parent and drops out.
        std::vector<recipeCell*> cells;
        for (BZ_CellLayout* row : CellLayoutPool::rows()) {
            platform::ui::SceneObject* place = row->object() ? row->object()->parent() : nullptr;
            if (!row->_active || place != details()._relatedRecipesPanel)
                continue;
            for (recipeCell* cell : row->recipeCells) {
                // A row can have places left over; these are null or carry no name, and are passed
                // over.
                if (cell && !cell->categoryname.empty())
                    cells.push_back(cell);
            }
        }
        return cells;
    }

    // Presses the button of the recipe page's row `name`, as the layout binds it.
    void press(const std::string& name)
    {
        platform::ui::SceneObject* row = details()._scrollContent->findChild(name);
        // The assertion ends this helper only, before the null row is used. The test goes on and
        // fails at its next check.
        ASSERT_NE(row, nullptr) << name;
        row->getComponentInChildren<platform::ui::Button>()->click();
    }

    // Counts over the whole dialog history, so a dialog that was already answered still counts and
    // a second rating question would show up as 2.
    int ratingDialogs()
    {
        int count = 0;
        for (const platform::Dialog& dialog : app.dialogHistory())
            count += dialog.kind == platform::DialogKind::Rating ? 1 : 0;
        return count;
    }

    AppHarness app;
};

// The cases sit on both sides of the unit borders at 60 and 1440 minutes. Units that come to zero
// are left out, except that 0 itself gives "0 mins". For example 3002 = 2 x 1440 + 2 x 60 + 2
// gives days, hours and minutes, while 1500 = 1440 + 60 gives no minutes. One minute reads "1
// mins" on its own but "1 min" after a larger unit.
TEST_F(RecipeDetailsPanel, TimingsShowDaysHoursAndMinutesWithTheirUnits)
{
    open(Recipe{});
    struct Case {
        int minutes;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {0, {"0 mins"}},          {1, {"1 mins"}},          {45, {"45 mins"}},
        {60, {"1 hr"}},           {61, {"1 hr", "1 min"}},  {150, {"2 hrs", "30 mins"}},
        {1439, {"23 hrs", "59 mins"}}, {1440, {"1 day"}},  {1441, {"1 day", "1 min"}},
        {1500, {"1 day", "1 hr"}}, {2940, {"2 days", "1 hr"}}, {3002, {"2 days", "2 hrs", "2 mins"}},
    };
    for (const Case& c : cases) {
        // The same values go through all three rows, so a mix-up of the slot offset shows even
        // where the arithmetic is right.
        for (int offset : {0, 3, 6}) {
            // Each timing starts from a full row, as the set-up shows it.
            for (int slot = offset; slot < offset + 3; ++slot) {
                details()._timeINTS[static_cast<std::size_t>(slot)]->object()->setActive(true);
                details()._timeUNITS[static_cast<std::size_t>(slot)]->object()->setActive(true);
            }
            details().SetTimings(c.minutes, offset);
            EXPECT_EQ(timing(offset), c.shown) << c.minutes << " minutes at slot " << offset;
        }
    }
}

// Three different times show that each lands in its own row: the total of 1545 is 1440 + 60 + 45
// and so fills all three of its slots.
TEST_F(RecipeDetailsPanel, SetUpShowsTheThreeTimingsOfTheRecipe)
{
    Recipe r;
    r.prep = 45;
    r.cook = 1500;
    r.total = 1545;
    open(r);
    EXPECT_EQ(timing(0), (std::vector<std::string>{"45 mins"}));
    EXPECT_EQ(timing(3), (std::vector<std::string>{"1 day", "1 hr"}));
    EXPECT_EQ(timing(6), (std::vector<std::string>{"1 day", "1 hr", "45 mins"}));
}

// The first word keeps its case in the first text; the rest goes to the second in capitals with a
// space on either side. A name of one word hides the second text. The accented name shows that
// capitals must work on whole UTF-8 characters, as changing ASCII letters alone would leave the
// accented ones small.
TEST_F(RecipeDetailsPanel, TitleSplitsAfterTheFirstWord)
{
    struct Case {
        const char* name;
        const char* first;
        bool secondShown;
        const char* second;
    };
    const Case cases[] = {
        {"Brisket", "Brisket", false, ""},
        {"Sticky Pork Ribs", "Sticky", true, " PORK RIBS "},
        {"Beer Can Chicken", "Beer", true, " CAN CHICKEN "},
        {"Smoked Mackerel P\u00e2t\u00e9", "Smoked", true, " MACKEREL P\u00c2T\u00c9 "},
    };
    for (const Case& c : cases) {
        Recipe r;
        r.name = c.name;
        open(r);
        EXPECT_EQ(details()._heading[0]->text(), c.first) << c.name;
        EXPECT_EQ(shown(details()._heading[1]), c.secondShown) << c.name;
        if (c.secondShown) {
            EXPECT_EQ(details()._heading[1]->text(), c.second) << c.name;
        }
        // The stored name stays as given, without split or capitals, because notes and shares use
        // it.
        EXPECT_EQ(details()._recipename, c.name);
    }

    // With one title text the whole name goes there in capitals.
    platform::ui::Text* second = details()._heading[1];
    // Shrinking the list drops only the pointer, not the text object. The pointer is saved first
    // and put back at the end, so the panel has both title texts again.
    details()._heading.resize(1);
    Recipe r;
    r.name = "Smoked Salmon Cr\u00e8me";
    open(r);
    EXPECT_EQ(details()._heading[0]->text(), "SMOKED SALMON CR\u00c8ME");
    details()._heading.push_back(second);
}

// Checks the optional parts twice: once all filled, then with a recipe that lacks them, since one
// panel is reused and must clear what the first recipe left.
TEST_F(RecipeDetailsPanel, SynopsisVideoMethodServesAndTheStoredNote)
{
    // Notes are stored under the plain recipe name, so this value is found when the recipe is
    // opened.
    app.preferences().setString("Sticky Pork Ribs", "  less sugar next time ");
    Recipe r;
    r.video = "https://video.example/abc";
    open(r);
    EXPECT_TRUE(shown(details()._synopsis));
    EXPECT_TRUE(shown(details()._synopsisSpacing));
    EXPECT_EQ(details()._synopsis->text(), "Slow smoked.");
    EXPECT_TRUE(shown(details()._youtubebtn));
    EXPECT_EQ(details()._method->text(), "Rub.\n\nSmoke.");
    EXPECT_EQ(details()._serves->text(), "Serves 4");
    EXPECT_EQ(details()._note->text(), "  less sugar next time ");
    // The length leaves out the outer spaces, though the field keeps them: "less sugar next time"
    // has 20 characters.
    EXPECT_EQ(details()._notesLength, 20);
    EXPECT_EQ(details()._blogurl, "http://127.0.0.1:8080/blog");
    EXPECT_EQ(details()._imagename, "ribs.jpg");
    EXPECT_FALSE(details().settingup);
    platform::ui::SceneObject* pictureArea = details()._rawImageLO->object();
    // Guards the ratio check that follows, which would hold trivially for a width of 0.
    EXPECT_GT(pictureArea->width(), 0);
    // No picture is loaded here, so the height of three quarters of the width comes from the
    // set-up itself and not from the picture's own shape.
    EXPECT_FLOAT_EQ(details()._rawImageLO->preferredHeight(), 0.75f * pictureArea->width());

    // The next recipe has none of them; nothing of the first stays.
    Recipe plain;
    plain.name = "Brisket";
    plain.synopsis = "";
    open(plain);
    EXPECT_FALSE(shown(details()._synopsis));
    EXPECT_FALSE(shown(details()._synopsisSpacing));
    EXPECT_FALSE(shown(details()._youtubebtn));
    // Nothing is stored under "Brisket", so the field must be emptied rather than keep the note of
    // the ribs.
    EXPECT_EQ(details()._note->text(), "");
    EXPECT_EQ(details()._notesLength, 0);
}

// The third line has an empty heading: no heading text is made for it and it follows on under "For
// the rub". That gives two headings for three lines.
TEST_F(RecipeDetailsPanel, IngredientLinesStandUnderTheirHeadingsInOrder)
{
    Recipe r;
    r.lines = {" rack of ribs", " tbsp paprika", " cup ketchup"};
    r.headings = {"For the ribs", "For the rub", ""};
    open(r);
    EXPECT_EQ(texts(details()._ingredientHeadings), (std::vector<std::string>{"For the ribs", "For the rub"}));
    EXPECT_EQ(texts(details()._ingredients),
              (std::vector<std::string>{"\u2022 1 rack of ribs", "\u2022 1 tbsp paprika", "\u2022 1 cup ketchup"}));

    // In the page: heading, its line, heading, its line, line, after the
    // (hidden) templates.
    platform::ui::SceneObject* parent = details()._ingredient->object()->parent();
    // Reads the page's own child order, because the two member lists would look right even if
    // headings and lines stood in the wrong places. The inactive templates under the same parent
    // are left out.
    std::vector<std::string> order;
    for (int i = 0; i < parent->childCount(); ++i) {
        platform::ui::SceneObject& child = parent->child(i);
        if (child.isActiveSelf() && child.getComponent<platform::ui::Text>())
            order.push_back(child.getComponent<platform::ui::Text>()->text());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"For the ribs", "\u2022 1 rack of ribs", "For the rub",
                                                "\u2022 1 tbsp paprika", "\u2022 1 cup ketchup"}));
    EXPECT_FALSE(shown(details()._ingredient));
    EXPECT_FALSE(shown(details()._ingredientHeading));

    // A second recipe replaces the lines; the old ones are gone.
    Recipe next;
    next.lines = {" brisket"};
    open(next);
    app.step();
    EXPECT_EQ(texts(details()._ingredients), (std::vector<std::string>{"\u2022 1 brisket"}));
    EXPECT_TRUE(details()._ingredientHeadings.empty());
}

// The wrap depends on the width the text is laid out at, so the test does not fix the position of
// the break; it checks what must hold wherever the break falls.
TEST_F(RecipeDetailsPanel, ALongIngredientLineWrapsOntoAnIndentedLineOfItsOwn)
{
    Recipe r;
    std::string longName = " kg pork shoulder, bone in, skin scored deeply, rubbed overnight with salt, sugar, "
                           "paprika and plenty of black pepper";
    r.lines = {" onion", longName};
    open(r);

    platform::ui::Text* shortLine = details()._ingredients.at(0);
    platform::ui::Text* longLine = details()._ingredients.at(1);
    EXPECT_EQ(shortLine->text(), "\u2022 1 onion");
    EXPECT_EQ(shortLine->text().find('\n'), std::string::npos);

    std::string text = longLine->text();
    auto breakAt = text.find("\n\t");
    ASSERT_NE(breakAt, std::string::npos) << text;
    EXPECT_EQ(text.find("\n\t", breakAt + 1), std::string::npos) << "only the second line gets the break";
    // Taking the break out gives the line back unchanged.
    EXPECT_EQ(text.substr(0, breakAt) + text.substr(breakAt + 2), "\u2022 1" + longName);
    // The break sits where the layout started the second line: right
    // after a space the line broke at.
    ASSERT_GT(breakAt, 0u);
    // The assertion before this keeps breakAt - 1 from wrapping round when the break is at the
    // very start.
    EXPECT_EQ(text[breakAt - 1], ' ');

    auto* element = longLine->object()->getComponent<platform::ui::LayoutElement>();
    ASSERT_NE(element, nullptr);
    // The wrapped line reserves a greater height for its second row. A short line must not have
    // it: either it has no layout element at all or a smaller minimum.
    EXPECT_EQ(element->minHeight(), 128);
    auto* shortElement = shortLine->object()->getComponent<platform::ui::LayoutElement>();
    EXPECT_TRUE(!shortElement || shortElement->minHeight() < 128);
}

TEST_F(RecipeDetailsPanel, ShoppingButtonWaitsForTheIngredientCategories)
{
    // hold() keeps the answer back until it is released, so the time between question and answer
    // can be looked at for as long as needed.
    app.backend().on("/getItemsCategories.php").reply("7 ").hold();
    open(Recipe{});
    EXPECT_FALSE(details()._shoppingListBTN->isInteractable());
    app.step(5);
    EXPECT_FALSE(details()._shoppingListBTN->isInteractable());
    app.backend().release("/getItemsCategories.php");
    ASSERT_TRUE(app.stepUntil([&] { return details()._shoppingListBTN->isInteractable(); }, 30));
    EXPECT_EQ(details().recipeingredients.at(0).category, "Meat");
    ASSERT_EQ(app.backend().requestsTo("/getItemsCategories.php").size(), 1u);
    // The ids go out as a repeated form field, one value per ingredient; a single line therefore
    // sends just "1".
    EXPECT_EQ(app.backend().requestsTo("/getItemsCategories.php")[0].fieldValues("items[]"),
              std::vector<std::string>{"1"});

    // A failed category answer leaves the next recipe's button disabled.
    app.backend().on("/getItemsCategories.php").failConnection();
    // The button was enabled by the recipe before, so this also shows that the set-up disables it
    // again and does not carry the old state over.
    open(Recipe{});
    app.step(10);
    EXPECT_FALSE(details()._shoppingListBTN->isInteractable());
}

TEST_F(RecipeDetailsPanel, MainPictureIsDownloadedOnceAndThenTakenFromTheCache)
{
    std::string cached = platform::joinPath(app.manager().imagepath, "12/ribs.jpg");
    ASSERT_FALSE(platform::fileExists(cached));

    openWithPicture(Recipe{});
    EXPECT_EQ(app.backend().requestsTo(pictureAddress).size(), 1u);
    ASSERT_TRUE(platform::fileExists(cached));
    // A picture that needs no scaling down is cached byte for byte as it was received.
    EXPECT_EQ(platform::readFileBytes(cached).value(), pngBytes(40, 30));
    EXPECT_EQ(details()._rawImage->picture().width(), 40);

    // The second time the cache reads its file itself: no request at all.
    app.backend().clearRequests();
    openWithPicture(Recipe{});
    // All requests are searched for the file name, not only those to the picture's address, so
    // reading the cache file through the HTTP client would be noticed too.
    for (const auto& sent : app.backend().requests())
        EXPECT_EQ(sent.request.url.find("ribs.jpg"), std::string::npos) << sent.request.url;
    EXPECT_EQ(details()._rawImage->picture().width(), 40);
    // A picture read from the cache carries its file's path as its name, which proves where it
    // came from.
    EXPECT_EQ(details()._rawImage->picture().name(), cached);
}

// A cache file that does not decode counts as missing: the picture is
// downloaded again, shown and stored over it.
TEST_F(RecipeDetailsPanel, AMainPictureCacheFileThatDoesNotDecodeIsDownloadedAgain)
{
    std::string cached = platform::joinPath(app.manager().imagepath, "12/ribs.jpg");
    openWithPicture(Recipe{});
    // Gives the first download's file time to be written. Otherwise a late write could replace the
    // junk put there next and the test would prove nothing.
    app.step(2);
    ASSERT_TRUE(platform::fileExists(cached));
    ASSERT_TRUE(platform::writeFileAtomically(cached, std::string(500, 'x')).ok());

    app.backend().clearRequests();
    openWithPicture(Recipe{});
    EXPECT_EQ(app.backend().requestsTo(pictureAddress).size(), 1u);
    EXPECT_EQ(details()._rawImage->picture().width(), 40);
    // The width alone could match by chance, so the not-available picture is ruled out as well.
    EXPECT_NE(details()._rawImage->picture(), app.manager()._notAvailable);
    app.step(2);
    EXPECT_EQ(platform::readFileBytes(cached).value(), pngBytes(40, 30));
}

// A camera's 4096 x 3072 JPEG is decoded at the panel's size only, and the
// cache keeps that picture, not the 4 MB received.
TEST_F(RecipeDetailsPanel, ALargeMainPictureIsDecodedAndStoredAtThePanelsSize)
{
    platform::Image large;
    large.width = 4096;
    large.height = 3072;
    large.rgba.assign(large.byteSize(), 255);
    // Writes a left-to-right ramp into the red channel: i / 4 is the pixel, modulo 4096 its
    // column, and dividing by 16 brings it to 0 to 255. Column 100 gets 6 and column 4095 gets
    // 255.
    for (std::size_t i = 0; i < large.rgba.size(); i += 4)
        large.rgba[i] = static_cast<std::uint8_t>(i / 4 % 4096 / 16);
    std::vector<std::uint8_t> bytes = platform::PictureCodec::encodeJpeg(large, 90).value();
    // Builds one metadata segment of the greatest size JPEG allows: a two-byte marker, then a
    // length of 0xFFFF that includes its own two bytes, so 65537 bytes in all. Sixty-four of them
    // add about 4 MB without changing the image.
    std::vector<std::uint8_t> exif{0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0};
    exif.resize(2 + 0xFFFF, 0x5A);
    // Segments go in after the first two bytes, the start-of-image marker, which must stay in
    // front for the data to count as a JPEG.
    for (int n = 0; n < 64; ++n)
        bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
    app.backend().on(pictureAddress).replyBytes(bytes);

    openWithPicture(Recipe{});
    const platform::ui::Picture& shownPicture = details()._rawImage->picture();
    platform::ui::Rect area = details()._rawImage->object()->parent()->screenRect();
    // The width follows the area around the picture, rounded up to whole pixels. The height only
    // has an upper limit, since it comes from the picture's own proportions.
    EXPECT_EQ(shownPicture.width(), static_cast<int>(std::ceil(area.width)));
    EXPECT_LE(shownPicture.height(), std::ceil(area.height));
    EXPECT_LT(shownPicture.width(), 4096);

    std::string cached = platform::joinPath(app.manager().imagepath, "12/ribs.jpg");
    // The picture is shown before its file is necessarily there, so the test waits for the file
    // separately.
    ASSERT_TRUE(app.stepUntil([&] { return platform::fileExists(cached); }, 10));
    auto stored = platform::readFileBytes(cached).value();
    // Less than a tenth of the received size is possible only if neither the metadata nor the
    // full-size pixels were kept.
    EXPECT_LT(stored.size(), bytes.size() / 10);
    auto header = platform::PictureCodec::readHeader(stored).value();
    EXPECT_EQ(header.width, shownPicture.width());
    EXPECT_EQ(header.height, shownPicture.height());
}

// The panel is pushed and moved away before the set-up, and open() is told not to push again, so
// the load begins with the panel out of reach.
TEST_F(RecipeDetailsPanel, MainPictureWaitsWhileThePanelIsFarFromTheScreen)
{
    app.manager().addRecipeDetails();
    platform::ui::SceneObject& panel = *details().object();
    platform::ui::Vec2 min = panel.offsetMin();
    platform::ui::Vec2 max = panel.offsetMax();
    // Both offsets move by the same amount, which shifts the panel without changing its size.
    panel.setOffsetMin({min.x, min.y - 8000});
    panel.setOffsetMax({max.x, max.y - 8000});
    app.step();
    // A precondition of the test: the position has to be below -550 for the wait to be seen at
    // all.
    ASSERT_LT(panel.screenPosition().y, -550);

    Recipe r;
    r.loadPage = true;
    open(r, false);
    app.step(5);
    EXPECT_TRUE(app.backend().requestsTo(pictureAddress).empty());
    EXPECT_TRUE(shown(details()._loadingIcon));

    // Moving the panel back is enough. The waiting load notices it by itself, without a second
    // set-up, and sends exactly one request.
    panel.setOffsetMin(min);
    panel.setOffsetMax(max);
    ASSERT_TRUE(app.stepUntil([&] { return !shown(details()._loadingIcon); }, 10));
    EXPECT_EQ(app.backend().requestsTo(pictureAddress).size(), 1u);
}

// The three cases fail at different stages: no answer, an answer with an error status, and a good
// answer whose body does not decode. All must end the same way, with the icon gone and no file
// left.
TEST_F(RecipeDetailsPanel, AFailedOrUnreadablePictureShowsNotAvailableAndIsNotStored)
{
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
    };
    const Case cases[] = {
        {"no connection", platform::ScriptedAnswer::connectionError()},
        {"a server error", platform::ScriptedAnswer::text("missing", 404)},
        {"not a picture", platform::ScriptedAnswer::text("<html>busy</html>")},
    };
    int id = 30;
    for (const Case& c : cases) {
        Recipe r;
        // Each case gets its own id and so its own cache folder (31, 32, 33), so that no case can
        // be influenced by another one's file.
        r.id = ++id;
        app.backend().on(pictureAddress).answer(c.answer);
        openWithPicture(r);
        EXPECT_EQ(details()._rawImage->picture(), app.manager()._notAvailable) << c.what;
        EXPECT_FALSE(platform::fileExists(platform::joinPath(app.manager().imagepath, std::to_string(id) + "/ribs.jpg")))
            << c.what;
    }
}

// Each set-up replaces everything of the last recipe: its picture and its
// item categories, still on their way, land nowhere when they come.
TEST_F(RecipeDetailsPanel, LateAnswersForTheLastRecipeDoNotLandOnTheNext)
{
    const char* const brisketPicture = "http://127.0.0.1:8080/pics/13/brisket.jpg";
    // The two pictures differ in width, 40 against 90, so the one on screen can be told by its
    // size.
    app.backend().on(pictureAddress).replyBytes(pngBytes(40, 30)).hold();
    app.backend().on(brisketPicture).replyBytes(pngBytes(90, 60));
    app.backend().on("/getCategories.php").reply(R"({"categories":[{"id":7,"category":"Meat"},{"id":9,"category":"Fish"}]})");
    // The answers queue up: the first request gets "7 7 " (Meat), the second "9 9 " (Fish). Both
    // are held, which lets the test choose when each arrives.
    app.backend().on("/getItemsCategories.php").reply("7 7 ").hold().reply("9 9 ").hold();

    Recipe ribs;
    ribs.loadPage = true;
    ribs.lines = {" rack of ribs", " rub"};
    open(ribs);
    // Both of the ribs' requests must be on their way before the next recipe opens; otherwise
    // there would be no late answer to test.
    ASSERT_TRUE(app.stepUntil([&] { return app.backend().heldCount() == 2; }, 30)) << "picture and categories asked";

    Recipe brisket;
    brisket.id = 13;
    brisket.name = "Smoked Brisket";
    brisket.image = brisketPicture;
    brisket.loadPage = true;
    brisket.lines = {" brisket", " salt"};
    open(brisket);
    ASSERT_TRUE(app.stepUntil([&] { return details()._rawImage->picture().width() == 90; }, 30));
    ASSERT_TRUE(app.stepUntil([&] { return app.backend().requestsTo("/getItemsCategories.php").size() == 2; }, 30));

    // The ribs' answers, if anyone still waits for them, come first.
    app.backend().release(pictureAddress);
    // Releases only the first answer in the queue, the one meant for the ribs, while the brisket's
    // own stays held. Its categories may still be empty at this point, but they must not be
    // "Meat".
    app.backend().releaseNext("/getItemsCategories.php");
    app.step(5);
    EXPECT_EQ(details()._rawImage->picture().width(), 90) << "the brisket's picture stays";
    for (const recipeingredient& ingredient : details().recipeingredients)
        EXPECT_NE(ingredient.category, "Meat") << ingredient.item;
    EXPECT_FALSE(platform::fileExists(platform::joinPath(app.manager().imagepath, "12/ribs.jpg")));

    app.backend().releaseAll();
    ASSERT_TRUE(app.stepUntil([&] { return details()._shoppingListBTN->isInteractable(); }, 30));
    for (const recipeingredient& ingredient : details().recipeingredients)
        EXPECT_EQ(ingredient.category, "Fish") << ingredient.item;
}

// Picture addresses come from the server: only http and https are fetched,
// and the cache is read by the cache, never through the HTTP client.
TEST_F(RecipeDetailsPanel, PictureAddressesThatAreNotHttpShowNotAvailable)
{
    std::string secret = platform::joinPath(app.dataFolder(), "secret.png");
    // The file is there and is a proper picture, so if it were read it would be shown. The
    // not-available picture can then only come from refusing the address.
    ASSERT_TRUE(platform::writeFileAtomically(secret, pngBytes(64, 64)).ok());
    int id = 50;
    for (std::string address : {"file://" + secret, std::string("ftp://127.0.0.1/pics/a.png"),
                                std::string("gopher://127.0.0.1/1/a.png")}) {
        SCOPED_TRACE(address);
        // The backend would answer these addresses as well, so a fetch would succeed and be
        // noticed, instead of failing for want of an answer.
        app.backend().on(address).replyBytes(pngBytes(64, 64));
        app.backend().clearRequests();
        Recipe r;
        r.id = ++id;
        r.image = address;
        openWithPicture(r);
        EXPECT_EQ(details()._rawImage->picture(), app.manager()._notAvailable);
        EXPECT_TRUE(app.backend().requestsTo(address).empty());
        EXPECT_TRUE(platform::listFolder(app.manager().imagepath).value().empty());
    }
}

// The last segment is "..", which as a file name would lead out of the recipe's folder. The
// picture is still shown, but the cache folder stays empty, without even a folder for the recipe.
TEST_F(RecipeDetailsPanel, PictureNamesThatWouldLeaveTheCacheAreShownButNotStored)
{
    const char* const address = "http://127.0.0.1:8080/pics/..";
    app.backend().on(address).replyBytes(pngBytes(40, 30));
    Recipe r;
    r.image = address;
    openWithPicture(r);
    EXPECT_EQ(details()._rawImage->picture().width(), 40);
    EXPECT_TRUE(platform::listFolder(app.manager().imagepath).value().empty());
}

// The question comes with the third recipe, and the fourth and fifth do not repeat it, so the
// total stays at 1. The count belongs to one run of the app and starts again after a restart.
TEST_F(RecipeDetailsPanel, RatingIsOfferedAtTheThirdRecipeOfARunOnly)
{
    for (int recipe = 1; recipe <= 5; ++recipe) {
        open(Recipe{});
        EXPECT_EQ(ratingDialogs(), recipe >= 3 ? 1 : 0) << "after recipe " << recipe;
    }
    const platform::Dialog* rating = nullptr;
    for (const platform::Dialog& dialog : app.dialogHistory())
        if (dialog.kind == platform::DialogKind::Rating)
            rating = &dialog;
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(rating->title, "Rate Our App");
    EXPECT_EQ(rating->message, "Please take a moment to rate Brazzly");
    EXPECT_EQ(rating->buttons, (std::vector<std::string>{"Rate Now", "Later", "No Thanks"}));

    // A new run counts again.
    app.restart();
    app.step(2);
    for (int recipe = 1; recipe <= 3; ++recipe)
        open(Recipe{});
    EXPECT_EQ(ratingDialogs(), 1);
}

// The stored flag must suppress the question even at the third recipe, where it would otherwise
// come.
TEST_F(RecipeDetailsPanel, NoRatingOnceTheAppWasRated)
{
    app.preferences().setInt("brazzly_ratedapp", 1);
    for (int recipe = 1; recipe <= 3; ++recipe)
        open(Recipe{});
    EXPECT_EQ(ratingDialogs(), 0);
}

// Follows the stored counter step by step. A missing value is taken as 1, so the first picture
// stores 2 and the sixth stores 7; the seventh finds 7, asks the question and sets the counter
// back to 1.
TEST_F(RecipeDetailsPanel, NotificationQuestionComesAtTheSeventhRecipePicture)
{
    // The fallback of -99 is a value the counter does not take, so a missing entry cannot be
    // mistaken for a count.
    auto count = [&] { return app.preferences().getInt("dv_loadedrecipe", -99); };
    auto questions = [&] {
        auto titles = app.dialogTitles();
        return std::count(titles.begin(), titles.end(), "NEED MORE BBQ IN YOUR LIFE?");
    };

    // Never stored counts as 1.
    openWithPicture(Recipe{});
    EXPECT_EQ(count(), 2);
    for (int picture = 2; picture <= 5; ++picture)
        openWithPicture(Recipe{});
    EXPECT_EQ(count(), 6);
    openWithPicture(Recipe{});
    EXPECT_EQ(count(), 7);
    EXPECT_EQ(questions(), 0);

    openWithPicture(Recipe{});
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(details().AskedForNotification);

    // Once asked, the run counts no more, and the count lives on in the
    // preferences file.
    openWithPicture(Recipe{});
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(questions(), 1);
    // Opens the file a second time, independent of the app's own store, to show that the value was
    // written to disk and is not just held in memory.
    auto stored = platform::PreferencesStore::open(app.preferencesPath());
    EXPECT_EQ(stored.getInt("dv_loadedrecipe", -99), 1);

    // A recipe without its picture loaded is not counted.
    app.restart();
    app.step(2);
    open(Recipe{});
    EXPECT_EQ(count(), 1);
}

// Zero is a state of its own, not a low count: eight pictures, one more than would bring the
// question from a fresh start, leave it at 0.
TEST_F(RecipeDetailsPanel, NotificationCounterAtZeroStaysOff)
{
    app.preferences().setInt("dv_loadedrecipe", 0);
    for (int picture = 1; picture <= 8; ++picture)
        openWithPicture(Recipe{});
    EXPECT_EQ(app.preferences().getInt("dv_loadedrecipe", -99), 0);
    auto titles = app.dialogTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "NEED MORE BBQ IN YOUR LIFE?"), 0);
}

TEST_F(RecipeDetailsPanel, RelatedRecipesArePlacedAsRecipeCellsInTheirOwnArea)
{
    app.backend().on("/getImageThumbFromName.php").reply("");
    Recipe none;
    open(none);
    EXPECT_FALSE(shown(details()._relatedRecipesHeading));
    EXPECT_TRUE(relatedCells().empty());

    Recipe r;
    r.related = {"Brisket", "Pulled Pork", "Slaw"};
    open(r);
    EXPECT_TRUE(shown(details()._relatedRecipesHeading));
    std::vector<std::string> names;
    for (const recipeCell* cell : relatedCells()) {
        names.push_back(cell->categoryname);
        EXPECT_EQ(cell->_type, 1) << cell->categoryname;
        // The cells get only a name and no picture address, so each has to ask the server for its
        // thumbnail by that name.
        EXPECT_EQ(cell->imagepath, "") << cell->categoryname;
        EXPECT_EQ(cell->imagesize, "thumbnail") << cell->categoryname;
    }
    EXPECT_EQ(names, r.related);
    EXPECT_EQ(details()._linkedRecipes, r.related);

    // Each related cell asks for its thumbnail by name.
    app.step(3);
    std::vector<std::string> asked;
    for (const auto& request : app.backend().requestsTo("/getImageThumbFromName.php"))
        asked.push_back(request.field("recipe").value_or(""));
    // Comparing whole lists checks three things at once: one request per cell, no repeats, and the
    // order of the recipe.
    EXPECT_EQ(asked, r.related);

    // The next recipe's set-up empties the rows first.
    open(none);
    // The rows are pooled, so cells left from the last recipe would otherwise still stand under
    // the next one.
    EXPECT_TRUE(relatedCells().empty());
}

TEST_F(RecipeDetailsPanel, NotesAreKeptPerRecipeNameAndANoteOfSpacesIsRemoved)
{
    Recipe r;
    open(r);
    platform::ui::TextInput& note = *details()._note;
    ASSERT_TRUE(note.onEndEdit) << "the field's end of editing reaches the panel";

    // A tap makes room for the keyboard and brings the note into view.
    details().notesChanging();
    EXPECT_TRUE(details().keyboardloaded);
    EXPECT_TRUE(shown(details()._keyboardpadding));
    // Scrolling runs over several steps, so the position is read only after it has had time to
    // arrive at 0, within a small tolerance.
    app.step(12);
    EXPECT_NEAR(details()._scrollrect->verticalNormalizedPosition(), 0.0f, 0.001f);

    note.setText(" smoke at 110 ");
    // Setting the text does not end the editing, so the test calls the handler itself, as the
    // field would when the keyboard closes.
    note.onEndEdit(note.text());
    EXPECT_EQ(app.preferences().getString("Sticky Pork Ribs"), " smoke at 110 ");
    // The stored note keeps its outer spaces while the length does not count them: "smoke at 110"
    // is 12 characters.
    EXPECT_EQ(details()._notesLength, 12);
    EXPECT_FALSE(details().keyboardloaded);
    EXPECT_FALSE(shown(details()._keyboardpadding));

    // Another recipe of the same name shows the same note.
    Recipe twin;
    // A different id with the same name: the note appears because the name alone is the key.
    twin.id = 44;
    open(twin);
    EXPECT_EQ(details()._note->text(), " smoke at 110 ");

    // Only spaces: the note goes, and the recipe reopens without one.
    note.setText("    ");
    note.onEndEdit(note.text());
    EXPECT_EQ(note.text(), "");
    // The entry is removed rather than stored empty, so no trace of the note stays in the
    // preferences.
    EXPECT_FALSE(app.preferences().hasKey("Sticky Pork Ribs"));
    EXPECT_EQ(details()._notesLength, 0);
    open(r);
    EXPECT_EQ(details()._note->text(), "");

    // While a set-up runs, a tap on the field prepares nothing.
    details().settingup = true;
    details().notesChanging();
    EXPECT_FALSE(details().keyboardloaded);
}

TEST_F(RecipeDetailsPanel, BlogAndSharingGoToTheSystemWithTheRecipesLinkAndPicture)
{
    Recipe r;
    open(r);
    press("Blog");
    const platform::Intent* blog = app.intents().last(platform::IntentKind::OpenAddress);
    ASSERT_NE(blog, nullptr);
    EXPECT_EQ(blog->address, "http://127.0.0.1:8080/blog");
    // An empty address must open nothing. The count after the loop covers this press as well as
    // the three addresses that are not web pages: it is still 1, from the first press.
    details()._blogurl.clear();
    press("Blog");
    // The address is the server's: only a web page is opened.
    for (const char* notAPage : {"mailto:someone@example.org", "file:///etc/passwd", "ftp://example.org/blog"}) {
        details()._blogurl = notAPage;
        press("Blog");
    }
    EXPECT_EQ(app.intents().count(platform::IntentKind::OpenAddress), 1u);

    // Without the picture in the cache, the share is text only.
    press("Share");
    const platform::Intent* shared = app.intents().last(platform::IntentKind::Share);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->share.subject, "Sticky Pork Ribs");
    // The link is the share page from the settings with the recipe's id added, here 12.
    EXPECT_EQ(shared->share.text, "Check out the Sticky Pork Ribs that I found in Brazzly App.\n\n"
                                  "https://links.example/Social/Brazzly?id=12");
    EXPECT_EQ(shared->share.filePath, "");

    // Once the picture is stored, it goes with the share.
    openWithPicture(r);
    press("Share");
    shared = app.intents().last(platform::IntentKind::Share);
    ASSERT_NE(shared, nullptr);
    const std::string picture = platform::joinPath(platform::joinPath(app.manager().imagepath, "12"), "ribs.jpg");
    ASSERT_TRUE(platform::fileExists(picture));
    EXPECT_EQ(shared->share.filePath, picture);

    // The app's own share, from the More panel.
    platform::ui::SceneObject* shareApp = app.app().mainScreenObjects()->rateButton->parent()->findChild("ShareApp");
    ASSERT_NE(shareApp, nullptr);
    shareApp->getComponentInChildren<platform::ui::Button>()->click();
    app.step(2);
    shared = app.intents().last(platform::IntentKind::Share);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->share.subject, "Brazzly App");
    // rfind() with position 0 looks only at the start, so this tests the opening words. The check
    // after it looks for the closing part, and what stands between the two is left open.
    EXPECT_EQ(shared->share.text.rfind("Look what I found. I thought you might like it too. Brazzly App.\n\n", 0), 0u);
    EXPECT_NE(shared->share.text.find("It\u2019s free, so check it out!\n\nLet me know what you think\n\n"
                                      "https://links.example/Social/Brazzly"),
              std::string::npos);
}

TEST_F(RecipeDetailsPanel, TheFavouritesButtonKeepsTheRecipeOnce)
{
    open(Recipe{});
    // The first add goes through the button to test its binding, the second calls the method
    // directly. The second must find the recipe already kept and add no row.
    details()._scrollContent->findChild("AddToFavourites")->getComponentInChildren<platform::ui::Button>()->click();
    details().addToFavs();

    std::vector<std::string> titles = app.dialogTitles();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Recipe Added");
    EXPECT_EQ(titles.back(), "Recipe Exists");
    auto kept = app.store().dynamicDB->selectAll<bz_favs>();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->at(0).id, 12);
    EXPECT_EQ(kept->at(0).name, "Sticky Pork Ribs");
    // The favourite keeps the thumbnail given to the set-up, not the address of the main picture.
    EXPECT_EQ(kept->at(0).image, "thumb.jpg");
}

TEST_F(RecipeDetailsPanel, TheShoppingButtonListsEveryLineOncePlansTheRecipeAndOpensTheList)
{
    app.backend().on("/getItemsCategories.php").reply("7 7 7 7 7 ");
    Recipe r;
    r.lines = {" rack of ribs", " onion", " garlic", " salt", " pepper"};
    // The fourth line is marked in capitals and must be recognised all the same. Its item id is 4,
    // which the value check on the rows uses.
    r.ignore = {"", "", "", "YES", ""};
    open(r);
    ASSERT_TRUE(app.stepUntil([&] { return details()._shoppingListBTN->isInteractable(); }, 30));
    // Dialogs may have appeared before, so later checks count from here.
    const std::size_t shownBefore = app.dialogHistory().size();

    details()._shoppingListBTN->click();
    app.step(3);

    // Five rows, the ignored line without quantity or unit.
    auto rows = app.store().dynamicDB->selectAll<bz_shopping>();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 5u);
    for (const bz_shopping& row : *rows) {
        EXPECT_EQ(row.recipeid, 12);
        EXPECT_EQ(row.category, "Meat");
        // Item 4 is the ignored line and gets the value 0; the others keep their quantity of 1.
        EXPECT_FLOAT_EQ(row.value, row.item == 4 ? 0.0f : 1.0f) << row.item;
    }
    auto reports = app.backend().requestsTo("/updateIngredientAdded.php");
    ASSERT_EQ(reports.size(), 5u);
    for (std::size_t k = 0; k < reports.size(); ++k)
        EXPECT_EQ(reports[k].fields(), (std::vector<platform::FormField>{{"id", std::to_string(k + 1)}}));
    EXPECT_EQ(app.shownPanel(), shoppinglist);
    EXPECT_FALSE(shown(app.client().syncShopping));
    EXPECT_EQ(details().numberIngredients, 0);
    auto planned = app.store().dynamicDB->selectAll<bz_tocook>();
    ASSERT_TRUE(planned);
    ASSERT_EQ(planned->size(), 1u);
    const auto& dialogs = app.dialogHistory();
    // Exactly one message for five ingredients: adding is reported for the recipe as a whole and
    // not line by line.
    ASSERT_EQ(dialogs.size(), shownBefore + 1);
    EXPECT_EQ(dialogs.back().title, "Added Sticky Pork Ribs");
    ASSERT_TRUE(app.app().dialogs().answer("OK"));

    // Again: the list asks before doubling; "No" adds nothing.
    app.pressBack();
    app.step(3);
    details()._shoppingListBTN->click();
    app.step(2);
    ASSERT_EQ(app.dialogHistory().back().title, "Shopping List");
    ASSERT_TRUE(app.app().dialogs().answer("No"));
    app.step(2);
    // Still the five reports and five rows of the first time, so declining neither writes to the
    // list nor tells the server anything.
    EXPECT_EQ(app.backend().requestsTo("/updateIngredientAdded.php").size(), 5u);
    auto after = app.store().dynamicDB->selectAll<bz_shopping>();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), 5u);
}

// All ingredients of a recipe must be written in one transaction. The failure comes at the third
// line, after two inserts have succeeded, so rows written one at a time would leave half a recipe
// behind.
TEST_F(RecipeDetailsPanel, ARecipeGoesOnTheShoppingListWholeOrNotAtAll)
{
    app.backend().on("/getItemsCategories.php").reply("7 7 7 ");
    Recipe r;
    r.lines = {" rack of ribs", " onion", " garlic"};
    open(r);
    ASSERT_TRUE(app.stepUntil([&] { return details()._shoppingListBTN->isInteractable(); }, 30));
    // The third ingredient's row cannot be written.
    ASSERT_TRUE(app.store().dynamicDB->database().exec(
        "CREATE TRIGGER failing BEFORE INSERT ON bz_shopping WHEN NEW.item = 3 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    details()._shoppingListBTN->click();
    app.step(3);

    auto rows = app.store().dynamicDB->selectAll<bz_shopping>();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty()) << "the first two ingredients are not kept without the third";
    EXPECT_TRUE(app.log().contains("none of it was kept"));
    // The list is opened even though nothing could be added.
    EXPECT_EQ(app.shownPanel(), shoppinglist);
}

TEST_F(RecipeDetailsPanel, AddingFromARecipeOpenedOutOfTheMealPlannerShowsNoMessage)
{
    // The meal planner is opened first, so the recipe lies on top of it. That origin is what
    // suppresses the message; the report to the server and the change to the shopping list happen
    // as usual.
    app.manager().addToCook();
    app.step(2);
    open(Recipe{});
    ASSERT_TRUE(app.stepUntil([&] { return details()._shoppingListBTN->isInteractable(); }, 30));
    const std::size_t shownBefore = app.dialogHistory().size();

    details()._shoppingListBTN->click();
    app.step(3);

    EXPECT_EQ(app.dialogHistory().size(), shownBefore);
    EXPECT_EQ(app.backend().requestsTo("/updateIngredientAdded.php").size(), 1u);
    EXPECT_EQ(app.shownPanel(), shoppinglist);
}

TEST_F(RecipeDetailsPanel, TheVideoOpensItsWatchPageInTheInAppBrowser)
{
    Recipe r;
    // The last segment, abc123, is the video's id. It is put into the watch page address from the
    // settings, so the embed address itself is not opened.
    r.video = "https://video.example/embed/abc123";
    open(r);
    // Starts from portrait only, so that the change to all orientations on the click can be seen.
    app.app().runtime().device().setAllowedOrientations(platform::AllowedOrientations::portraitOnly());

    details()._youtubebtn->getComponentInChildren<platform::ui::Button>()->click();
    EXPECT_EQ(app.app().runtime().device().allowedOrientations(), platform::AllowedOrientations::all());
    // The orientations change at once, but the browser may come some steps later, so the test
    // waits for it before reading the intent.
    ASSERT_TRUE(app.stepUntil([&] { return app.intents().last(platform::IntentKind::OpenBrowser) != nullptr; }, 10));

    const platform::Intent* browser = app.intents().last(platform::IntentKind::OpenBrowser);
    EXPECT_EQ(browser->address, "https://video.example/watch?v=abc123&playsinline=1");
    EXPECT_EQ(browser->browser.title, "Sticky Pork Ribs");
}

} // namespace
} // namespace brazzly
