// The manager's store, web-page and contact operations: what they hand the
// in-app browser, the system and the mail composer, and what they leave
// alone (the history, the navigation bar, the loading indicator).

#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "config/layout/MainScreen.h"
#include "content/BrowserOpener.h"
#include "content/dvPanelTermsConditions.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <functional>

namespace brazzly {
namespace {

using platform::IntentKind;

constexpr const char* storePage = "https://shop.example/collections/all-items";
constexpr const char* saucesPage = "https://partner.example/collections/sauces";
constexpr const char* termsPage = "https://maker.example/brazz_app/docs/TermsAndConditions_BZY.html";
constexpr const char* privacyPage = "https://maker.example/brazz_app/docs/PrivacyPolicy_BZY.html";

// Starts the app with known page and mail addresses. Every address is different, so an operation
// that picks the wrong setting shows up in the comparison.
class ContactAndWebPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The addresses go in before start(); AMissingPageAddressOpensNothing restarts the app for
        // the same reason when it changes one.
        Settings& settings = app.settings();
        settings.storePage = storePage;
        settings.partnerStorePage = saucesPage;
        settings.termsPage = termsPage;
        settings.privacyPage = privacyPage;
        settings.contactEmail = "hello@brazzly.example";
        settings.makerEmail = "apps@maker.example";
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        // Requests and intents left from start-up would spoil the counts below, so both logs begin
        // empty.
        app.backend().clearRequests();
        app.app().system().intentLog().clear();
    }

    // Looked up on each call and not kept, since one test stops and starts the app.
    platform::SystemServices& system() { return app.app().system(); }
    platform::ui::SceneObject* loading() { return app.manager()._bo->_loading; }
    std::vector<platform::ui::Color> navColours()
    {
        // Returns copies, so a list taken before an operation can be compared with one taken after
        // it.
        std::vector<platform::ui::Color> colours;
        for (platform::ui::Text* button : app.manager()._navBTNS)
            colours.push_back(button->color());
        return colours;
    }

    AppHarness app;
};

TEST_F(ContactAndWebPages, TheStoreOpensInTheBrowserColoursItsButtonAndIsCountedEachTime)
{
    dinevoManager& manager = app.manager();
    // Highlights another button first. The test then shows that LoadShop moves the highlight:
    // button 1 must return to white while button 2 takes the colour.
    manager._navBTNS[1]->setColor(manager._navBTNCLR);
    std::vector<int> history = app.historyIds();

    manager.LoadShop();
    // The page opens at the end of the frame, not inside the call.
    EXPECT_FALSE(system().isBrowserOpen());
    app.step();

    ASSERT_TRUE(system().isBrowserOpen());
    EXPECT_EQ(system().browserAddress(), storePage);
    platform::BrowserOptions expected;
    expected.title = "Brazzly";
    expected.closeButtonText = "Close";
    expected.barColour = "#2d2d2d";
    expected.textColour = "#FFFFFF";
    EXPECT_EQ(system().browserOptions(), expected);
    for (std::size_t i = 0; i < manager._navBTNS.size(); ++i)
        EXPECT_EQ(navColours()[i], i == 2 ? manager._navBTNCLR : platform::ui::Color::white()) << "button " << i;
    // The store page lies over the app, so it adds no history entry for the back key and shows no
    // loading indicator.
    EXPECT_EQ(app.historyIds(), history);
    EXPECT_FALSE(loading()->isActiveSelf());

    auto reports = app.backend().requestsTo("/updateShop.php");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].fields(), (std::vector<platform::FormField>{{"key", AppHarness::apiKey}}));

    // The browser is closed before the second visit. The request log is not cleared in between, so
    // the count of 2 covers both visits.
    ASSERT_TRUE(system().closeBrowser().ok());
    app.step(2);
    manager.LoadShop();
    app.step();
    EXPECT_EQ(app.backend().requestsTo("/updateShop.php").size(), 2u);
}

TEST_F(ContactAndWebPages, TheNavigationBarsShopButtonOpensTheStore)
{
    // Index 2 is the same position that LoadShop colours in the test above.
    app.app().mainScreenObjects()->navigationButtons[2]->click();
    app.step(2);
    ASSERT_TRUE(system().isBrowserOpen());
    EXPECT_EQ(system().browserAddress(), storePage);
    EXPECT_EQ(app.backend().requestsTo("/updateShop.php").size(), 1u);
}

