/*
 * Follows one recipe request from the client to the details panel, including the ways in which it
 * can fail. Most tests script the server's answer, run getRecipeDetails or a lookup that leads to
 * it, step a number of frames and then compare the names sent, the panel's fields and the alerts
 * shown. A recipe link first has its name looked up, and that name then feeds the details request.
 * The thumbnail tests build on the same path: opening a recipe with one related recipe places a
 * cell, and that cell asks for its picture.
 */
#include "tests/support/app/AppHarness.h"

#include "accounts/cloudManager.h"
#include "api/dvDatabseManager.h"
#include "app/BZ_CellLayout.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/recipeCell.h"
#include "platform/dialogs/Dialog.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brazzly {
namespace {

// This is a readable record with id 0 and no name, so it takes the "not found" path and not the
// one for answers that cannot be read.
const char* const notFound = R"({"id":0,"name":""})";

// A found recipe: two ingredient lines, and the related recipes given (the
// key left out for none).
std::string recipeAnswer(const std::string& name, const std::string& links = "", const std::string& desc = "Rub.")
{
    // The three arguments are pasted in as they are, without escaping. A quote or backslash in a
    // name or description would break the JSON, and links has to be a complete JSON list.
    std::string json = R"({"id":12,"name":")" + name + R"(","synopsis":"Slow.","image":"","thumbnail":"t.jpg",)"
                       R"("video":"https://video.example/embed/v1","blogurl":"https://blog.example/ribs","prep_time":10,)"
                       R"("cook_time":60,"total_time":75,"serves":"4",)"
                       R"("desc":")" + desc + R"(","items":[)"
                       R"({"heading":"","item":5,"value":2,"valueDisplay":"","type":"","ignore":"","optional":"",)"
                       R"("name":"egg","plural":"eggs","ingorder":0,"showname":" egg","showplural":" eggs"},)"
                       R"({"heading":"Rub","item":6,"value":1500,"valueDisplay":"","type":"g","ignore":"",)"
                       R"("optional":"","name":"salt","plural":"","ingorder":0,"showname":"g  salt","showplural":""}])";
    if (!links.empty())
        json += R"(,"recipelinks":)" + links;
    return json + "}";
}

std::vector<std::uint8_t> pngBytes(int width, int height)
{
    // Width and height must be set before byteSize is asked for, as the buffer is sized from them.
    // The tests recognise a downloaded picture by its width, so the pixel values do not matter.
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(image.byteSize(), 90);
    return platform::PictureCodec::encodePng(image).value();
}

// Starts the app with a seeded user, who has to be stored before the start, and drops the requests
// of the start-up so that the tests count only their own.
class RecipeDetailsRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.start();
        app.step(2);
        app.backend().clearRequests();
        // Related recipes look for their thumbnails; the server knows none.
        app.backend().on("/getImageThumbFromName.php").reply("");
    }

    // Reads the current instance on every call and keeps no reference, because some tests restart
    // the app halfway. The panel has to exist when this is called.
    dvPanelRecipeDetails& details() { return *dvPanelRecipeDetails::instance; }

    // Steps a fixed number of frames and does not wait for the sequence to finish. A request that
    // leads to further ones needs more than the default 12; the retry and thumbnail tests pass 20.
    void run(platform::Sequence request, int frames = 12)
    {
        app.client().startSequence(std::move(request));
        app.step(frames);
    }

    std::vector<std::string> requestedNames()
    {
        std::vector<std::string> names;
        for (const auto& request : app.backend().requestsTo("/getRecipeDetails.php"))
            names.push_back(request.field("name").value_or("<none>"));
        return names;
    }

    // The shown number and unit pairs of the three timings, slot by slot.
    std::vector<std::string> timing()
    {
        std::vector<std::string> pairs;
        for (std::size_t slot = 0; slot < details()._timeINTS.size(); ++slot) {
            platform::ui::Text* number = details()._timeINTS[slot];
            // Slots that are switched off are left out whatever text they hold, so the length of
            // the result also tells how many slots are showing.
            if (number->object()->isActiveSelf())
                pairs.push_back(number->text() + " " + details()._timeUNITS[slot]->text());
        }
        return pairs;
    }

    std::vector<std::string> ingredientLines()
    {
        std::vector<std::string> lines;
        for (const platform::ui::Text* line : details()._ingredients)
            lines.push_back(line->text());
        return lines;
    }

    AppHarness app;
};

