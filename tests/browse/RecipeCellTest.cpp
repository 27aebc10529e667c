/*
 * Steps the app frame by frame against a scripted backend and checks what list cells show, what a
 * tap on them requests, and how their pictures are downloaded, cached and let go. A typical test
 * scripts the answers, places cells through the recipe panel, steps enough frames for requests,
 * answers and the workers' file writes, and then finds the cells again in CellLayoutPool. The
 * pool, the panel instance and the manager's download count are shared state, so tests with
 * several cases often reopen the panel or empty the pool between them. The last test builds a star
 * row by hand and needs no list.
 */
#include "tests/support/app/AppHarness.h"

#include "app/BZ_CellLayout.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/CellPictureDownloads.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelRecipes.h"
#include "browse/rateCell.h"
#include "browse/recipeCell.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace brazzly {
namespace {

constexpr int recipes = 4;
// The part of an address after this prefix also names the cache file, inside a folder named after
// the recipe id: ribs.png for id 8 is stored as 8/ribs.png.
const std::string server = "http://127.0.0.1:8080/pictures/";

// Gives the same bytes for the same size, which the cache test relies on when it compares a stored
// file with a fresh call.
std::vector<std::uint8_t> png(int width, int height)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(image.byteSize(), 200);
    return platform::PictureCodec::encodePng(image).value();
}

// Opaque, in two colours split down the middle, so a picture turned or
// stretched shows.
platform::Image halves(int width, int height, std::uint8_t alpha = 255)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    // i / 4 is the pixel's index and its remainder by the width is the column. In a picture 300
    // wide, columns 0 to 149 get the first colour and 150 to 299 the second.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        bool left = static_cast<int>(i / 4 % static_cast<std::size_t>(width)) < width / 2;
        image.rgba[i] = left ? 200 : 40;
        image.rgba[i + 1] = 90;
        image.rgba[i + 2] = left ? 40 : 200;
        image.rgba[i + 3] = alpha;
    }
    return image;
}

// A camera's JPEG: `blocks` Exif segments of 64 KB each after the start.
std::vector<std::uint8_t> withExifBlocks(std::vector<std::uint8_t> jpeg, int blocks)
{
    // The two bytes after the marker give the segment's length as 0xFFFF, which counts themselves
    // but not the marker. The whole segment is therefore 2 + 0xFFFF bytes long. It goes in at
    // offset 2, right behind the JPEG's start marker, so 64 blocks add about 4 MB that a decoder
    // must skip.
    std::vector<std::uint8_t> segment{0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0};
    segment.resize(2 + 0xFFFF, 0x5A);
    for (int n = 0; n < blocks; ++n)
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Every regular file below a folder, relative to it.
std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> found;
    // With an error code instead of exceptions, a folder that does not exist yet gives an empty
    // list. The tests that expect nothing stored depend on that.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file())
            found.push_back(std::filesystem::relative(it->path(), folder).string());
    }
    return found;
}

class Cells : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        app.manager().addPanel(recipes);
        // Cleared last, so that requests made while starting and opening the panel do not count in
        // a test.
        app.backend().clearRequests();
    }

    recipeCell& cellShowing(int id)
    {
        for (BZ_CellLayout* row : CellLayoutPool::rows()) {
            for (recipeCell* cell : row->recipeCells) {
                if (cell->id == id)
                    return *cell;
            }
        }
        // A reference has to be returned even when no cell matches, so the failure is recorded and
        // the pool's first cell stands in. With an empty pool at() throws instead.
        ADD_FAILURE() << "no cell shows " << id;
        return *CellLayoutPool::rows().at(0)->recipeCells.at(0);
    }

    // The name is built from the id, so tests can recognise "Recipe 42" in a request or in the
    // history. An empty image places a cell without a picture address.
    void place(int id, const std::string& image)
    {
        dvPanelRecipes::instance->setupCell(-1, -1, id, "Recipe " + std::to_string(id), image, 0, 0, 0, false);
    }

    std::size_t requestsTo(const std::string& url) { return app.backend().requestsTo(url).size(); }
    // Signed on purpose of the callers: after a panel change the count can fall below zero.
    int inFlight() { return app.manager().webRequestsSent; }

    AppHarness app;
};

