/*
 * Drives the recipe search box through its buttons in a running app against a fake backend, and
 * checks what the user sees and what is sent. A fixture signs a user in, starts the app and wipes
 * the request log, so each test counts only its own traffic. The tests then open the box, type,
 * press a control and step the app until the effect shows. One state is checked again and again:
 * closed, hidden, emptied, with the button enabled and labelled "Search".
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/entersearchitem.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

const char* const oneResult =
    R"({"recipes":[{"id":1,"name":"Beer Can Chicken","thumbnail":"t.jpg","combolist":"3,chicken"}]})";

// The categories panel of a signed-in user, the search box closed.
class SearchEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The onboarding mark and the user are put in place before start(), so the app already
        // finds them when it comes up.
        app.markOnboardingSeen();
        app.seedUser(bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"});
        app.start();
        app.step(2);
        // Drops what startup sent, so that later request counts begin at zero.
        app.backend().clearRequests();
    }

    entersearchitem& box() { return *app.app().mainScreenObjects()->searchBox; }
    platform::ui::TextInput& input() { return *box()._enteritemINPUT; }
    std::string label() { return box()._searchTXT->text(); }
    bool shown() { return box()._hideme->isActiveSelf(); }
    bool buttonOn() { return box()._searchBTN->interactableFlag(); }

    // A button of the box, by the name of the object holding it.
    platform::ui::Button& control(const std::string& name)
    {
        return *box().object()->findChild("Box")->findChild(name)->getComponentInChildren<platform::ui::Button>();
    }

    std::size_t searchesSent() { return app.backend().requestsTo("/searchNameIngredient.php").size(); }

    // The text must be truly empty here: the single space that ClearPlaceholder() leaves would
    // fail this check.
    bool closedAndEmpty()
    {
        return !box().open && !shown() && input().text().empty() && buttonOn() && label() == "Search";
    }

    AppHarness app;
};

TEST_F(SearchEntry, TheBoxStartsClosedAndTheCategoriesSearchButtonOpensIt)
{
    EXPECT_TRUE(closedAndEmpty());

    // The "Search" button in the categories' title bar.
    app.app().mainScreenObjects()->panels[1]->object()->findChild("TitleBar")->findChild("SearchButton")
        ->getComponentInChildren<platform::ui::Button>()->click();
    EXPECT_TRUE(box().open);
    EXPECT_TRUE(shown());

    // Opening an open box changes nothing: the text typed so far stays.
    input().setText("ribs");
    box().Open();
    EXPECT_TRUE(box().open);
    EXPECT_EQ(input().text(), "ribs");

    // Its close control resets and hides it.
    control("Close").click();
    EXPECT_TRUE(closedAndEmpty());
}

TEST_F(SearchEntry, ThePlaceholderAndClearControls)
{
    box().Open();
    box().ClearPlaceholder();
    EXPECT_EQ(input().text(), " ");
    input().setText("brisket");
    control("Clear").click();
    EXPECT_EQ(input().text(), "");
    EXPECT_TRUE(box().open);
}

TEST_F(SearchEntry, AnEmptyInputStartsNothing)
{
    // The flags are set to the opposite of what a started search writes, so finding them unchanged
    // shows that nothing began. The box stays open between passes, and the request count runs
    // across all three texts.
    for (const char* text : {"", " ", "  \t "}) {
        box().Open();
        input().setText(text);
        app.client().clearRecipeCells = false;
        app.client().foundSearchIngredient = true;

        control("Go").click();
        app.step(3);

        EXPECT_EQ(searchesSent(), 0u) << '"' << text << '"';
        EXPECT_TRUE(buttonOn()) << '"' << text << '"';
        EXPECT_EQ(label(), "Search") << '"' << text << '"';
        EXPECT_TRUE(box().open) << '"' << text << '"';
        EXPECT_FALSE(app.client().clearRecipeCells) << '"' << text << '"';
        EXPECT_TRUE(app.client().foundSearchIngredient) << '"' << text << '"';
    }
}

TEST_F(SearchEntry, SearchingDisablesTheButtonAndSendsTheTextTrimmedInLowerCase)
{
    // hold() keeps the reply back until releaseAll(), which leaves time to examine the box in
    // mid-search.
    app.backend().on("/searchNameIngredient.php").reply(oneResult).hold();
    box().Open();
    input().setText("  Chicken WINGS \t");
    app.client().clearRecipeCells = false;
    app.client().foundSearchIngredient = true;

    control("Go").click();

    // Checked before any step: the click itself must set the flags, disable the button and change
    // the label.
    EXPECT_TRUE(app.client().clearRecipeCells);
    EXPECT_FALSE(app.client().foundSearchIngredient);
    EXPECT_FALSE(buttonOn());
    EXPECT_EQ(label(), "Searching...");
    app.step(2);
    auto requests = app.backend().requestsTo("/searchNameIngredient.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("ingredients"), "chicken wings");
    // Still searching: a second press does nothing.
    control("Go").click();
    // Gives a wrongly started second search time to reach the backend before the requests are
    // counted.
    app.step(2);
    EXPECT_EQ(searchesSent(), 1u);

    app.backend().releaseAll();
    ASSERT_TRUE(app.stepUntil([&] { return !box().open; }, 30));
    EXPECT_TRUE(closedAndEmpty());
    EXPECT_EQ(app.shownPanel(), 4);
    EXPECT_TRUE(app.dialogTitles().empty());
}

TEST_F(SearchEntry, AFailedSearchClosesTheBoxToo)
{
    // An answer with an empty recipe list counts as the failure here.
    app.backend().on("/searchNameIngredient.php").reply(R"({"recipes":[]})");
    box().Open();
    input().setText("zzzz");
    control("Go").click();
    ASSERT_TRUE(app.stepUntil([&] { return !box().open; }, 30));
    EXPECT_TRUE(closedAndEmpty());
    EXPECT_EQ(app.dialogTitles(), std::vector<std::string>{"Sorry"});
    // The history still holds just 1, whereas a successful search ends on panel 4.
    EXPECT_EQ(app.historyIds(), std::vector<int>{1});
}

TEST_F(SearchEntry, SearchTextsAreLowerCaseWithoutSurroundingWhiteSpace)
{
    // Only the ends are trimmed: "\tSALT, Pepper\n" keeps its inner space and gives "salt,
    // pepper". The accented and Cyrillic rows need lowercasing that goes beyond ASCII, and blanks
    // alone give an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"Beef", "beef"},
        {" Pulled Pork ", "pulled pork"},
        {"\tSALT, Pepper\n", "salt, pepper"},
        {"Crème Brûlée", "crème brûlée"},
        {" PÂTÉ ", "pâté"},
        {"ШАШЛЫК", "шашлык"},
        {"   ", ""},
    };
    for (auto [input, sent] : cases)
        EXPECT_EQ(entersearchitem::searchTextOf(input), sent) << '"' << input << '"';
}

} // namespace
} // namespace brazzly
