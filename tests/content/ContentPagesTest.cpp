// The About Us and Contact Us pages on the whole app: the page's rows from
// the server fill its text fields and link slots, the FAQ entries open and
// close, and the menu labels dim before they run their operation.

#include "tests/support/app/AppHarness.h"

#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "content/buttontext.h"
#include "content/dvPanelTermsConditions.h"
#include "content/faqButton.h"
#include "platform/dialogs/Dialog.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/system/IntentLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// The sample server's About Us rows: heading, text, url, text, url, url.
const char* const aboutUsAnswer = R"({"thecontent":[
    {"id":1,"page":"aboutus","tag":"heading","content":"About Us Today","contorder":1},
    {"id":2,"page":"aboutus","tag":"text","content":"One kettle grill.","contorder":2},
    {"id":3,"page":"aboutus","tag":"url","content":"https://www.brazzly.example/our-story","contorder":3},
    {"id":4,"page":"aboutus","tag":"text","content":"Cooked in our kitchen.","contorder":4},
    {"id":5,"page":"aboutus","tag":"url","content":"https://social.brazzly.example/brazzly","contorder":5},
    {"id":6,"page":"aboutus","tag":"url","content":"https://video.brazzly.example/brazzly","contorder":6}
]})";

// Seeded before the start, this user makes the app come up signed in, so the sign-up screen
// doesn't stand in front of the pages.
bz_user signedInUser()
{
    return bz_user{"uid-1", "Sam", "sam@example.org", "", "", 1, 1, "202401021530"};
}

// Builds an answer in the server's shape from pairs of tag and content. The pairs {"text","A"} and
// {"url","u1"} give {"thecontent":[{"tag":"text","content":"A"},{"tag":"url","content":"u1"}]}.
// The values go in without escaping, so they must hold no quotes or backslashes.
std::string rowsOf(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string json = R"({"thecontent":[)";
    for (std::size_t k = 0; k < rows.size(); ++k)
        json += std::string(k ? "," : "") + R"({"tag":")" + rows[k].first + R"(","content":")" + rows[k].second + R"("})";
    return json + "]}";
}

// Starts the app signed in, with a scripted backend that gives the same About Us rows for
// whichever page is asked for. The FAQ and menu tests below build on it.
class ContentPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.seedUser(signedInUser());
        // The route is set before the start, so that a page asking early gets an answer too.
        app.backend().on("/getContent.php").reply(aboutUsAnswer);
        app.start();
        app.step(2);
        // Forgets what the app sent while starting, so the tests can count requests from zero. The
        // scripted answer stays in place.
        app.backend().clearRequests();
    }

    dvPanelTermsConditions& aboutUs() { return *app.manager()._dvPanelAboutUs; }
    dvPanelTermsConditions& contactUs() { return *app.manager()._dvPanelContactUs; }

    // Opens a page and waits for its answer to be handled.
    void open(dvPanelTermsConditions& page)
    {
        // The page is recognised by its address. Opening goes through the manager, as it does from
        // the menu, because that is what starts the load.
        if (&page == &aboutUs())
            app.manager().addAboutUs();
        else
            app.manager().addContactUs();
        // An assertion in a helper leaves only the helper: the calling test records the failure
        // but runs on.
        ASSERT_TRUE(app.stepUntil([&] { return page.runningSequenceCount() == 0; }, 30));
    }

    static std::vector<std::string> texts(const dvPanelTermsConditions& page)
    {
        std::vector<std::string> shown;
        for (const platform::ui::Text* field : page._content)
            shown.push_back(field->text());
        return shown;
    }

    // Finds the button by the name of its row in the page's content, so the tests don't depend on
    // the order of the rows.
    platform::ui::Button& button(dvPanelTermsConditions& page, const std::string& name)
    {
        platform::ui::SceneObject* row = page.object()->find("Body/Content/" + name + "/Button");
        EXPECT_NE(row, nullptr) << name;
        return *row->getComponent<platform::ui::Button>();
    }

    // The count covers the whole run since the start, so it grows with each address opened within
    // a test.
    std::size_t addressesOpened() { return app.intents().count(platform::IntentKind::OpenAddress); }

    AppHarness app;
};