TEST_F(Cells, EachKindShowsItsTextAndOnlyStoredListsADeleteButton)
{
    struct Case {
        int type;
        bool categoryText;
        bool deleteButton;
    };
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, false, false}, {3, false, true}, {4, false, true}};
    for (const Case& c : cases) {
        // Emptying the pool and zeroing the layout counter makes the next setupCell build its cell
        // anew. The id stays 7 in each round, so a cell left over from the round before would
        // otherwise be found.
        CellLayoutPool::DestroyCellLayouts();
        CellLayoutPool::_numberCellLayouts = 0;
        // Set before setupCell, because the new cell takes its kind from the panel.
        dvPanelRecipes::instance->type = c.type;
        dvPanelRecipes::instance->setupCell(-1, -1, 7, "Beef", "", 0, 0, 0, false);
        recipeCell& cell = cellShowing(7);
        EXPECT_EQ(cell._type, c.type);
        // Kind 0 writes into the first text and the other kinds into the second; the one not used
        // must be inactive, not merely empty.
        platform::ui::Text* shown = cell._cellTXT[c.categoryText ? 0 : 1];
        platform::ui::Text* hidden = cell._cellTXT[c.categoryText ? 1 : 0];
        EXPECT_EQ(shown->text(), "Beef") << c.type;
        EXPECT_TRUE(shown->object()->isActiveSelf()) << c.type;
        EXPECT_FALSE(hidden->object()->isActiveSelf()) << c.type;
        EXPECT_EQ(cell._deleteBTN->isActiveSelf(), c.deleteButton) << c.type;
    }
}

TEST_F(Cells, PressingACellActsByItsKindAndName)
{
    struct Case {
        int type;
        const char* name;
        const char* request; // the request that must go out, or null
        const char* loadingrecipe;
        bool opensShop;
        const char* title; // the recipe list's title afterwards, or null
    };
    // The name is looked at as well as the kind: "shop" in any letter case opens the store even
    // for kind 1, and for kind 0 a name that contains "cooking time" asks for the cooking times.
    // Kind 2 puts "CT:" before the name it remembers, while the title shows the name alone in
    // capitals.
    const Case cases[] = {
        {0, "Beef", "/getRecipesCatListOrder.php", "Beef", false, "BEEF"},
        {0, "shop", "/updateShop.php", "shop", true, nullptr},
        {0, "ShOp", "/updateShop.php", "ShOp", true, nullptr},
        {0, "Cooking Times", "/getCookingTimes.php", "Cooking Times", false, "COOKING TIMES"},
        {0, "Slow COOKING TIME", "/getCookingTimes.php", "Slow COOKING TIME", false, "SLOW COOKING TIME"},
        {2, "Quick", "/getRecipesByTime.php", "CT:Quick", false, "QUICK"},
        {1, "Smoky Ribs", "/getRecipeDetails.php", "Smoky Ribs", false, nullptr},
        {1, "SHOP", "/updateShop.php", "SHOP", true, nullptr},
        {4, "Brisket", "/getRecipeDetails.php", "Brisket", false, nullptr},
    };
    for (const Case& c : cases) {
        app.manager().addPanel(recipes);
        app.backend().clearRequests();
        app.log().clear();
        dvPanelRecipes::instance->type = c.type;
        dvPanelRecipes::instance->setupCell(-1, -1, 42, c.name, "", 0, 0, 0, false);
        recipeCell& cell = cellShowing(42);
        cell._button->click();
        app.step(3);
        EXPECT_EQ(app.manager().loadingrecipe, c.loadingrecipe) << c.name;
        // Opening the store is counted by the server.
        EXPECT_EQ(app.backend().requestsTo("/updateShop.php").size(), c.opensShop ? 1u : 0u) << c.name;
        if (c.request) {
            EXPECT_EQ(app.backend().requestsTo(c.request).size(), 1u) << c.name;
        } else {
            EXPECT_TRUE(app.backend().requests().empty()) << c.name;
        }
        // Only the cases that open another recipe list have a title to check; there the cell's id
        // must have become the loading category.
        if (c.title) {
            EXPECT_EQ(app.manager().loadingcategoryid, 42) << c.name;
            EXPECT_EQ(dvPanelRecipes::instance->categoryTXT->text(), c.title) << c.name;
        }
    }
}