TEST_F(ContactAndWebPages, ThePartnerTermsAndPrivacyPagesOpenWithoutTouchingTheApp)
{
    struct Case {
        const char* operation;
        const char* page;
    };
    const Case cases[] = {{"LoadSauces", saucesPage}, {"addTerms", termsPage}, {"addPrivacy", privacyPage}};
    // Both snapshots are taken once, before the loop, so a change made by one page would also fail
    // the pages after it.
    std::vector<int> history = app.historyIds();
    std::vector<platform::ui::Color> colours = navColours();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Operations are started by name here; the assertion stops the test if the manager doesn't
        // know the name.
        ASSERT_TRUE(app.manager().runOperation(c.operation));
        app.step();
        ASSERT_TRUE(system().isBrowserOpen());
        EXPECT_EQ(system().browserAddress(), c.page);
        EXPECT_EQ(system().browserOptions().title, "Brazzly");
        EXPECT_FALSE(loading()->isActiveSelf());
        EXPECT_EQ(app.historyIds(), history);
        EXPECT_EQ(navColours(), colours);
        // Without closing it, the next case would find the browser open already and its check
        // would prove nothing.
        ASSERT_TRUE(system().closeBrowser().ok());
        app.step(2);
    }
    // Just the store reports its visits; these three pages must not be counted as shop visits.
    EXPECT_TRUE(app.backend().requestsTo("/updateShop.php").empty());
}

TEST_F(ContactAndWebPages, AMissingPageAddressOpensNothing)
{
    // The address is cleared between stop() and start(), so that the restarted app runs without
    // it.
    app.stop();
    app.settings().termsPage.clear();
    app.start();
    app.step(2);
    app.manager().addTerms();
    app.step();
    EXPECT_FALSE(system().isBrowserOpen());
    EXPECT_TRUE(app.log().contains("its address is missing from the settings"));
}

TEST_F(ContactAndWebPages, ContactLinksCarryTheAddressSubjectAndBodyWithSpacesAsPercentTwenty)
{
    // One overload of Contact reads the address from a text component, so the test builds one in
    // the scene.
    platform::ui::SceneObject& holder = app.app().mainScreenObjects()->canvas->createChild("EmailText");
    auto& emailTxt = holder.addComponent<platform::ui::Text>();
    emailTxt.setText("team@brazzly.example");

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* link;
    };
    // The body of ContactUs ends with a full stop, while the one shared by both Contact overloads
    // does not. The links are compared to the last character, so that difference must be kept.
    const Case cases[] = {
        {"Contact(emailTxt)", [&] { app.manager().Contact(&emailTxt); },
         "mailto:team@brazzly.example?subject=Contact%20Brazzly"
         "&body=I%20would%20like%20to%20contact%20you%20about%20Brazzly"},
        {"Contact(email)", [&] { app.manager().Contact(std::string("chef@brazzly.example")); },
         "mailto:chef@brazzly.example?subject=Contact%20Brazzly"
         "&body=I%20would%20like%20to%20contact%20you%20about%20Brazzly"},
        {"ContactUs", [&] { ASSERT_TRUE(app.manager().runOperation("ContactUs")); },
         "mailto:hello@brazzly.example?subject=Contact%20Brazzly"
         "&body=I%20would%20like%20to%20contact%20you%20about%20Brazzly."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied per case, so the count of 1 below belongs to this call.
        system().intentLog().clear();
        c.run();
        ASSERT_EQ(app.intents().count(IntentKind::OpenAddress), 1u);
        const std::string& link = app.intents().last(IntentKind::OpenAddress)->address;
        EXPECT_EQ(link, c.link);
        // Form encoding writes a space as '+', but in a mailto link a plus sign is taken literally
        // and would appear in the subject and body.
        EXPECT_EQ(link.find('+'), std::string::npos);
        // A mailto link goes to the system as an address to open, not to the in-app browser.
        EXPECT_FALSE(system().isBrowserOpen());
    }
}