TEST_F(ContentPages, AboutUsAsksTheServerForItsPageWithoutTheKey)
{
    open(aboutUs());

    auto sent = app.backend().requestsTo("/getContent.php");
    ASSERT_EQ(sent.size(), 1u);
    // The whole body is compared, not single fields, so a key or any other extra field would fail
    // here.
    EXPECT_EQ(sent[0].formText(), "REQUEST_METHOD=POST&page=aboutus");
    open(contactUs());
    sent = app.backend().requestsTo("/getContent.php");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].field("page"), "contactus");
}

TEST_F(ContentPages, TextRowsFillTheFieldsInOrderAndLinkRowsTheSlots)
{
    // The heading row counts as a text row. Three such rows therefore fill the first three of four
    // fields, and the url rows between them go to the link slots in their own order.
    open(aboutUs());

    // The page's last field is its own closing line: no text row is left for it.
    EXPECT_EQ(texts(aboutUs()), (std::vector<std::string>{"About Us Today", "One kettle grill.",
                                                          "Cooked in our kitchen.", "Thanks for cooking with us."}));
    EXPECT_EQ(aboutUs()._sociallinks,
              (std::vector<std::string>{"https://www.brazzly.example/our-story",
                                        "https://social.brazzly.example/brazzly",
                                        "https://video.brazzly.example/brazzly"}));
}

TEST_F(ContentPages, EachLinkButtonOpensItsOwnSlot)
{
    open(aboutUs());

    // The button for slot 1 is pressed before the one for slot 0. A page that simply opened its
    // links one after another would give the wrong address here.
    button(aboutUs(), "FollowUs").click();
    ASSERT_EQ(addressesOpened(), 1u);
    EXPECT_EQ(app.intents().last(platform::IntentKind::OpenAddress)->address,
              "https://social.brazzly.example/brazzly");
    button(aboutUs(), "OurStory").click();
    EXPECT_EQ(app.intents().last(platform::IntentKind::OpenAddress)->address,
              "https://www.brazzly.example/our-story");
}

TEST_F(ContentPages, AnEmptyOrMissingSlotOpensNothing)
{
    // Before the first answer every slot is empty.
    button(contactUs(), "EmailUs").click();
    // The two indexes just outside the slots, one below the first and one past the last.
    contactUs().OpenSocial(-1);
    contactUs().OpenSocial(static_cast<int>(contactUs()._sociallinks.size()));
    // Links are the server's: only web pages open.
    for (const char* notAPage : {"mailto:someone@example.org", "file:///etc/passwd", "gopher://example.org/"}) {
        // Written straight into the slot, as a server row would fill it, to show that the scheme
        // is checked when the link is opened.
        contactUs()._sociallinks.at(0) = notAPage;
        contactUs().OpenSocial(0);
    }
    // One check covers everything above: none of the presses and calls may have opened an address.
    EXPECT_EQ(addressesOpened(), 0u);
}

// The text fields lead the filling: for each field the rows are read up to the next text row, and
// url rows met on the way fill the next free slot. With text A, url u1, text B, url u2 and two
// fields, A fills the first field, u1 is met on the way to B, and B fills the last field. Reading
// ends there, so u2 is never reached and the second slot keeps its old link.
TEST_F(ContentPages, FillingStopsWhenTheRowsOrTheTextFieldsRunOut)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> texts;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"text, url, text, url: the last url comes after the last field and is not read",
         {{"text", "A"}, {"url", "u1"}, {"text", "B"}, {"url", "u2"}},
         {"A", "B"},
         {"u1", "old2"}},
        {"url, text, url, text fill both fields and both slots",
         {{"url", "u1"}, {"text", "A"}, {"url", "u2"}, {"text", "B"}},
         {"A", "B"},
         {"u1", "u2"}},
        {"a url after the last field is not read",
         {{"text", "A"}, {"text", "B"}, {"url", "u1"}},
         {"A", "B"},
         {"old1", "old2"}},
        {"a field without a row keeps its text",
         {{"url", "u1"}, {"text", "A"}},
         {"A", "second"},
         {"u1", "old2"}},
        {"link rows past the slots are dropped",
         {{"url", "u1"}, {"url", "u2"}, {"url", "u3"}, {"text", "A"}},
         {"A", "second"},
         {"u1", "u2"}},
    };
    dvPanelTermsConditions& page = aboutUs();
    // A page of two text fields and two link slots.
    std::vector<platform::ui::Text*> allFields = page._content;
    // Only the list is shortened; the other text objects stay on the page. The full list is put
    // back at the end.
    page._content.resize(2);
    for (const Case& c : cases) {
        // Fields and slots are reset for each case, so a value that is kept can be told from one
        // the case before has written.
        page._content[0]->setText("first");
        page._content[1]->setText("second");
        page._sociallinks = {"old1", "old2"};
        // Setting the route again replaces the answer of the case before.
        app.backend().on("/getContent.php").reply(rowsOf(c.rows));
        // Runs the load alone, without opening the page through the manager, which would add a
        // step to the way back for each case.
        page.startSequence(page.GetContent());
        ASSERT_TRUE(app.stepUntil([&] { return page.runningSequenceCount() == 0; }, 30)) << c.what;
        EXPECT_EQ(texts(page), c.texts) << c.what;
        EXPECT_EQ(page._sociallinks, c.links) << c.what;
    }
    page._content = allFields;
}