TEST_F(Cells, ASecondTapBeforeTheAnswerAsksNothingMoreOnThisCellOrAnother)
{
    struct Case {
        const char* what;
        int second;          // the cell tapped second
        bool sameFrame;      // tapped in the frame of the first tap
    };
    const Case cases[] = {
        {"the same cell, a few frames later", 42, false},
        {"another cell in the same frame", 43, true},
        {"another cell a few frames later", 43, false},
    };
    // The back step to the list asks for it again.
    app.backend().on("/getRecipesCatListOrder.php").reply(R"({"recipes":[]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.manager().addPanel(recipes);
        app.backend().clearRequests();
        // The answer is held, so the request is still open when the second tap comes. An instant
        // answer would open the recipe page and leave nothing to test.
        app.backend()
            .on("/getRecipeDetails.php")
            .reply(R"({"id":42,"name":"Recipe 42","items":[{"item":1,"name":"salt","showname":" salt"}]})")
            .hold();
        place(42, "");
        place(43, "");
        app.step(1);
        const std::vector<int> before = app.historyIds();

        cellShowing(42)._button->click();
        // Without a step both taps fall into one frame, before the first request has had a frame
        // to go out.
        if (!c.sameFrame)
            app.step(3);
        cellShowing(c.second)._button->click();
        app.step(3);
        ASSERT_EQ(requestsTo("/getRecipeDetails.php"), 1u);
        EXPECT_EQ(app.backend().requestsTo("/getRecipeDetails.php").at(0).field("name"), "Recipe 42");
        app.backend().releaseAll();
        app.step(3);

        // Exactly one entry, panel 6, may be added to the history as it stood before the taps. A
        // second entry would make the user go back twice to leave the recipe.
        std::vector<int> opened = before;
        opened.push_back(6);
        EXPECT_EQ(app.historyIds(), opened) << "one recipe page, one history entry";
        EXPECT_EQ(app.manager()._activePanelList.back().reciepe, "Recipe 42") << "the entry is the first tap's";
        app.manager().back();
        app.step(3);
        EXPECT_EQ(app.historyIds(), before) << "the first back leaves the recipe";
    }
}