TEST_F(RecipeDetailsRequest, FoundRecipeOpensThePanelAndHandsOverEveryField)
{
    app.backend().on("/getRecipeDetails.php")
        .reply(recipeAnswer("Smoked Ribs", R"([{"recipename":"Brisket"},{"recipename":"Slaw"}])",
                            "Rub the ribs.<br>Smoke them.<br>"));
    // Started directly and not through run(), because the check that follows has to happen before
    // the first frame is stepped.
    app.client().startSequence(app.client().getRecipeDetails("smoked ribs", true, ""));
    // The request goes out at the end of the frame it was started in.
    EXPECT_TRUE(app.backend().requestsTo("/getRecipeDetails.php").empty());
    app.step(12);

    EXPECT_EQ(requestedNames(), std::vector<std::string>{"smoked ribs"});
    EXPECT_EQ(app.shownPanel(), 6);
    // The answer's name, not the requested text.
    EXPECT_EQ(details()._recipename, "Smoked Ribs");
    EXPECT_EQ(details()._id, 12);
    // Each "<br>" becomes two line breaks, the one at the very end included.
    EXPECT_EQ(details()._method->text(), "Rub the ribs.\n\nSmoke them.\n\n");
    EXPECT_EQ(details()._synopsis->text(), "Slow.");
    EXPECT_EQ(details()._serves->text(), "4");
    // Preparation 10 minutes, cooking 1 hour, in all 1 hour 15 minutes.
    EXPECT_EQ(timing(), (std::vector<std::string>{"10 mins", "1 hr", "1 hr", "15 mins"}));
    EXPECT_EQ(details()._video, "https://video.example/embed/v1");
    EXPECT_EQ(details()._blogurl, "https://blog.example/ribs");
    EXPECT_EQ(details()._linkedRecipes, (std::vector<std::string>{"Brisket", "Slaw"}));
    EXPECT_EQ(details()._thumbNailPath, "t.jpg");
    // The amount decides the form: 2 eggs takes the plural text, and 1500 g is shown as 1.5 kg.
    // The id in "item" does not appear in the line; GetItems returns it below.
    EXPECT_EQ(ingredientLines(), (std::vector<std::string>{"\u2022 2 eggs", "\u2022 1.5 kg salt"}));
    ASSERT_EQ(details().recipeingredients.size(), 2u);
    EXPECT_EQ(details().recipeingredients[1].heading, "Rub");
    EXPECT_EQ(details().recipeingredients[1].ingname, "salt");
    EXPECT_EQ(details().GetItems(), (std::vector<int>{5, 6}));
    EXPECT_TRUE(app.dialogHistory().empty());
    // The page is uncovered by its scroll restore.
    EXPECT_EQ(details()._hideBeforeScroll->alpha(), 1);
}

TEST_F(RecipeDetailsRequest, AbsentRecipeLinksShowNoRelatedRecipes)
{
    app.backend().on("/getRecipeDetails.php").reply(recipeAnswer("Smoked Ribs"));
    run(app.client().getRecipeDetails("Smoked Ribs", true, ""));
    EXPECT_EQ(app.shownPanel(), 6);
    EXPECT_TRUE(details()._linkedRecipes.empty());
    // With no related recipes the heading is hidden as well, and no cell is taken from the pool.
    EXPECT_FALSE(details()._relatedRecipesHeading->isActiveSelf());
    EXPECT_TRUE(CellLayoutPool::placedCells().empty());
}

