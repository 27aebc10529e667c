// Every request the app makes, against every way its answer can go wrong:
// no connection (the phone offline), a server error, a redirect's page, an empty body, text
// that is not JSON, JSON of the wrong types, a body cut off halfway, and an
// answer held past the request's time-out. Each must end in what its Part
// says (an alert or nothing), without a crash, with no request or sequence
// left waiting, and with nothing already stored lost. Requests whose answers
// are handled alike share a row.

#include "tests/accounts/ScriptedAccountService.h"
#include "tests/support/app/AppHarness.h"

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "api/dvDatabseManager.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/CellLayoutPool.h"
#include "app/BZ_CellLayout.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "content/dvPanelTermsConditions.h"
#include "platform/dialogs/Dialog.h"
#include "platform/auth/AuthClient.h"
#include "platform/net/HttpClient.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Runtime.h"
#include "platform/push/PushClient.h"
#include "platform/sqlite/RecordStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

enum class Fault { NoConnection, ServerError, Redirected, EmptyBody, NotJson, WrongTypes, CutOff, HeldPastTimeout };
constexpr Fault everyFault[] = {Fault::NoConnection, Fault::ServerError, Fault::Redirected,
                                Fault::EmptyBody,    Fault::NotJson,     Fault::WrongTypes,
                                Fault::CutOff,       Fault::HeldPastTimeout};

const char* nameOf(Fault fault)
{
    switch (fault) {
    case Fault::NoConnection: return "no connection";
    case Fault::ServerError: return "server error 500";
    case Fault::Redirected: return "redirect 302 not followed";
    case Fault::EmptyBody: return "empty body";
    case Fault::NotJson: return "not JSON";
    case Fault::WrongTypes: return "JSON of the wrong types";
    case Fault::CutOff: return "body cut off halfway";
    case Fault::HeldPastTimeout: return "held past the time-out";
    }
    return "?";
}

// The request failed (no answer, a status other than 2xx, a time-out).
bool failed(Fault fault)
{
    return fault == Fault::NoConnection || fault == Fault::ServerError || fault == Fault::Redirected ||
           fault == Fault::HeldPastTimeout;
}

bool unreadable(Fault fault)
{
    return fault == Fault::NotJson || fault == Fault::WrongTypes || fault == Fault::CutOff;
}

// An alert a fault may bring: the server-failure alert under a heading
// (which is the no-internet alert while offline), another alert, or none.
struct Alert {
    std::string title;
    bool serverFailure = false;

    static Alert none() { return {}; }
    static Alert server(std::string heading) { return {std::move(heading), true}; }
    static Alert plain(std::string title) { return {std::move(title), false}; }

    std::vector<std::string> titles(bool online) const
    {
        if (title.empty())
            return {};
        return {serverFailure && !online ? "No Internet Connection" : title};
    }
};

// The About Us page, a content page of the server's.
constexpr int aboutUsPanel = 10;

const std::string details =
    R"({"id":12,"name":"Smoked Ribs","synopsis":"Slow.","image":"","thumbnail":"t.jpg","video":"","blogurl":"",)"
    R"("prep_time":10,"cook_time":60,"total_time":70,"serves":"4","desc":"Rub.<br>Smoke.","items":[)"
    R"({"heading":"","item":5,"value":2,"valueDisplay":"","type":"","ignore":"","optional":"","name":"egg",)"
    R"("plural":"eggs","ingorder":0,"showname":" egg","showplural":" eggs"},)"
    R"({"heading":"Rub","item":6,"value":1.5,"valueDisplay":"","type":"kg","ignore":"","optional":"","name":"salt",)"
    R"("plural":"","ingorder":1,"showname":"kg salt","showplural":""}],"recipelinks":[{"recipename":"Brisket"}]})";

class RequestFaults;

struct Row {
    std::string name;
    // The route the request goes to (a path, or a full address).
    std::string route;
    // A good answer: cut in half for the cut-off fault, held for the time-out.
    std::string answer;
    // The answer's shape with values of the wrong types.
    std::string wrongTypes;
    Alert whenFailed, whenEmpty, whenUnreadable;
    // Starts the request, as the app does.
    std::function<void(RequestFaults&)> start;
    // What else the Part says happens (or does not).
    std::function<void(RequestFaults&, Fault)> check = {};
    // Whether the request's handling has ended; when none, whether every
    // sequence on the server client has.
    std::function<bool(RequestFaults&)> done = {};
    // Made ready once, online, before the first fault.
    std::function<void(RequestFaults&)> prepare = {};
};