TEST_F(Cells, ATapAsksAgainOnceTheRequestEndedOrTheCellWasEmptied)
{
    struct Case {
        const char* what;
        bool fails;   // the first request fails at once; otherwise it is held
        bool refill;  // the list is emptied and placed again before the second tap
    };
    // In the first case the request has ended by itself. In the second the answer is still held,
    // so only emptying the list can have allowed the second request.
    const Case cases[] = {{"a failed request", true, false}, {"a reloaded list", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.manager().addPanel(recipes);
        app.backend().clearRequests();
        if (c.fails)
            app.backend().on("/getRecipeDetails.php").failConnection();
        else
            app.backend().on("/getRecipeDetails.php").reply("{}").hold();
        place(42, "");
        cellShowing(42)._button->click();
        app.step(3);
        if (c.refill) {
            CellLayoutPool::DestroyCellLayouts();
            CellLayoutPool::_numberCellLayouts = 0;
            place(42, "");
        }
        cellShowing(42)._button->click();
        app.step(3);

        EXPECT_EQ(requestsTo("/getRecipeDetails.php"), 2u);
        // Lets the held answers finish here, so that none is still open when the next case begins.
        app.backend().releaseAll();
        app.step(2);
    }
}

TEST_F(Cells, TheLogoPictureIsAPlaceholderAndAsksForNothing)
{
    // The file name alone marks the placeholder. No answer is scripted for this address, and none
    // may be needed.
    place(3, server + "brazz_logo.jpg");
    app.step(3);
    recipeCell& cell = cellShowing(3);
    EXPECT_TRUE(app.backend().requests().empty());
    EXPECT_EQ(cell._rawImage->picture(), app.manager()._waitingForRealImage);
    EXPECT_FLOAT_EQ(cell._arf->aspectRatio(), 1);
}

TEST_F(Cells, ADownloadIsShownAndStoredThenLaterReadFromTheCacheWithoutADownload)
{
    app.backend().on(server + "ribs.png").replyBytes(png(300, 200));
    place(8, server + "ribs.png");
    app.step(5); // shown in the fourth frame, stored by a worker during the fifth
    recipeCell& cell = cellShowing(8);
    EXPECT_EQ(requestsTo(server + "ribs.png"), 1u);
    EXPECT_EQ(cell._rawImage->picture().width(), 300);
    EXPECT_FLOAT_EQ(cell._arf->aspectRatio(), 1.5f);
    std::string stored = platform::joinPath(app.manager().thumbpath, "8/ribs.png");
    ASSERT_TRUE(platform::fileExists(stored));
    // A picture small enough to be shown as it is gets stored byte for byte, without being encoded
    // again.
    EXPECT_EQ(platform::readFileBytes(stored).value(), png(300, 200));
    EXPECT_EQ(inFlight(), 0);

    // The next showing reads the file and counts no download.
    app.manager().addPanel(recipes);
    // From here on a request of any kind would mean that the cache file was not used.
    app.backend().clearRequests();
    place(8, server + "ribs.png");
    recipeCell& again = cellShowing(8);
    // Checked after the first frame, while the file may still be on its way, since a cache read
    // must not take up one of the download slots.
    app.step();
    EXPECT_EQ(inFlight(), 0);
    app.step(2);
    EXPECT_TRUE(app.backend().requests().empty());
    EXPECT_EQ(again._rawImage->picture().height(), 200);
}

// Phones get pictures far larger than a cell: only the size the cell shows
// is ever decoded, and that is what the cache keeps.
TEST_F(Cells, ALargePictureIsDecodedAtTheSizeItIsShownAndStoredAsThatPicture)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool transparent;
    };
    // The sources are wide, tall and square, so the size limit is met by width in one case and by
    // height in another. The third has alpha 128, which JPEG cannot hold.
    const Case cases[] = {
        {"4096 x 4096 JPEG with 4 MB of Exif", withExifBlocks(platform::PictureCodec::encodeJpeg(halves(4096, 4096), 90).value(), 64),
         false},
        {"2048 x 1536 PNG", platform::PictureCodec::encodePng(halves(2048, 1536)).value(), false},
        {"1600 x 2400 PNG with transparency", platform::PictureCodec::encodePng(halves(1600, 2400, 128)).value(),
         true},
    };
    int id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.manager().addPanel(recipes);
        std::string url = server + std::to_string(++id) + ".jpg";
        app.backend().on(url).replyBytes(c.bytes);
        place(id, url);
        recipeCell& cell = cellShowing(id);
        // A downloaded picture carries its address as its name, whereas one read from the cache
        // carries the file's path. Waiting for the address therefore proves that this is the
        // download.
        ASSERT_TRUE(app.stepUntil([&] { return cell._rawImage->picture().name() == url; }, 30));
        app.step(2); // stored by a worker

        auto header = platform::PictureCodec::readHeader(c.bytes).value();
        // Measured on the parent, the area the cell offers, because the picture's own object is
        // shaped by the aspect ratio.
        platform::ui::Rect area = cell._rawImage->object()->parent()->screenRect();
        const platform::ui::Picture& shown = cell._rawImage->picture();
        EXPECT_LE(shown.width(), std::ceil(area.width));
        EXPECT_LE(shown.height(), std::ceil(area.height));
        // It fills the area one way, with the picture's own proportions.
        EXPECT_TRUE(shown.width() == static_cast<int>(std::ceil(area.width)) ||
                    shown.height() == static_cast<int>(std::ceil(area.height)));
        // Compared with the source's header, not the reduced picture, whose whole-pixel sides
        // shift the ratio a little; hence the tolerance. 2048 x 1536 gives 1.333.
        EXPECT_NEAR(cell._arf->aspectRatio(), static_cast<float>(header.width) / header.height, 0.01f);
        EXPECT_EQ(shown.image().rgba.size(), static_cast<std::size_t>(shown.width()) * shown.height() * 4);

        std::string stored = platform::joinPath(app.manager().thumbpath, std::to_string(id) + "/" + std::to_string(id) + ".jpg");
        auto bytes = platform::readFileBytes(stored);
        ASSERT_TRUE(bytes.ok()) << bytes.errorText();
        auto storedHeader = platform::PictureCodec::readHeader(*bytes).value();
        // The format follows the content and not the address, which ends in .jpg in each case: a
        // transparent picture is stored as PNG.
        EXPECT_EQ(storedHeader.format, c.transparent ? platform::PictureFormat::Png : platform::PictureFormat::Jpeg);
        EXPECT_EQ(storedHeader.width, shown.width());
        EXPECT_EQ(storedHeader.height, shown.height());
        EXPECT_LT(bytes->size(), c.bytes.size() / 4);
        if (!c.transparent)
            continue;
        auto decoded = platform::PictureCodec::decode(*bytes).value();
        // Byte 3 is the first pixel's alpha, which must come back as the 128 it was made with.
        EXPECT_EQ(decoded.rgba[3], 128) << "the transparency is kept";
    }
}