// Each still ends in the details panel's scroll restore, but for an answer
// that cannot be read.
TEST_F(RecipeDetailsRequest, AnswersThatOpenNothing)
{
    // Holds an answer, the alert titles it must cause, and whether the page ends up uncovered and
    // back at its remembered scroll position.
    struct Case {
        const char* what;
        platform::ScriptedAnswer answer;
        std::vector<std::string> titles;
        bool restored;
    };
    // An empty text raises an alert of its own, while a failed connection and a status of 500 end
    // silently. The unreadable answer is the one case that leaves the page covered and the scroll
    // where it was.
    const Case cases[] = {
        {"an empty items list", platform::ScriptedAnswer::text(R"({"id":3,"name":"Ribs","items":[]})"), {}, true},
        {"an empty answer", platform::ScriptedAnswer::text(""), {"Recipe Details"}, true},
        {"no connection", platform::ScriptedAnswer::connectionError(), {}, true},
        {"a server error", platform::ScriptedAnswer::text("busy", 500), {}, true},
        {"not found", platform::ScriptedAnswer::text(notFound), {"Error"}, true},
        {"not JSON", platform::ScriptedAnswer::text("<html>"), {}, false},
    };
    for (const Case& c : cases) {
        app.restart();
        app.step(2);
        // The details page covered and scrolled down; the entry on screen
        // remembers another position.
        auto& spacer = details()._scroll->createChild("Spacer").addComponent<platform::ui::LayoutElement>();
        // The tall spacer gives the page enough content for both scroll positions used here, 300
        // and 120.
        spacer.setMinHeight(6000);
        spacer.setPreferredHeight(6000);
        details()._scroll->setAnchoredPosition({0, 300});
        details()._hideBeforeScroll->setAlpha(0);
        // Differs from the 300 set above, so the final position tells the two outcomes apart: 120
        // when the restore ran, 300 when it did not.
        app.manager()._activePanelList.back().scrollpos = 120;
        app.backend().on("/getRecipeDetails.php").answer(c.answer);
        // A linked name is passed on purpose: the empty list expected below shows that it is not
        // added when no recipe opens.
        run(app.client().getRecipeDetails("Ribs", true, "Brisket"));
        EXPECT_EQ(app.shownPanel(), 1) << c.what;
        EXPECT_EQ(app.dialogTitles(), c.titles) << c.what;
        EXPECT_TRUE(details()._linkedRecipes.empty()) << c.what;
        EXPECT_EQ(details()._hideBeforeScroll->alpha(), c.restored ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(details()._scroll->anchoredPosition().y, c.restored ? 120 : 300) << c.what;
    }
}

TEST_F(RecipeDetailsRequest, NotFoundShowsTheAlertNamingTheRequestedText)
{
    app.backend().on("/getRecipeDetails.php").reply(notFound);
    // The name contains "and", but hasand was not set, so there is a single request and the alert
    // keeps the text as asked for.
    run(app.client().getRecipeDetails("Salt and Pepper Ribs", true, ""));
    EXPECT_EQ(requestedNames(), std::vector<std::string>{"Salt and Pepper Ribs"});
    ASSERT_EQ(app.dialogHistory().size(), 1u);
    EXPECT_EQ(app.dialogHistory()[0].title, "Error");
    EXPECT_EQ(app.dialogHistory()[0].message, "Recipe Salt and Pepper Ribs\nnot found.");
    EXPECT_EQ(app.dialogHistory()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(app.shownPanel(), 1);
}

TEST_F(RecipeDetailsRequest, LinkWithAndIsRetriedOnceWithTheSignAndTheAlertNamesThatForm)
{
    // The looked-up name has two "and"s, which shows that the retry replaces each of them and not
    // just the first.
    app.backend().on("/getRecipeName.php").reply("Salt and Pepper and Chilli Ribs");
    app.backend().on("/getRecipeDetails.php").reply(notFound);
    app.app().mainScreenObjects()->cloud->dynamicLinkRecipeName = "Salt and Pepper and Chilli Ribs";

    app.client().LoadDynamicLinkRecipe();
    EXPECT_TRUE(app.client().hasand);
    EXPECT_EQ(app.app().mainScreenObjects()->cloud->dynamicLinkRecipeName, "");
    // Three requests follow one another here: the name lookup, the details under the name as
    // received, and the details under the form with the sign. That takes more frames than a single
    // request.
    app.step(20);

    EXPECT_EQ(requestedNames(), (std::vector<std::string>{"Salt and Pepper and Chilli Ribs",
                                                          "Salt & Pepper & Chilli Ribs"}));
    ASSERT_EQ(app.dialogHistory().size(), 1u);
    EXPECT_EQ(app.dialogHistory()[0].message, "Recipe Salt & Pepper & Chilli Ribs\nnot found.");
    // The flag is used up by the retry. If it stayed set, a second "not found" could start another
    // one, and a later recipe would inherit it.
    EXPECT_FALSE(app.client().hasand);
}

TEST_F(RecipeDetailsRequest, RetryFindsTheRecipeAndNeverAppendsTheLinkedName)
{
    // The answer depends on the name sent: only the form with "&" is found, so the panel can open
    // only through the retry.
    app.backend().on("/getRecipeDetails.php").replyWith([](const platform::RecordedHttpRequest& request) {
        bool sign = request.field("name").value_or("").find('&') != std::string::npos;
        return platform::ScriptedAnswer::text(sign ? recipeAnswer("Salt & Pepper Ribs",
                                                                  R"([{"recipename":"Slaw"}])")
                                                   : notFound);
    });
    // Set by hand, as LoadDynamicLinkRecipe would do for such a link, which lets the test start at
    // the details request.
    app.client().hasand = true;
    run(app.client().getRecipeDetails("Salt and Pepper Ribs", true, "Brisket"), 20);

    EXPECT_EQ(requestedNames(), (std::vector<std::string>{"Salt and Pepper Ribs", "Salt & Pepper Ribs"}));
    EXPECT_EQ(app.shownPanel(), 6);
    EXPECT_EQ(details()._recipename, "Salt & Pepper Ribs");
    // "Brisket" was passed as the linked name, but after a retry only the names from the answer
    // are listed. Without a retry it would be added at the end, as the next test shows.
    EXPECT_EQ(details()._linkedRecipes, std::vector<std::string>{"Slaw"});
    EXPECT_TRUE(app.dialogHistory().empty());
}

TEST_F(RecipeDetailsRequest, LinkedNameIsAppendedAfterTheSetUp)
{
    app.backend().on("/getRecipeDetails.php").reply(recipeAnswer("Slaw", R"([{"recipename":"Coleslaw Dip"}])"));
    run(app.client().getRecipeDetails("Slaw", true, "Brisket"));
    // The set-up sets the list from the answer; the name comes after it.
    EXPECT_EQ(details()._linkedRecipes, (std::vector<std::string>{"Coleslaw Dip", "Brisket"}));
}

// The trailing line break is kept in the name that is sent on and in loadingrecipe; nothing trims
// it on the way. The panel still opens, since that depends on the answer to the details request.
TEST_F(RecipeDetailsRequest, NameFromAnIdIsUsedExactlyAsReceived)
{
    app.backend().on("/getRecipeName.php").reply("Brisket\n");
    app.backend().on("/getRecipeDetails.php").reply(recipeAnswer("Brisket"));
    run(app.client().GetRecipeNameFromID("42"));

    auto lookups = app.backend().requestsTo("/getRecipeName.php");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].field("id"), "42");
    EXPECT_EQ(requestedNames(), std::vector<std::string>{"Brisket\n"});
    EXPECT_EQ(app.manager().loadingrecipe, "Brisket\n");
    EXPECT_EQ(app.shownPanel(), 6);

    // An empty name or a failed lookup is a server failure.
    for (auto answer : {platform::ScriptedAnswer::text(""), platform::ScriptedAnswer::connectionError()}) {
        // Starting afresh clears the earlier dialogs and requests, so exactly one title is
        // expected in each pass.
        app.restart();
        app.step(2);
        app.backend().on("/getRecipeName.php").answer(answer);
        run(app.client().GetRecipeNameFromID("42"));
        EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"Recipe"});
    }
}

