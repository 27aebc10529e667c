// The feedback survey overlay on the whole app: it opens empty, shows the
// user's saved answers, and saves what the user gave.

#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/rateCell.h"
#include "content/survey.h"
#include "platform/dialogs/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// The five ratings stand in the order of the overlay's rows, so this answer reads as {5, 0, 3, 1,
// 2} in the tests below.
const char* const savedAnswer =
    R"({"userid":"uid-1","comment":"More ribs","recipes":5,"shoppinglist":0,"easeofuse":3,"layout":1,"price":2})";

// Starts the whole app with a seeded user and default replies for loading and saving; a test
// replaces a reply by registering the same path again.
class Survey : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.backend().on("/getSurvey.php").reply(savedAnswer);
        app.backend().on("/editSurvey.php").reply("success");
        app.start();
        app.step(2);
        // Requests made while starting are dropped, so the tests' counts begin at zero here.
        app.backend().clearRequests();
    }

    // Dereferences the static pointer unchecked, so it needs the app started, as SetUp does.
    survey& overlay() { return *survey::instance; }

    // Steps the app until the overlay has no running sequence, with a limit of 30. A failed ASSERT
    // here returns from this helper alone; the calling test goes on, with the failure recorded.
    void waitForTheOverlay()
    {
        ASSERT_TRUE(app.stepUntil([&] { return overlay().runningSequenceCount() == 0; }, 30));
    }

    void open()
    {
        overlay().ShowHide(true);
        waitForTheOverlay();
    }

    // The number of lit stars of each row, in order.
    std::vector<int> litStars()
    {
        // Counts the star objects that are active, which is what the user sees, while ratings()
        // reads the stored number. Tests compare both because one could change without the other.
        std::vector<int> counts;
        for (rateCell* row : overlay()._ratings) {
            int lit = 0;
            for (platform::ui::SceneObject* star : row->_starsON)
                lit += star->isActiveSelf() ? 1 : 0;
            counts.push_back(lit);
        }
        return counts;
    }

    std::vector<int> ratings()
    {
        std::vector<int> values;
        for (rateCell* row : overlay()._ratings)
            values.push_back(row->_rating);
        return values;
    }

    // Compares with exactly {0, 0}, so an overlay part of the way there counts as off screen.
    bool onScreen() { return overlay().object()->anchoredPosition() == platform::ui::Vec2{0, 0}; }

    AppHarness app;
};

TEST_F(Survey, WaitsOffScreenUntilOpened)
{
    ASSERT_NE(survey::instance, nullptr);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(overlay()._offPOS, overlay().object()->anchoredPosition());
    EXPECT_EQ(overlay()._ratings.size(), 5u);
    EXPECT_TRUE(app.backend().requestsTo("/getSurvey.php").empty());
}

TEST_F(Survey, OpeningShowsTheSavedStarsAndComment)
{
    open();

    EXPECT_TRUE(onScreen());
    EXPECT_EQ(litStars(), (std::vector<int>{5, 0, 3, 1, 2}));
    EXPECT_EQ(ratings(), (std::vector<int>{5, 0, 3, 1, 2}));
    EXPECT_EQ(overlay()._commentIF->text(), "More ribs");
    EXPECT_TRUE(app.dialogHistory().empty());
}