// At the next start the cache's files are read back without a download,
// a transparent picture kept as PNG under the cache's .jpg name included;
// a file that does not decode counts as missing: downloaded again, shown,
// and its replacement stored over it.
TEST_F(Cells, CacheFilesAreReadBackAfterARestartAndOnesThatDoNotDecodeAreDownloadedAgain)
{
    struct Case {
        const char* what;
        int id;
        bool damaged;
        // Written over the stored file before the restart, when damaged.
        std::vector<std::uint8_t> damage;
    };
    const std::vector<std::uint8_t> garbage(3000, 0x5A);
    auto cutHeader = platform::PictureCodec::encodePng(halves(300, 200, 128)).value();
    // The PNG signature and header chunk take 33 bytes, so 40 bytes keep the size readable and
    // break off in the next chunk. Reading the header alone would not show the damage; only
    // decoding does.
    cutHeader.resize(40);
    const Case cases[] = {
        {"kept as it was stored", 61, false, {}},
        {"bytes that are no picture", 62, true, garbage},
        {"a PNG cut off after its header", 63, true, cutHeader},
        {"an empty file", 64, true, {}},
    };
    const auto transparent = platform::PictureCodec::encodePng(halves(300, 200, 128)).value();
    auto urlOf = [](int id) { return server + std::to_string(id) + ".jpg"; };
    auto storedOf = [&](int id) {
        return platform::joinPath(app.manager().thumbpath, std::to_string(id) + "/" + std::to_string(id) + ".jpg");
    };
    // Looks the cell up on each call, so the check also works after the restart, when the cells
    // are new ones. The size 300 x 200 tells the real picture from a placeholder.
    auto showsItsPicture = [&](int id) {
        const platform::ui::Picture& shown = cellShowing(id)._rawImage->picture();
        return shown.width() == 300 && shown.height() == 200;
    };
    // The first round downloads each picture, to have real cache files that can then be kept or
    // damaged.
    for (const Case& c : cases) {
        app.backend().on(urlOf(c.id)).replyBytes(transparent);
        place(c.id, urlOf(c.id));
        ASSERT_TRUE(app.stepUntil([&] { return showsItsPicture(c.id); }, 30)) << c.what;
    }
    app.step(2); // stored by the workers
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::fileExists(storedOf(c.id))) << c.what;
        EXPECT_EQ(platform::PictureCodec::readHeader(platform::readFileBytes(storedOf(c.id)).value())->format,
                  platform::PictureFormat::Png)
            << c.what;
        if (c.damaged) {
            ASSERT_TRUE(platform::writeFileAtomically(storedOf(c.id), c.damage).ok()) << c.what;
        }
    }

    // The restart makes the app turn to the files: pictures it already held in memory would hide
    // the damage.
    app.restart();
    app.step(2);
    app.manager().addPanel(recipes);
    app.backend().clearRequests();
    for (const Case& c : cases)
        place(c.id, urlOf(c.id));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(app.stepUntil([&] { return showsItsPicture(c.id); }, 30));
        // The damaged files cost one download each, the intact one none.
        EXPECT_EQ(requestsTo(urlOf(c.id)), c.damaged ? 1u : 0u);
        EXPECT_EQ(cellShowing(c.id)._rawImage->picture().image().rgba[3], 128) << "the transparency is kept";
    }
    // Two more frames for the workers to write the replacements before the files are checked.
    app.step(2);
    for (const Case& c : cases) {
        auto bytes = platform::readFileBytes(storedOf(c.id));
        ASSERT_TRUE(bytes.ok()) << c.what;
        auto decoded = platform::PictureCodec::decode(*bytes);
        ASSERT_TRUE(decoded.ok()) << c.what << ": the file is whole again";
        EXPECT_EQ(decoded->width, 300) << c.what;
    }
}