// --- Thumbnails looked up by recipe name --------------------------------------------------

class ThumbnailByName : public RecipeDetailsRequest {
protected:
    // A recipe cell of the pool, as the related recipes place them.
    recipeCell& cellNamed(const std::string& name)
    {
        // Goes through the pool row by row and returns the first match. Places in a row can be
        // null and are skipped, and the recipe's name is found in the cell's categoryname.
        for (BZ_CellLayout* row : CellLayoutPool::rows()) {
            for (recipeCell* cell : row->recipeCells) {
                if (cell && cell->categoryname == name)
                    return *cell;
            }
        }
        // ADD_FAILURE records the failure without ending the test, and a reference still has to be
        // returned, so the first cell stands in. This needs a pool with at least one row holding a
        // cell.
        ADD_FAILURE() << "no cell named " << name;
        return *CellLayoutPool::rows().at(0)->recipeCells.at(0);
    }

    // Opens a recipe whose one related recipe is `name`; its cell asks for
    // the thumbnail at once.
    recipeCell& openWithRelated(const std::string& name)
    {
        // Each call scripts the details answer anew, but the thumbnail answer must already be set
        // by the test, because the cell asks for it during the frames stepped here.
        app.backend().on("/getRecipeDetails.php")
            .reply(recipeAnswer("Ribs", R"([{"recipename":")" + name + R"("}])"));
        run(app.client().getRecipeDetails("Ribs", false, ""), 20);
        return cellNamed(name);
    }
};