const std::vector<Row>& rows();

class RequestFaults : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        app.settings().requestTimeoutSeconds = 3;
        app.settings().pictureTimeoutSeconds = 3;
        app.settings().accountServiceUrl = test::ScriptedAccountService::serviceUrl;
        app.markOnboardingSeen();
        app.setPreference("brazzly_ratedapp", 1);
        app.seedUser(storedUser());
        app.seedShoppingRow(storedShoppingRow());
        app.start();
        ASSERT_TRUE(app.stepUntil([] { return cloudManager::instance && cloudManager::instance->cloudInitialized; }, 60));
        ASSERT_TRUE(app.stepUntil([&] { return app.app().http().transfersInFlight() == 0; }, 60));
    }

public:
    static bz_user storedUser()
    {
        bz_user user;
        user.userid = "u-1";
        user.username = "Sam";
        user.email = "sam@example.org";
        user.measuring = 1;
        user.verified = 1;
        user.verifieddate = "000000000000";
        return user;
    }

    static bz_shopping storedShoppingRow()
    {
        bz_shopping row;
        row.id = 1;
        row.item = 5;
        row.recipeid = 12;
        row.value = 2;
        row.name = "egg";
        row.category = "Meat";
        return row;
    }

    platform::ScriptedAnswer answerFor(Fault fault, const Row& row) const
    {
        switch (fault) {
        case Fault::NoConnection: return platform::ScriptedAnswer::connectionError();
        case Fault::ServerError: return platform::ScriptedAnswer::text("<html><body>Internal Server Error</body></html>", 500);
        case Fault::Redirected: return platform::ScriptedAnswer::text("<html><body>Found</body></html>", 302);
        case Fault::EmptyBody: return platform::ScriptedAnswer::text("");
        case Fault::NotJson: return platform::ScriptedAnswer::text("<html><body>Bad Gateway</body></html>");
        case Fault::WrongTypes: return platform::ScriptedAnswer::text(row.wrongTypes);
        case Fault::CutOff: return platform::ScriptedAnswer::text(row.answer.substr(0, row.answer.size() / 2));
        case Fault::HeldPastTimeout: {
            platform::ScriptedAnswer held = platform::ScriptedAnswer::text(row.answer);
            held.held = true;
            return held;
        }
        }
        return {};
    }

    // Frames until nothing waits any more: no request in flight and the
    // request's handling ended.
    bool settles(const Row& row)
    {
        return app.stepUntil(
            [&] {
                const bool ended = row.done ? row.done(*this) : app.client().runningSequenceCount() == 0;
                return ended && app.app().http().transfersInFlight() == 0;
            },
            60 * (app.settings().requestTimeoutSeconds + 2));
    }

    void expectNothingStoredLost()
    {
        if (!storedUserIsKept)
            return expectTheListsAndPreferencesKept();
        std::vector<bz_user> users = app.userRows();
        ASSERT_EQ(users.size(), 1u) << "the signed-in user is gone";
        EXPECT_EQ(users[0].userid, "u-1");
        EXPECT_EQ(users[0].username, "Sam");
        EXPECT_EQ(users[0].verified, 1);
        expectTheListsAndPreferencesKept();
    }

    void expectTheListsAndPreferencesKept()
    {
        auto store = platform::RecordStore::open(app.databasePath());
        ASSERT_TRUE(store.ok());
        auto shopping = store->selectAll<bz_shopping>();
        ASSERT_TRUE(shopping.ok());
        ASSERT_EQ(shopping->size(), 1u) << "the shopping list lost its row";
        EXPECT_EQ((*shopping)[0].name, "egg");
        auto saved = platform::PreferencesStore::open(app.preferencesPath());
        EXPECT_EQ(saved.getInt("brazzly_ratedapp"), 1) << "the preferences lost a value";
    }