TEST_F(Cells, AFailedOrSlowDownloadShowsNotAvailableSquareAndFreesItsSlot)
{
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
    };
    // The answer is a valid picture that comes after 6 s, one more than the 5 s a cell allows, so
    // the delay alone makes it fail.
    platform::ScriptedAnswer slow = platform::ScriptedAnswer::bytes(png(100, 50));
    slow.delaySeconds = 6;
    // The redirect also carries a valid picture in its body, so it is the status that must rule it
    // out. The last case is the reverse: a good status with a body that does not decode.
    const Case cases[] = {
        {"no connection", platform::ScriptedAnswer::connectionError()},
        {"not found", platform::ScriptedAnswer::text("", 404)},
        {"a redirect not followed", platform::ScriptedAnswer::bytes(png(100, 50), 302)},
        {"over five seconds", slow},
        {"not a picture", platform::ScriptedAnswer::text("<html>oops</html>")},
    };
    int id = 100;
    for (const Case& c : cases) {
        app.manager().addPanel(recipes);
        std::string url = server + std::to_string(++id) + ".png";
        app.backend().on(url).answer(c.answer);
        place(id, url);
        app.step(2);
        EXPECT_EQ(requestsTo(url), 1u) << c.what;
        // Waits for the slot to be given back first, and only then for the picture: a failure that
        // kept its slot would in time block the other cells.
        ASSERT_TRUE(app.stepUntil([&] { return inFlight() == 0; }, 6 * 60)) << c.what;
        recipeCell& cell = cellShowing(id);
        EXPECT_TRUE(app.stepUntil([&] { return cell._rawImage->picture() == app.manager()._notAvailable; }, 3))
            << c.what;
        EXPECT_FLOAT_EQ(cell._arf->aspectRatio(), 1) << c.what;
        EXPECT_TRUE(filesBelow(app.manager().thumbpath).empty()) << c.what;
    }
    // The slow one was given up after the cell's time-out, not its answer.
    auto slowRequests = app.backend().requestsTo(server + "104.png");
    ASSERT_EQ(slowRequests.size(), 1u);
    EXPECT_EQ(slowRequests[0].request.timeoutSeconds, 5.0);
}

TEST_F(Cells, AtMostFiveDownloadsAndAPanelChangeStartsTheCountAgain)
{
    // Held answers keep the downloads open until the test releases them, which makes the count
    // exact at each point.
    for (int id = 1; id <= 12; ++id)
        app.backend().on(server + std::to_string(id) + ".png").replyBytes(png(64, 64)).hold();
    for (int id = 1; id <= 6; ++id)
        place(id, server + std::to_string(id) + ".png");
    app.step(5);
    EXPECT_EQ(app.backend().requests().size(), 5u);
    EXPECT_EQ(requestsTo(server + "6.png"), 0u) << "the sixth waits";
    EXPECT_EQ(inFlight(), 5);

    app.backend().releaseNext(server + "1.png");
    app.step(3);
    EXPECT_EQ(requestsTo(server + "6.png"), 1u) << "a freed slot lets the sixth go";
    // One download ended and the sixth began, so 5 - 1 + 1 is again 5.
    EXPECT_EQ(inFlight(), 5);

    // A new list: the count starts at 0 while the old downloads still run.
    app.manager().forceloadpanel = true;
    app.manager().addPanel(recipes);
    // Five downloads are still open here, but they belong to the old list and must not take slots
    // from the new one.
    EXPECT_EQ(inFlight(), 0);
    for (int id = 7; id <= 9; ++id)
        place(id, server + std::to_string(id) + ".png");
    app.step(3);
    for (int id = 7; id <= 9; ++id)
        EXPECT_EQ(requestsTo(server + std::to_string(id) + ".png"), 1u) << id;
    EXPECT_EQ(inFlight(), 3);

    // The old five finish and each gives back its one.
    for (int id = 2; id <= 6; ++id)
        app.backend().release(server + std::to_string(id) + ".png");
    app.step(2);
    // Three new downloads are open and the five old ones, 2 to 6, each take one off a count that
    // no longer includes them: 3 - 5 = -2. The count is not held at zero, so code that reads it
    // must accept negative values.
    EXPECT_EQ(inFlight(), -2);
    // Their cells were emptied: the old pictures land nowhere.
    EXPECT_EQ(cellShowing(7)._rawImage->picture(), app.manager()._waitingForRealImage);
}

TEST_F(Cells, CellsFarOffScreenWaitUntilScrolledNear)
{
    const int count = 30;
    for (int id = 1; id <= count; ++id) {
        app.backend().on(server + std::to_string(id) + ".png").replyBytes(png(40, 40));
        place(id, server + std::to_string(id) + ".png");
    }
    app.step(30);
    // Some pictures but not all of them: after 30 frames with instant answers, the cells without a
    // request are held back by their distance and not by the download limit.
    std::size_t early = app.backend().requests().size();
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, static_cast<std::size_t>(count));
    EXPECT_EQ(requestsTo(server + std::to_string(count) + ".png"), 0u);

    auto* scroll = dvPanelRecipes::instance->_scroll->parent()->getComponent<platform::ui::ScrollView>();
    ASSERT_NE(scroll, nullptr);
    // Position 0 is the end of the list, where the last cell is, and 1 is its top.
    scroll->setVerticalNormalizedPosition(0);
    app.step(30);
    EXPECT_EQ(requestsTo(server + std::to_string(count) + ".png"), 1u);
}