TEST_F(ContentPages, FailedOrEmptyAnswersShowTheServerAlertAndKeepThePage)
{
    struct Case {
        const char* what;
        // Prepares the route for the case. It is a function because a case may need a reply, a
        // status code or a broken connection.
        std::function<void(platform::ScriptedRoute&)> answer;
        std::string page;
        bool online;
        // The title of the alert expected; empty means that no dialog may appear.
        std::string title;
    };
    // The title follows the page's name: TC gives the terms' title, and the other two names give
    // the privacy one. Being offline goes before both. An answer that arrives but isn't JSON
    // raises no alert, yet must leave the page as it was, like the rest.
    const Case cases[] = {
        {"an empty answer on About Us", [](auto& r) { r.reply(" \n"); }, "aboutus", true, "Privacy Policy"},
        {"an HTTP error on Contact Us", [](auto& r) { r.reply("", 500); }, "contactus", true, "Privacy Policy"},
        {"no connection on the terms", [](auto& r) { r.failConnection(); }, "TC", true, "Terms & Conditions"},
        {"no connection while offline", [](auto& r) { r.failConnection(); }, "aboutus", false,
         "No Internet Connection"},
        {"an answer that is not JSON", [](auto& r) { r.reply("<html>oops</html>"); }, "aboutus", true, ""},
    };
    dvPanelTermsConditions& page = aboutUs();
    for (const Case& c : cases) {
        // One panel plays all the pages: this field names the page to ask for and also decides the
        // alert's title.
        page.page = c.page;
        page._content[1]->setText("kept");
        page._sociallinks[0] = "kept-link";
        app.setOnline(c.online);
        c.answer(app.backend().on("/getContent.php"));
        // The history grows from case to case, so each case is measured against the count before
        // it.
        std::size_t before = app.dialogHistory().size();
        page.startSequence(page.GetContent());
        ASSERT_TRUE(app.stepUntil([&] { return page.runningSequenceCount() == 0; }, 30)) << c.what;
        // Two more frames, so that a dialog raised at the end of the load, wanted or not, is in
        // the history before it is counted.
        app.step(2);

        const auto& dialogs = app.dialogHistory();
        if (c.title.empty()) {
            EXPECT_EQ(dialogs.size(), before) << c.what;
        } else {
            ASSERT_EQ(dialogs.size(), before + 1) << c.what;
            EXPECT_EQ(dialogs.back().title, c.title) << c.what;
        }
        // A failed load must not blank the page: what an earlier load put there stays readable.
        EXPECT_EQ(page._content[1]->text(), "kept") << c.what;
        EXPECT_EQ(page._sociallinks[0], "kept-link") << c.what;
    }
}

TEST_F(ContentPages, EachOpeningLoadsThePageAgain)
{
    open(aboutUs());
    app.backend().on("/getContent.php").reply(rowsOf({{"heading", "Changed"}}));
    // The page is left first, so the next call is a true second opening and not a repeat on the
    // page already shown.
    app.manager().back();
    open(aboutUs());

    EXPECT_EQ(app.backend().requestsTo("/getContent.php").size(), 2u);
    // A page that kept its first answer would still say About Us Today.
    EXPECT_EQ(aboutUs()._content[0]->text(), "Changed");
}