TEST_F(Survey, ClosingAndReopeningClearsTheFormAndLoadsItAgain)
{
    open();
    overlay().ShowHide(false);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(overlay().object()->anchoredPosition(), overlay()._offPOS);

    // The held reply stays back until releaseAll(), which lets the test look at the form between
    // opening and answer.
    app.backend().on("/getSurvey.php").reply(savedAnswer).hold();
    overlay().ShowHide(true);
    EXPECT_EQ(litStars(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(overlay()._commentIF->text(), "");
    app.backend().releaseAll();
    waitForTheOverlay();

    // One request for each of the two openings: nothing is reused from the first.
    EXPECT_EQ(app.backend().requestsTo("/getSurvey.php").size(), 2u);
    EXPECT_EQ(litStars(), (std::vector<int>{5, 0, 3, 1, 2}));
}

TEST_F(Survey, StarsPressedBeforeTheAnswerArriveAreTakenOnByIt)
{
    app.backend().on("/getSurvey.php").reply(savedAnswer).hold();
    overlay().ShowHide(true);
    // The user lights four stars of the first row and three of the third.
    overlay()._ratings[0]->PressedStar(3);
    // Star indexes count from zero, so PressedStar(2) gives a rating of 3. Applying a saved 3
    // presses index 2 again, and pressing the highest lit star puts it out.
    overlay()._ratings[2]->PressedStar(2);
    app.backend().releaseAll();
    waitForTheOverlay();

    // Saved 5 lights the first row fully; saved 3 presses the lit third star,
    // which comes down to two.
    EXPECT_EQ(ratings(), (std::vector<int>{5, 0, 2, 1, 2}));
}

TEST_F(Survey, AnAnswerForAnEarlierOpeningIsNotAppliedOverTheNewForm)
{
    // Two openings leave two held answers. The first belongs to a form that has since been closed,
    // and both are released together.
    app.backend().on("/getSurvey.php").reply(savedAnswer).hold();
    overlay().ShowHide(true);
    overlay().ShowHide(false);
    app.backend().on("/getSurvey.php").reply(savedAnswer).hold();
    overlay().ShowHide(true);
    app.backend().releaseAll();
    waitForTheOverlay();

    // Both answers are the same; applied twice, the second would put the
    // highest saved star of each row out again.
    EXPECT_EQ(ratings(), (std::vector<int>{5, 0, 3, 1, 2}));
}

TEST_F(Survey, UnreadableOrEmptyAnswersLeaveTheFormEmptyAndSilent)
{
    // The last answer is valid JSON with a rating of the wrong type. The overlay is not closed
    // between rounds, so each one opens it again while it is showing.
    for (const char* answer : {"", "   \n", "not json", R"({"recipes":"many"})"}) {
        app.backend().on("/getSurvey.php").reply(answer);
        open();
        EXPECT_EQ(litStars(), (std::vector<int>{0, 0, 0, 0, 0})) << answer;
        EXPECT_EQ(overlay()._commentIF->text(), "") << answer;
    }
    app.backend().on("/getSurvey.php").failConnection();
    open();
    EXPECT_EQ(ratings(), (std::vector<int>{0, 0, 0, 0, 0}));
    // The history covers the whole test, so neither the bad answers nor the lost connection may
    // have raised a dialog.
    EXPECT_TRUE(app.dialogHistory().empty());
}

TEST_F(Survey, RatingsBelowOneLeaveTheirRowEmpty)
{
    // Covers both sides of the range: -2 and 0 lie below the first star, 9 lies past the last, and
    // 1 and 5 are the outermost values that light a row.
    app.backend().on("/getSurvey.php").reply(
        R"({"comment":"","recipes":-2,"shoppinglist":0,"easeofuse":1,"layout":9,"price":5})");
    open();

    // A value past the row's stars lights nothing either.
    EXPECT_EQ(ratings(), (std::vector<int>{0, 0, 1, 0, 5}));
}

TEST_F(Survey, SavingSendsTheCommentAndTheFiveRatingsThenThanksAndHides)
{
    open();
    // Two stars more on the second row, one fewer on the first.
    overlay()._ratings[1]->PressedStar(1);
    // The first row has five lit stars, and index 4 is the highest of them, so pressing it leaves
    // 4. The second row had none, so index 1 gives 2.
    overlay()._ratings[0]->PressedStar(4);
    // The "&" would split the comment into two form fields if it were sent unescaped.
    overlay()._commentIF->setText("Great & quick");
    // The first button saves; the last one closes without saving.
    overlay()._btns.front()->click();
    waitForTheOverlay();

    auto sent = app.backend().requestsTo("/editSurvey.php");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("comment"), "Great & quick");
    EXPECT_EQ(sent[0].field("recipes"), "4");
    EXPECT_EQ(sent[0].field("shoppinglist"), "2");
    EXPECT_EQ(sent[0].field("easeofuse"), "3");
    ASSERT_EQ(app.dialogTitles(), std::vector<std::string>{"Thanks"});
    EXPECT_FALSE(onScreen());
}

TEST_F(Survey, AFailedSaveKeepsTheOverlayOpenWithTheEntries)
{
    app.backend().on("/editSurvey.php").reply("failed");
    open();
    // The fifth row was loaded with 2, so 5 at the end shows that the user's change, not the saved
    // value, survived the failure.
    overlay()._ratings[4]->PressedStar(4);
    overlay()._commentIF->setText("Keep me");
    overlay().SaveSurvey();
    waitForTheOverlay();

    EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"Survey"});
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(overlay()._commentIF->text(), "Keep me");
    EXPECT_EQ(ratings().back(), 5);
    for (platform::ui::Button* button : overlay()._btns)
        EXPECT_TRUE(button->interactableFlag());
}

TEST_F(Survey, TheButtonsAreNotUsableWhileASaveRuns)
{
    open();
    app.backend().on("/editSurvey.php").reply("success").hold();
    // The loops over the buttons would pass on an empty list, so their number is checked first.
    ASSERT_EQ(overlay()._btns.size(), 2u);
    // With the reply held, the save is still running when the flags are read.
    overlay().SaveSurvey();
    app.step(2);
    for (platform::ui::Button* button : overlay()._btns)
        EXPECT_FALSE(button->interactableFlag());

    app.backend().releaseAll();
    waitForTheOverlay();
    for (platform::ui::Button* button : overlay()._btns)
        EXPECT_TRUE(button->interactableFlag());
}

TEST_F(Survey, TheMenuOpensItAndItsOtherButtonClosesIt)
{
    app.manager().home();
    // Goes through the menu row's real button, so the wiring from menu to overlay is tested too,
    // which open() skips.
    platform::ui::SceneObject* row = app.panel(0).object()->find("Body/Content/Survey/Button");
    ASSERT_NE(row, nullptr);
    row->getComponent<platform::ui::Button>()->click();
    waitForTheOverlay();
    EXPECT_TRUE(onScreen());

    overlay()._btns.back()->click();
    EXPECT_FALSE(onScreen());
    EXPECT_TRUE(app.backend().requestsTo("/editSurvey.php").empty());
}

} // namespace
} // namespace brazzly