class CellsLettingGo : public Cells {
protected:
    void SetUp() override
    {
        // Has to be set before the base class starts the app. With the smallest margin, cells let
        // go soon after leaving the screen, so 40 cells are enough to show it.
        app.settings().pictureReleaseMargin = 0; // the loading margin, the least there is
        Cells::SetUp();
    }
};

// A long list keeps only the pictures of cells near the screen; the others
// come back from their cache files, never downloaded again.
TEST_F(CellsLettingGo, CellsFarOffScreenLetGoOfTheirPicturesAndReadThemAgainWhenBack)
{
    const int count = 40;
    // Taken before any cell is placed, so that the check further down measures the cells' pictures
    // and not the app's own.
    const std::size_t bytesBefore = app.app().scene().pictures().byteCount();
    for (int id = 1; id <= count; ++id) {
        app.backend().on(server + std::to_string(id) + ".png").replyBytes(platform::PictureCodec::encodePng(halves(300, 200)).value());
        place(id, server + std::to_string(id) + ".png");
    }
    recipeCell& first = cellShowing(1);
    recipeCell& last = cellShowing(count);
    ASSERT_TRUE(app.stepUntil([&] { return first._rawImage->picture().width() == 300; }, 30));
    app.step(3);
    // Kept to tell a picture read again from one that was never let go: the new one must have
    // another id.
    std::uint64_t downloaded = first._rawImage->picture().id();
    std::string cached = platform::joinPath(app.manager().thumbpath, "1/1.png");
    // The file has to exist before scrolling away, since it is the only source the first cell may
    // use when it comes back.
    ASSERT_TRUE(platform::fileExists(cached));

    auto* scroll = dvPanelRecipes::instance->_scroll->parent()->getComponent<platform::ui::ScrollView>();
    ASSERT_NE(scroll, nullptr);
    scroll->setVerticalNormalizedPosition(0);
    ASSERT_TRUE(app.stepUntil([&] { return last._rawImage->picture().width() == 300; }, 60));
    app.step(3);
    EXPECT_EQ(first._rawImage->picture(), app.manager()._waitingForRealImage);
    // 300 / 200 = 1.5 stays although the square placeholder is shown, so the layout does not jump
    // when the picture goes or returns.
    EXPECT_FLOAT_EQ(first._arf->aspectRatio(), 1.5f) << "the cell keeps its shape";
    // The far cells' pixels are freed at once, well within the memory limit.
    std::size_t shownNow = 0;
    for (BZ_CellLayout* row : CellLayoutPool::rows())
        for (recipeCell* cell : row->recipeCells)
            shownNow += cell->object()->isActiveSelf() && cell->_rawImage->picture().width() == 300;
    EXPECT_LT(shownNow, static_cast<std::size_t>(count) / 2);
    // A decoded 300 x 200 picture takes 300 * 200 * 4 = 240000 bytes. Memory above that for each
    // cell still showing one would mean that a cell let go of its picture without the pixels being
    // freed.
    EXPECT_LE(app.app().scene().pictures().byteCount() - bytesBefore, shownNow * 300 * 200 * 4);

    scroll->setVerticalNormalizedPosition(1);
    ASSERT_TRUE(app.stepUntil([&] { return first._rawImage->picture().width() == 300; }, 60));
    EXPECT_NE(first._rawImage->picture().id(), downloaded);
    // The path as its name shows that the picture came from the cache file.
    EXPECT_EQ(first._rawImage->picture().name(), cached);
    EXPECT_EQ(last._rawImage->picture(), app.manager()._waitingForRealImage);
    // Each downloaded at most once; those in the middle were never near.
    for (int id = 1; id <= count; ++id)
        EXPECT_LE(requestsTo(server + std::to_string(id) + ".png"), 1u) << id;
    EXPECT_EQ(requestsTo(server + "1.png"), 1u);
    EXPECT_EQ(requestsTo(server + std::to_string(count) + ".png"), 1u);
}