public:
    AppHarness app;
    // False where the row's request starts with no user stored.
    bool storedUserIsKept = true;
    test::ScriptedAccountService accounts{app.backend()};
    // A button handed to the requests that take buttons.
    platform::ui::Button* button = nullptr;
    // A picture widget for the picture downloads.
    platform::ui::PictureView* picture = nullptr;
    platform::ui::ProportionFitter* fitter = nullptr;

    platform::ui::Button& aButton()
    {
        if (!button)
            button = &app.app().scene().createRoot("Buttons").addComponent<platform::ui::Button>();
        return *button;
    }

    void makePicture()
    {
        if (picture)
            return;
        platform::ui::SceneObject& holder = app.app().scene().createRoot("Pictures");
        picture = &holder.addComponent<platform::ui::PictureView>();
        fitter = &holder.addComponent<platform::ui::ProportionFitter>();
    }

    // Opens the recipe page from a good answer.
    void openRecipePage()
    {
        if (app.shownPanel() == recipeDetails)
            return;
        app.backend().on("/getRecipeDetails.php").reply(details);
        // The linked recipes' cells look up their pictures as they show.
        app.backend().on("/getImageThumbFromName.php").reply("");
        app.client().startSequence(app.client().getRecipeDetails("Smoked Ribs", true, ""));
        ASSERT_TRUE(app.stepUntil([&] { return app.shownPanel() == recipeDetails; }, 30));
        app.backend().on("/getRecipeDetails.php").reply("", 404);
    }

    std::string whatTheAppSaid()
    {
        std::string said;
        for (const std::string& line : app.log().lines())
            said += line + "\n";
        return said;
    }

    // Signs in to the account service as a new account would be, after
    // its creation and before its server record is made.
    std::string signedInAccount()
    {
        platform::AuthClient& auth = *app.app().auth();
        if (!auth.currentUser()) {
            if (!accounts.account("alex@example.org"))
                accounts.addAccount("alex@example.org", "grill-master");
            (void)auth.signIn("alex@example.org", "grill-master");
            EXPECT_TRUE(app.stepUntil([&] { return auth.currentUser().has_value(); }, 60));
        }
        return auth.currentUser() ? auth.currentUser()->userId : std::string();
    }

    void runRow(const Row& row)
    {
        if (row.prepare)
            row.prepare(*this);
        for (Fault fault : everyFault) {
            SCOPED_TRACE(nameOf(fault));
            app.backend().on(row.route).answer(answerFor(fault, row));
            // Answers come in a later frame, so no alert can come while
            // the request starts (a start may restart the app).
            row.start(*this);
            const bool online = fault != Fault::NoConnection;
            app.setOnline(online);
            const std::size_t alertsBefore = app.dialogHistory().size();
            app.log().clear();
            ASSERT_TRUE(settles(row)) << "a request or its sequence is still waiting";
            EXPECT_EQ(app.backend().heldCount(), 0u);

            const Alert& alert = failed(fault) ? row.whenFailed : fault == Fault::EmptyBody ? row.whenEmpty : row.whenUnreadable;
            std::vector<std::string> titles;
            for (std::size_t i = alertsBefore; i < app.dialogHistory().size(); ++i)
                titles.push_back(app.dialogHistory()[i].title);
            EXPECT_EQ(titles, alert.titles(online)) << whatTheAppSaid();
            if (row.check)
                row.check(*this, fault);
            expectNothingStoredLost();
        }
    }
};