// Uses a harness of its own instead of the fixture, which signs a user in before the start.
TEST(ContentPagesSignIn, TheBackBarShowsOnlyWhileNobodyIsSignedIn)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.backend().on("/getContent.php").reply(aboutUsAnswer);
    app.start();
    app.step(2);
    platform::ui::SceneObject* bar = app.manager()._dvPanelAboutUs->_backBTNPNL;
    ASSERT_NE(bar, nullptr);

    // No user yet: the sign-up screen is up and the page brings its own way back.
    app.manager().addAboutUs();
    EXPECT_TRUE(bar->isActiveSelf());
    // The way back leads to the sign-up screen, since without a user there is no menu to return
    // to.
    bar->getComponentInChildren<platform::ui::Button>()->click();
    app.step(2);
    EXPECT_EQ(app.shownPanel(), signUp);

    app.stop();
    // Seeded while the app is stopped, so the next start finds the user and comes up signed in.
    app.seedUser(signedInUser());
    app.start();
    app.step(2);
    // Fetched again because the restart has built new panels; the earlier pointer belongs to the
    // objects of the first run.
    bar = app.manager()._dvPanelAboutUs->_backBTNPNL;
    app.manager().addAboutUs();
    EXPECT_FALSE(bar->isActiveSelf());
}

// --- The FAQ -------------------------------------------------------------------

class FaqEntries : public ContentPages {
protected:
    // Collects the FAQ entries in page order. They share the content area with other rows, and a
    // child without the component is passed over.
    std::vector<faqButton*> entries()
    {
        std::vector<faqButton*> found;
        platform::ui::SceneObject* body = contactUs().object()->find("Body/Content");
        for (int k = 0; k < body->childCount(); ++k)
            if (auto* entry = body->child(k).getComponent<faqButton>())
                found.push_back(entry);
        return found;
    }

    static platform::ui::Button& question(faqButton& entry)
    {
        return *entry.object()->find("Question")->getComponent<platform::ui::Button>();
    }

    // Reads the first answer part as a sign for all of them. The entry must have at least one
    // part, as front() on an empty list is undefined.
    static bool isOpen(const faqButton& entry) { return entry._content.front()->isActiveSelf(); }

    // The entry about notifications: the one whose question says so.
    faqButton& notificationsEntry()
    {
        for (faqButton* entry : entries()) {
            auto* label = entry->object()->find("Question/Text/Label")->getComponent<platform::ui::Text>();
            if (label->text().find("notifications") != std::string::npos)
                return *entry;
        }
        // Records the failure without leaving the function, because a reference has to be returned
        // even when no entry matches.
        ADD_FAILURE() << "no entry about notifications";
        return *entries().front();
    }
};

TEST_F(FaqEntries, EveryEntryStartsClosed)
{
    ASSERT_FALSE(entries().empty());
    for (faqButton* entry : entries()) {
        // Asserted before isOpen is called, which needs at least one part to look at.
        ASSERT_FALSE(entry->_content.empty());
        EXPECT_FALSE(isOpen(*entry));
        EXPECT_EQ(entry->_arrow->rotation(), faqButton::closedArrow);
    }
}

TEST_F(FaqEntries, PressingAQuestionTwiceOpensThenClosesItsAnswer)
{
    faqButton& entry = *entries().front();

    question(entry).click();
    EXPECT_TRUE(isOpen(entry));
    // An open entry's arrow stands at 90 degrees and a closed one's at -90, so both the answer and
    // the arrow must switch on each press.
    EXPECT_EQ(entry._arrow->rotation(), 90);
    question(entry).click();
    EXPECT_FALSE(isOpen(entry));
    EXPECT_EQ(entry._arrow->rotation(), -90);
}

TEST_F(FaqEntries, AnEntryWithoutAnswerPartsDoesNothing)
{
    faqButton& entry = *entries().front();
    // The parts are put back at the end, so the entry is whole again when the app is torn down.
    std::vector<platform::ui::SceneObject*> parts = entry._content;
    entry._content.clear();
    entry.PressedFAQ();
    // The arrow must not turn either: an arrow pointing to open with nothing below it would
    // mislead the user.
    EXPECT_EQ(entry._arrow->rotation(), faqButton::closedArrow);
    entry._content = parts;
}