TEST_F(ContactAndWebPages, TheContactUsPageWritesToTheContactAddress)
{
    app.manager().addContactUs();
    app.step(2);
    // A depth-first search that returns the first object with the name, or null. It is a
    // std::function because a lambda cannot call itself by its own name; the capture by reference
    // lets it reach the variable that holds it.
    std::function<platform::ui::SceneObject*(platform::ui::SceneObject&)> findRow =
        [&](platform::ui::SceneObject& object) -> platform::ui::SceneObject* {
        if (object.name() == "WriteToUs")
            return &object;
        for (int k = 0; k < object.childCount(); ++k)
            if (platform::ui::SceneObject* found = findRow(object.child(k)))
                return found;
        return nullptr;
    };
    platform::ui::SceneObject* row = findRow(*app.manager()._dvPanelContactUs->_rect);
    ASSERT_NE(row, nullptr);
    system().intentLog().clear();

    row->getComponentInChildren<platform::ui::Button>()->click();
    app.step(2);

    ASSERT_EQ(app.intents().count(IntentKind::OpenAddress), 1u);
    EXPECT_EQ(app.intents().last(IntentKind::OpenAddress)->address,
              "mailto:hello@brazzly.example?subject=Contact%20Brazzly"
              "&body=I%20would%20like%20to%20contact%20you%20about%20Brazzly.");
}

TEST_F(ContactAndWebPages, AnAddressThatIsNotPlainOpensNoLink)
{
    // Empty, carrying a '?' that would start the link's own header fields and add a cc, carrying a
    // '#' fragment, and containing a space. The log is not cleared in the loop because the count
    // must stay at 0 throughout.
    for (const char* address : {"", "a@b.example?cc=someone@else.example", "a@b.example#x", "a @b.example"}) {
        app.manager().Contact(std::string(address));
        EXPECT_EQ(app.intents().count(IntentKind::OpenAddress), 0u) << address;
    }
    // The cast selects the overload for a text component, which has to cope with null.
    app.manager().Contact(static_cast<platform::ui::Text*>(nullptr));
    EXPECT_EQ(app.intents().count(IntentKind::OpenAddress), 0u);
}

TEST_F(ContactAndWebPages, TheRecipeAppEnquiryOpensTheMailComposerToTheMaker)
{
    ASSERT_TRUE(app.manager().runOperation("ContactQuinby"));
    // This enquiry goes out as a mail draft with separate fields, so nothing is percent-encoded
    // and no address is opened, as the last check confirms.
    ASSERT_EQ(app.intents().count(IntentKind::ComposeEmail), 1u);
    const platform::EmailDraft& draft = app.intents().last(IntentKind::ComposeEmail)->email;
    EXPECT_EQ(draft.to, "apps@maker.example");
    EXPECT_EQ(draft.subject, "Contact menuvio about a recipe App");
    EXPECT_EQ(draft.htmlBody, "Hi Quinby\n\nI would like to contact you about developing a recipe app for my business.");
    EXPECT_EQ(app.intents().count(IntentKind::OpenAddress), 0u);
}

TEST_F(ContactAndWebPages, TheMoreMenusButtonsRunTheirPages)
{
    // The address is null for the row that writes a mail, and the comparison is then skipped.
    struct Case {
        const char* row;
        IntentKind kind;
        const char* address; // for the browser
    };
    const Case cases[] = {
        {"Terms", IntentKind::OpenBrowser, termsPage},
        {"Privacy", IntentKind::OpenBrowser, privacyPage},
        {"Sauces", IntentKind::OpenBrowser, saucesPage},
        {"Enquiries", IntentKind::ComposeEmail, nullptr},
    };
    // The rows are siblings of the rate button, so its parent serves as the menu in which they are
    // found by name.
    platform::ui::SceneObject& menu = *app.app().mainScreenObjects()->rateButton->parent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Three rows share the kind OpenBrowser. With the log emptied, last() cannot return the
        // intent of an earlier row.
        system().intentLog().clear();
        platform::ui::SceneObject* row = menu.findChild(c.row);
        ASSERT_NE(row, nullptr);
        row->getComponentInChildren<platform::ui::Button>()->click();
        app.step(2);
        const platform::Intent* intent = app.intents().last(c.kind);
        ASSERT_NE(intent, nullptr);
        if (c.address) {
            EXPECT_EQ(intent->address, c.address);
        }
        // The mail row opens no browser, so there is something to close just after the page rows.
        if (system().isBrowserOpen()) {
            ASSERT_TRUE(system().closeBrowser().ok());
            app.step(2);
        }
    }
}

} // namespace
} // namespace brazzly