// The panel shown stays shown: a request that fails opens nothing.
std::function<void(RequestFaults&, Fault)> opensNothingFrom(int panel)
{
    return [panel](RequestFaults& test, Fault) { EXPECT_EQ(test.app.shownPanel(), panel); };
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        {"ShoppingCategories", "/getCategories.php", R"({"categories":[{"id":7,"category":"Meat"},{"id":8,"category":"Veg"}]})",
         R"({"categories":[{"id":"seven","category":3}]})", Alert::none(), Alert::none(), Alert::none(),
         [](RequestFaults& t) {
             t.app.manager()._categories = {"Fish", "Other"};
             t.app.client().startSequence(t.app.client().getCategoroies(false));
         },
         [](RequestFaults& t, Fault) {
             // Without the server's names the list falls back to those the
             // stored rows were filed under, so each row keeps a heading.
             EXPECT_EQ(t.app.manager()._categories, (std::vector<std::string>{"Meat", "Other"}));
         }},
        {"IngredientSections", "/getItemsCategories.php", "7 8 ", "{\"items\": [7, 8]}", Alert::none(), Alert::none(),
         Alert::none(),
         [](RequestFaults& t) {
             dvPanelRecipeDetails::instance->_shoppingListBTN->setInteractable(false);
             t.app.client().startSequence(t.app.client().getItemCategoroies({5, 6}));
         },
         [](RequestFaults&, Fault fault) {
             // Only an answer that came back with text lets the list button go.
             bool answered = !failed(fault) && fault != Fault::EmptyBody;
             EXPECT_EQ(dvPanelRecipeDetails::instance->_shoppingListBTN->interactableFlag(), answered);
         },
         {},
         [](RequestFaults& t) { t.openRecipePage(); }},
        {"RecipeCategories", "/getRecipeCategories.php",
         R"({"categories":[{"id":5,"category":"Beef","image":"","catorder":1}]})", R"({"categories":{"id":5}})",
         Alert::none(), Alert::plain("No Internet Connection"), Alert::none(),
         [](RequestFaults& t) { t.app.client().startSequence(t.app.client().getRecipeCategories()); },
         [](RequestFaults&, Fault) { EXPECT_EQ(CellLayoutPool::_numberCellLayouts, 0) << "a category cell was placed"; }},
        {"RecipeList", "/getRecipesCatListOrder.php",
         R"({"recipes":[{"id":12,"name":"Smoked Ribs","thumbnail":"","cat_id":1,"recorder":0,"hidden":0}]})",
         R"({"recipes":[{"id":"twelve","name":["Smoked Ribs"]}]})", Alert::none(), Alert::server("Recipes"),
         Alert::none(),
         [](RequestFaults& t) {
             t.app.client().startSequence(t.app.client().getRecipes(3, "/getRecipesCatListOrder.php"));
         },
         opensNothingFrom(categoryPanel)},
        {"CookingTimes", "/getCookingTimes.php", R"({"categories":[{"id":1,"title":"Under 30 minutes"}]})",
         R"({"categories":[{"id":1.5,"title":true}]})", Alert::none(), Alert::none(), Alert::none(),
         [](RequestFaults& t) { t.app.client().startSequence(t.app.client().getCookingTimes()); },
         opensNothingFrom(categoryPanel)},
        {"RecipeDetails", "/getRecipeDetails.php", details, R"({"id":"twelve","items":[{"item":"egg","value":"lots"}]})",
         Alert::none(), Alert::server("Recipe Details"), Alert::none(),
         [](RequestFaults& t) { t.app.client().startSequence(t.app.client().getRecipeDetails("Smoked Ribs", true, "")); },
         opensNothingFrom(categoryPanel)},
        {"RecipeNameOfALink", "/getRecipeName.php", "Smoked Ribs", R"({"name":["Smoked Ribs"]})",
         Alert::server("Recipe"), Alert::server("Recipe"), Alert::none(),
         [](RequestFaults& t) {
             t.app.backend().clearRequests();
             t.app.client().startSequence(t.app.client().GetRecipeNameFromID("12"));
         },
         [](RequestFaults& t, Fault fault) {
             // Any text that came back is the name asked for next, as received.
             auto asked = t.app.backend().requestsTo("/getRecipeDetails.php");
             if (!unreadable(fault)) {
                 EXPECT_TRUE(asked.empty());
                 return;
             }
             ASSERT_EQ(asked.size(), 1u);
             EXPECT_FALSE(asked[0].field("name").value_or("").empty());
         }},
        {"ThumbnailOfARecipeName", "/getImageThumbFromName.php", "12~http://127.0.0.1:8080/media/12/ribs.jpg",
         R"({"folder":12,"image":["ribs.jpg"]})", Alert::server("Recipe Image"), Alert::none(), Alert::none(),
         [](RequestFaults& t) {
             t.app.manager().addPanel(recipePanel);
             CellLayoutPool::DestroyCellLayouts();
             CellLayoutPool::_numberCellLayouts = 0;
             dvPanelRecipes::instance->setupCell(-1, -1, 12, "Smoked Ribs", "", 0, 0, 0, false);
             recipeCell* cell = CellLayoutPool::rows().at(0)->recipeCells.at(0);
             cell->_rawImage->setPicture({});
             t.app.client().startSequence(t.app.client().GetImageThumbFromRecipeName(cell));
         },
         [](RequestFaults& t, Fault fault) {
             // Without a "~" in the answer the cell shows the waiting picture.
             recipeCell* cell = CellLayoutPool::rows().at(0)->recipeCells.at(0);
             if (fault == Fault::EmptyBody || fault == Fault::NotJson || fault == Fault::WrongTypes) {
                 EXPECT_EQ(cell->_rawImage->picture(), t.app.manager()._waitingForRealImage);
             }
         }},
        {"Search", "/searchNameIngredient.php",
         R"({"recipes":[{"id":12,"name":"Smoked Ribs","thumbnail":"","combolist":"1,pork","cat_id":1}]})",
         R"({"recipes":[{"id":12,"combolist":["1","pork"]}]})", Alert::plain("Sorry"), Alert::plain("Sorry"),
         Alert::plain("Sorry"),
         [](RequestFaults& t) {
             t.app.client().clearRecipeCells = true;
             t.app.client().foundSearchIngredient = false;
             t.app.client().startSequence(t.app.client().searchNameIngredient("ribs", nullptr));
         },
         opensNothingFrom(categoryPanel)},
        // The two usage reports read neither answer nor failure.
        {"UsageReport", "/updateIngredientAdded.php", "1", "{\"count\": \"one\"}", Alert::none(), Alert::none(),
         Alert::none(), [](RequestFaults& t) { t.app.client().startSequence(t.app.client().UpdateIngredientAdded(5)); }},
        // A new account's server record, made on the sign-up screen (so
        // with no user stored). When it cannot be made, the account goes
        // again and the app starts over from its first screen.
        {"RegisterUser", "/addUser.php", "success", R"({"result":["ok"]})", Alert::server("Creating User"),
         Alert::server("Failed to Register User"), Alert::server("Failed to Register User"),
         [](RequestFaults& t) {
             if (t.app.app().runtime().currentScreen() != BrazzlyApp::mainScreen)
                 t.app.restart();
             std::string userId = t.signedInAccount();
             t.app.client().startSequence(t.app.client().RegisterUser(userId, "Alex", "alex@example.org", "", "", 1, {}));
         },
         [](RequestFaults& t, Fault) {
             EXPECT_EQ(t.accounts.account("alex@example.org"), nullptr) << "an account without a server record";
             EXPECT_TRUE(t.app.userRows().empty()) << "a user row without a server record";
         },
         [](RequestFaults& t) { return t.app.app().runtime().currentScreen() == BrazzlyApp::startScreen; },
         [](RequestFaults& t) { t.storedUserIsKept = false; dvLocalDatabase::instance->DeleteUser(); }},
        {"GetUser", "/getUser.php",
         R"({"username":"Alex","postcode":"","phonenumber":"","measuring":1,"verified":1,"verifieddate":"202405181422"})",
         R"({"username":5,"verified":"yes"})", Alert::server("Can't get user data"),
         Alert::server("Can't get user data"), Alert::server("Can't get user data"),
         [](RequestFaults& t) {
             t.app.client().startSequence(t.app.client().GetUser("u-2", "alex@example.org", {&t.aButton()}));
         },
         [](RequestFaults& t, Fault) { EXPECT_TRUE(t.aButton().interactableFlag()) << "the button stayed off"; }},
        // Only a date in its own format (12 digits) is stored.
        {"VerifiedDate", "/updateUserVerified.php", "202405181422", R"({"date":202405181422})", Alert::none(),
         Alert::none(), Alert::server("Can't get user data"),
         [](RequestFaults& t) {
             bz_user user = RequestFaults::storedUser();
             ASSERT_TRUE(dvLocalDatabase::instance->dynamicDB->update(user));
             t.app.client().startSequence(t.app.client().UpdateUserVerfied("u-1", "/updateUserVerified.php"));
         },
         [](RequestFaults& t, Fault) { EXPECT_EQ(t.app.userRows().at(0).verifieddate, "000000000000"); }},
        {"SavedSurvey", "/getSurvey.php", R"({"userid":"u-1","comment":"Great","recipes":5})",
         R"({"recipes":"five","comment":7})", Alert::none(), Alert::none(), Alert::none(),
         [](RequestFaults& t) { t.app.client().startSequence(t.app.client().GetSurvey()); }},
        {"SaveSurvey", "/editSurvey.php", "success", R"({"saved":[true]})", Alert::server("Survey"),
         Alert::server("Survey"), Alert::server("Survey"),
         [](RequestFaults& t) {
             t.app.client().startSequence(t.app.client().SaveSurvey("Great", 5, 4, 3, 2, 1, {&t.aButton()}));
         },
         [](RequestFaults& t, Fault) { EXPECT_TRUE(t.aButton().interactableFlag()) << "the button stayed off"; }},
        {"ContentPage", "/getContent.php", R"({"thecontent":[{"id":1,"page":"TC","tag":"text","content":"Terms."}]})",
         R"({"thecontent":[{"id":1,"tag":["url"],"content":{}}]})", Alert::server("Terms & Conditions"),
         Alert::server("Terms & Conditions"), Alert::none(),
         [](RequestFaults& t) {
             auto& page = dynamic_cast<dvPanelTermsConditions&>(t.app.panel(aboutUsPanel));
             page.page = "TC";
             page.startSequence(page.GetContent());
         },
         {}, [](RequestFaults& t) { return t.app.panel(aboutUsPanel).runningSequenceCount() == 0; }},
        {"Picture", "http://127.0.0.1:8080/media/12/ribs.jpg", "\x89PNG\r\n\x1a\n-not-really-a-picture", "{}",
         Alert::none(), Alert::none(), Alert::none(),
         [](RequestFaults& t) {
             t.makePicture();
             t.picture->setPicture({});
             t.app.manager().startSequence(t.app.manager().GetImageFromServer(
                 -1, -1, "ribs.jpg", "http://127.0.0.1:8080/media/12/ribs.jpg", t.picture, nullptr, t.fitter,
                 t.app.manager().thumbpath + "/12", 512));
         },
         [](RequestFaults& t, Fault fault) {
             // Whatever went wrong, the picture that is not available shows,
             // and only a failed download counts as a connection error.
             EXPECT_EQ(t.picture->picture(), t.app.manager()._notAvailable);
             EXPECT_EQ(t.app.manager().connectionerror, failed(fault));
         },
         [](RequestFaults& t) { return t.app.manager().runningSequenceCount() == 0; }},
        {"SignIn", "/auth/signIn", R"({"user":{"userId":"u-2","email":"alex@example.org"}})", R"({"user":"alex"})",
         Alert::plain("SIGN IN ERROR"), Alert::plain("SIGN IN ERROR"), Alert::plain("SIGN IN ERROR"),
         [](RequestFaults& t) {
             t.app.manager().addSignIn();
             login& screens = *cloudManager::instance->_login;
             screens._si_emailIF->setText("alex@example.org");
             screens._si_passwordIF->setText("grill-master");
             screens._signInBTNs.at(0)->click();
         },
         [](RequestFaults& t, Fault) { EXPECT_TRUE(t.app.backend().requestsTo("/getUser.php").empty()); },
         // The flow has ended when the button is given back.
         [](RequestFaults&) { return cloudManager::instance->_login->_signInBTNs.at(0)->interactableFlag(); }},
        // Whatever the answer, the app starts over from its first screen.
        {"DeleteUser", "/deleteUser.php", "deleted", R"({"deleted":1})", Alert::none(), Alert::none(), Alert::none(),
         [](RequestFaults& t) {
             if (t.app.app().runtime().currentScreen() != BrazzlyApp::mainScreen)
                 t.app.restart();
             t.app.client().startSequence(t.app.client().DeleteUser("u-1", true));
         },
         {},
         [](RequestFaults& t) { return t.app.app().runtime().currentScreen() == BrazzlyApp::startScreen; }},
    };
    return table;
}

TEST_P(RequestFaults, EndInThePartsOutcomeWithNothingLeftWaitingOrLost)
{
    runRow(rows().at(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, RequestFaults, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return rows().at(info.param).name; });

} // namespace
} // namespace brazzly