TEST_F(ThumbnailByName, LooksInTheServerGivenFolderBeforeDownloading)
{
    const std::string address = "http://127.0.0.1:8080/pics/abc/x.jpg";
    // The part before "~" is the folder and the part after it the address, with blanks and the
    // line break around them dropped. The file is then expected under the thumbnail folder as
    // abc/x.jpg.
    app.backend().on("/getImageThumbFromName.php").reply("  abc~" + address + "\n");
    app.backend().on(address).replyBytes(pngBytes(80, 60));

    recipeCell& cell = openWithRelated("Brisket");
    auto lookups = app.backend().requestsTo("/getImageThumbFromName.php");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].field("REQUEST_METHOD"), "POST");
    EXPECT_EQ(lookups[0].field("recipe"), "Brisket");
    // One download, after which the file must exist in the cache and the cell must show a picture
    // 80 wide, the width scripted for that address.
    EXPECT_EQ(app.backend().requestsTo(address).size(), 1u);
    std::string cached = platform::joinPath(app.manager().thumbpath, "abc/x.jpg");
    ASSERT_TRUE(platform::fileExists(cached));
    EXPECT_EQ(cell._rawImage->picture().width(), 80);

    // The second time the file is there: no download.
    recipeCell& again = openWithRelated("Brisket");
    app.step(5);
    // The name is looked up again on the second opening, because the folder comes from the server.
    // Only the download is saved: its count stays at 1.
    EXPECT_EQ(app.backend().requestsTo("/getImageThumbFromName.php").size(), 2u);
    EXPECT_EQ(app.backend().requestsTo(address).size(), 1u);
    EXPECT_EQ(again._rawImage->picture().width(), 80);
}

TEST_F(ThumbnailByName, AnswersWithoutAPictureOrWithUnsafeNames)
{
    const std::string address = "http://127.0.0.1:8080/pics/x.jpg";
    app.backend().on(address).replyBytes(pngBytes(80, 60));

    // The answer is held back so that the test can change the cell between its request and the
    // reply. It has no "~" and no address, so the placeholder is expected.
    app.backend().on("/getImageThumbFromName.php").reply("no picture here").hold();
    recipeCell& plain = openWithRelated("Slaw");
    // Set to something other than square while the answer is waiting; otherwise the ratio of 1
    // checked below might simply be the one the cell already had.
    plain._arf->setAspectRatio(1.5f);
    app.backend().releaseAll();
    app.step(3);
    EXPECT_EQ(plain._rawImage->picture(), app.manager()._waitingForRealImage);
    EXPECT_FLOAT_EQ(plain._arf->aspectRatio(), 1) << "the placeholder is square";
    EXPECT_TRUE(app.backend().requestsTo(address).empty());

    // A folder that would climb out of the thumbnail folder: the picture is
    // shown, nothing is written outside (or inside) the cache.
    app.backend().on("/getImageThumbFromName.php").reply("..~" + address);
    recipeCell& climbing = openWithRelated("Beans");
    app.step(5);
    EXPECT_EQ(app.backend().requestsTo(address).size(), 1u);
    EXPECT_EQ(climbing._rawImage->picture().width(), 80);
    EXPECT_FALSE(platform::fileExists(platform::joinPath(app.dataFolder(), "x.jpg")));
    // The whole folder is listed, so this also shows that the earlier answer without a picture
    // left no file behind.
    EXPECT_TRUE(platform::listFolder(app.manager().thumbpath).value().empty());

    app.backend().on("/getImageThumbFromName.php").failConnection();
    openWithRelated("Corn");
    // Only the last title is compared, because the app is not restarted between the three parts of
    // this test.
    EXPECT_EQ(app.dialogTitles().back(), "Recipe Image");
}

} // namespace
} // namespace brazzly