// Picture addresses come from the server: only http and https are fetched.
TEST_F(Cells, PictureAddressesThatAreNotHttpShowNotAvailableAndReadNothing)
{
    // A real picture lies at this path, so reading the file address would succeed and show up as a
    // picture in the cell.
    std::string secret = platform::joinPath(app.dataFolder(), "secret.png");
    ASSERT_TRUE(platform::writeFileAtomically(secret, png(64, 64)).ok());
    int id = 200;
    for (std::string address : {"file://" + secret, std::string("ftp://127.0.0.1/pics/1.png"),
                                std::string("gopher://127.0.0.1/1/2.png")}) {
        SCOPED_TRACE(address);
        // The backend would answer these addresses too, so the empty request list shows that they
        // were turned down before anything was sent.
        app.backend().on(address).replyBytes(png(64, 64));
        app.backend().clearRequests();
        place(++id, address);
        recipeCell& cell = cellShowing(id);
        EXPECT_TRUE(app.stepUntil([&] { return cell._rawImage->picture() == app.manager()._notAvailable; }, 30));
        EXPECT_TRUE(app.backend().requests().empty());
        EXPECT_TRUE(filesBelow(app.manager().thumbpath).empty());
        EXPECT_EQ(inFlight(), 0) << "its download slot is given back";
    }
}

TEST_F(Cells, APictureNameThatWouldLeaveTheCacheIsShownButNeverStoredOrRead)
{
    // A file the bad names would reach if they were used.
    std::string outside = platform::joinPath(app.dataFolder(), "secret.png");
    ASSERT_TRUE(platform::writeFileAtomically(outside, png(50, 50)).ok());
    // These are names that cannot serve as a plain file name in the cache folder: the parent and
    // current folder, one with backslashes that act as separators on Windows, and one with a zero
    // byte. The last needs its length of 6, because the literal would otherwise end after the "x".
    const std::string names[] = {"..", ".", "a\\..\\..\\secret.png", std::string("x\0.png", 6)};
    int id = 500;
    for (const std::string& name : names) {
        app.manager().addPanel(recipes);
        app.backend().clearRequests();
        std::string url = server + name;
        app.backend().on(url).replyBytes(png(120, 60));
        place(++id, url);
        app.step(4);
        recipeCell& cell = cellShowing(id);
        EXPECT_EQ(requestsTo(url), 1u) << "downloaded, not read from disk";
        // The download is 120 wide and the file outside is 50, so the width tells which of the two
        // the cell shows.
        EXPECT_EQ(cell._rawImage->picture().width(), 120);
        EXPECT_TRUE(filesBelow(app.manager().thumbpath).empty());
        EXPECT_TRUE(filesBelow(app.manager().imagepath).empty());
    }
    // The file outside must also be unchanged, as a bad name could be written through as well as
    // read.
    EXPECT_EQ(platform::readFileBytes(outside).value(), png(50, 50));
}

TEST_F(Cells, AStarRowLightsUpToThePressedStarAndThePressedLitStarLowersByOne)
{
    platform::ui::SceneObject& row = app.app().scene().createRoot("Stars");
    std::vector<platform::ui::SceneObject*> lit;
    std::vector<platform::ui::Button*> buttons;
    for (int star = 0; star < 5; ++star) {
        platform::ui::SceneObject& button = row.createChild("Star" + std::to_string(star));
        buttons.push_back(&button.addComponent<platform::ui::Button>());
        lit.push_back(&button.createChild("On"));
    }
    auto& stars = row.addComponent<rateCell>();
    // Both lists are in star order and are assigned before awake(), so that index n means the same
    // star as a button and as a light.
    stars._rateBTNs = buttons;
    stars._starsON = lit;
    stars.awake();
    stars.Reset();
    auto litStars = [&] {
        int count = 0;
        for (platform::ui::SceneObject* on : lit)
            count += on->isActiveSelf() ? 1 : 0;
        return count;
    };
    struct Press {
        int star;
        int rating;
    };
    // The presses build on one another. Pressing unlit star n rates n + 1 and pressing a lit one
    // rates n: star 2 gives 3, then 2; star 4 gives 5; star 0, lit by then, gives 0 and not 4;
    // pressed again while dark, it gives 1.
    for (Press press : {Press{2, 3}, Press{2, 2}, Press{4, 5}, Press{0, 0}, Press{0, 1}}) {
        buttons[static_cast<std::size_t>(press.star)]->click();
        EXPECT_EQ(stars._rating, press.rating) << "star " << press.star;
        EXPECT_EQ(litStars(), press.rating) << "star " << press.star;
    }
}

} // namespace
} // namespace brazzly