TEST_F(FaqEntries, TheNotificationsEntryAsksForPermissionWhilePushIsOff)
{
    faqButton& entry = notificationsEntry();

    // The counter has never been stored: push messaging is not active, so
    // the press asks about notifications instead of opening the entry.
    question(entry).click();
    app.step(1);
    EXPECT_FALSE(isOpen(entry));
    EXPECT_EQ(entry._arrow->rotation(), faqButton::closedArrow);
    // Exactly one dialog since the start. A second would mean that the press had asked twice, or
    // that the load had raised an alert.
    ASSERT_EQ(app.dialogHistory().size(), 1u);
    EXPECT_EQ(app.dialogHistory().front().kind, platform::DialogKind::Confirmation);

    // Once push messaging is on, the entry opens like any other.
    app.preferences().setInt("dv_loadedrecipe", 0);
    // The same press as before. The stored counter is the only thing that has changed, and its
    // mere presence is enough, as the value is 0.
    question(entry).click();
    EXPECT_TRUE(isOpen(entry));
}

// --- Menu labels ----------------------------------------------------------------

class MenuLabels : public ContentPages {
protected:
    // Looks in panel 0, the home panel that holds the menu.
    platform::ui::Button& menuButton(const std::string& name)
    {
        platform::ui::SceneObject* row = app.panel(0).object()->find("Body/Content/" + name + "/Button");
        EXPECT_NE(row, nullptr) << name;
        return *row->getComponent<platform::ui::Button>();
    }

    static buttontext& labelOf(platform::ui::Button& button)
    {
        // The label's component sits on a child of the button, so it is searched for below the
        // button's object.
        return *button.object()->getComponentInChildren<buttontext>();
    }

    // Frames for `seconds` of the harness's fixed frame time.
    void stepSeconds(double seconds) { app.step(static_cast<int>(seconds / AppHarness::frameTime + 0.5)); }
};

TEST_F(MenuLabels, APressDimsTheLabelThenRunsItsOperation)
{
    // Brings the menu up first, so that panel 0 is the one to compare with while the press is
    // still pending.
    app.manager().home();
    platform::ui::Button& about = menuButton("AboutUs");
    buttontext& label = labelOf(about);
    EXPECT_EQ(label._action, "addAboutUs");
    // Read before the press, while the label still has its own colour.
    const platform::ui::Color normal = label._btText->color();
    EXPECT_EQ(label._btTextCOL, normal);
    EXPECT_EQ(label._selectedbtTextCOL, (platform::ui::Color{0, 0, 0, 0.25f}));

    about.click();
    // No frame is stepped in between: the label dims within the click itself.
    EXPECT_EQ(label._btText->color(), label._selectedbtTextCOL);
    app.step(3);
    // Three frames later the menu is still up and the label still dim, so the operation waits for
    // a while after the press and doesn't run with it.
    EXPECT_EQ(app.shownPanel(), 0);
    EXPECT_EQ(label._btText->color(), label._selectedbtTextCOL);

    ASSERT_TRUE(app.stepUntil([&] { return app.shownPanel() == 10; }, 12));
    // The colour is already back when the page appears, so a user who returns to the menu doesn't
    // find the label dim.
    EXPECT_EQ(label._btText->color(), normal);
}

TEST_F(MenuLabels, TwoQuickPressesEndInTheNormalColourAndRunTheOperationTwice)
{
    app.manager().home();
    platform::ui::Button& contact = menuButton("ContactUs");
    buttontext& label = labelOf(contact);
    const platform::ui::Color normal = label._btText->color();

    contact.click();
    app.step(2);
    // The second press comes while the label is still dim. If a press took the current colour as
    // the one to go back to, the label would stay dim for good.
    contact.click();
    // Half a second is long enough for both presses to run to their end.
    stepSeconds(0.5);

    EXPECT_EQ(label._btText->color(), normal);
    EXPECT_EQ(app.shownPanel(), 11);
    // The second run finds the page shown: no new entry, but a second load.
    EXPECT_EQ(app.backend().requestsTo("/getContent.php").size(), 2u);
}

TEST_F(MenuLabels, ALabelWithoutAnActionOnlyDims)
{
    app.manager().home();
    buttontext& label = labelOf(menuButton("AboutUs"));
    label._action.clear();
    // Called directly, which starts the same dimming as a press, now with no operation to run at
    // the end.
    label.clicked();
    stepSeconds(0.5);

    EXPECT_EQ(label._btText->color(), label._btTextCOL);
    // The menu is still shown: an empty action is skipped, and the label returns to its colour all
    // the same.
    EXPECT_EQ(app.shownPanel(), 0);
}

} // namespace
} // namespace brazzly
