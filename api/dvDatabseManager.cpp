/*
 * Talks to the recipe server: builds a request from an endpoint, sends it in a step sequence,
 * reads the answer into a record and fills the panels, the local database or the account flow from
 * it. List and recipe answers go through one answer order and are applied as they arrived. awake()
 * has to run before the first request, since makeRequest() uses the address and key it copies.
 * Panels and managers are reached through static instances that may go while a request runs, so
 * they are looked up and tested after the wait. Usage reports pass through a queue of their own
 * that limits how many run at once.
 */
#include "api/dvDatabseManager.h"

#include "accounts/cloudManager.h"
#include "api/AnswerReading.h"
#include "api/VerificationDate.h"
#include "api/appUser.h"
#include "api/cookingTimeRows.h"
#include "api/recipeDetailsRows.h"
#include "api/surveyMap.h"
#include "app/AppContext.h"
#include "app/BrazzlyApp.h"
#include "app/CacheFileName.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/dvPanelRecipes.h"
#include "browse/entersearchitem.h"
#include "browse/rateCell.h"
#include "browse/recipeCell.h"
#include "content/survey.h"
#include "platform/base/PlainText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/Files.h"
#include "platform/json/JsonRecord.h"
#include "platform/net/HttpClient.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/WeakRef.h"
#include "platform/ui/Button.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <cstdint>
#include <optional>

namespace brazzly {

dvDatabseManager* dvDatabseManager::instance = nullptr;
std::string dvDatabseManager::secret;
std::string dvDatabseManager::url;

namespace {

const platform::LogPrefix logPrefix("dvDatabseManager", 30, 30);

const char* const noInternetTitle = "No Internet Connection";
const char* const noInternetMessage =
    "We can't detect an internet connection. The app needs this to access all our recipes. Please connect and "
    "try again.";
const char* const databaseMessage = "Oops!  It appears that our database is sleeping on the job. Please try again.";

platform::HttpTransfer send(platform::HttpRequest request)
{
    return AppContext::current().http().send(std::move(request));
}

// A piece of the item-section answer as a whole number; none when it is not
// one. A sign and white space around it (a line break at the end of the
// answer) are allowed, nothing else.
std::optional<int> wholeNumber(const std::string& piece)
{
    std::string text = platform::trimBlanks(piece);
    std::string_view digits = text;
    // The plus is taken off by hand because from_chars accepts a leading minus but no plus: "+7"
    // goes on as "7".
    bool plus = !digits.empty() && digits.front() == '+';
    if (plus)
        digits.remove_prefix(1);
    // With the plus gone, "+-7" would be left as "-7" and pass as a number, so a minus behind a
    // plus is refused here. A blank piece or a lone "+" has no digits left and is refused too.
    if (digits.empty() || (plus && digits.front() == '-'))
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it can't use, so "12a" gives 12 without an error;
    // only the test that end reached the last character refuses it. A number too large for an int
    // sets error.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text, such as ", " for ",", is not replaced again. `from` must not be empty: an empty text
    // is found at every position and the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Opens the details panel and hands it the recipe, one list per ingredient
// field, position k of each belonging to ingredient line k.
void openRecipeDetails(const recipeDetailsRows& recipe, bool loadPage)
{
    if (dinevoManager::instance)
        dinevoManager::instance->addRecipeDetails();
    // The instance is read only after addRecipeDetails(), so that a panel brought up by that call
    // is the one filled. Without a panel the recipe is dropped silently.
    dvPanelRecipeDetails* details = dvPanelRecipeDetails::instance;
    if (!details)
        return;

    // Stays empty when the answer has no recipelinks; the panel then gets an empty list.
    std::vector<std::string> linked;
    if (recipe.recipelinks) {
        for (const recipelinkMap& link : *recipe.recipelinks)
            linked.push_back(link.recipename);
    }

    std::vector<std::string> headings, valueDisplays, types, optionals, shownames, names, plurals, showplurals,
        ignores;
    std::vector<int> items, orders;
    std::vector<float> values;
    // recipe.items must hold a list; getRecipeDetails() has checked that before it calls. Each
    // pass appends exactly one entry to each of the twelve lists, empty texts included. Skipping a
    // push for one line would shift that list against the others, and every later ingredient would
    // get its neighbour's value.
    for (const itemsMap& line : *recipe.items) {
        headings.push_back(line.heading);
        items.push_back(line.item);
        values.push_back(line.value);
        valueDisplays.push_back(line.valueDisplay);
        types.push_back(line.type);
        optionals.push_back(line.optional);
        shownames.push_back(line.showname);
        names.push_back(line.name);
        plurals.push_back(line.plural);
        showplurals.push_back(line.showplural);
        ignores.push_back(line.ignore);
        orders.push_back(line.ingorder);
    }

    // Each "<br>" becomes an empty line: "Chop.<br>Fry." is shown as two paragraphs.
    std::string method = replacedAll(recipe.desc, "<br>", "\n\n");
    details->Setup_dvPanelRecipeDetails(recipe.synopsis, recipe.id, recipe.name, recipe.image, recipe.prep_time,
                                        recipe.cook_time, recipe.total_time, shownames, method, items, types,
                                        optionals, values, names, ignores, recipe.serves, loadPage, recipe.video,
                                        orders, headings, linked, plurals, showplurals, recipe.thumbnail,
                                        recipe.blogurl, valueDisplays);
}

} // namespace

dvDatabseManager::~dvDatabseManager()
{
    // Cleared only while it points at this object. A newer client that has already run awake() has
    // put itself there and must stay reachable.
    if (instance == this)
        instance = nullptr;
}

void dvDatabseManager::awake()
{
    instance = this;
    // The settings are copied once. A base address or key changed later is not used until awake()
    // runs again. Both copies are static, so they belong to the class and not to this one object.
    const Settings& settings = AppContext::current().settings();
    url = settings.baseUrl;
    secret = settings.apiKey;
}

void dvDatabseManager::onDestroy()
{
    // The same test as in the destructor. Whichever of the two runs first clears the pointer, and
    // the other then finds nothing to do.
    if (instance == this)
        instance = nullptr;
}

void dvDatabseManager::log(const std::string& message) const
{
    logPrefix.write(message);
}

// Builds the request but does not send it. A non-empty path replaces the endpoint's own, while
// method and key still come from the endpoint. The fields are used for Post alone; a Get request
// drops them. waitsForEndOfFrame is not acted on here: the operations whose endpoint has it set
// await endOfFrame() themselves before they build the request.
platform::HttpRequest dvDatabseManager::makeRequest(const Endpoint& endpoint, std::vector<platform::FormField> fields,
                                                    std::string_view path)
{
    std::string address = url + std::string(path.empty() ? endpoint.path : path);
    if (endpoint.method == Endpoint::Method::Get)
        return platform::HttpRequest::get(std::move(address));
    // The key goes in front of the operation's own fields, which keep their order behind it.
    if (endpoint.sendsKey)
        fields.insert(fields.begin(), platform::FormField{"key", secret});
    return platform::HttpRequest::post(std::move(address), std::move(fields));
}

// --- Alerts and connectivity ------------------------------------------------------------

void dvDatabseManager::InternetError()
{
    AppContext::current().dialogs().showAlert(noInternetTitle, noInternetMessage, "Ok");
}

// The heading is shown only while the device has a connection. Without one the server is not to
// blame, and the no-internet alert with its own title takes its place.
void dvDatabseManager::DatabaseError(std::string heading)
{
    if (AppContext::current().runtime().device().isInternetReachable())
        AppContext::current().dialogs().showAlert(std::move(heading), databaseMessage, "Ok");
    else
        InternetError();
}

// Shows the alert at once and keeps the outcome in _connectionerror. While that flag is set,
// onFocusChanged() does not call this again, so the alert is not repeated at every return to the
// app. A call that finds a connection clears the flag.
void dvDatabseManager::CheckConnection()
{
    if (!AppContext::current().runtime().device().isInternetReachable()) {
        _connectionerror = true;
        InternetError();
        return;
    }
    _connectionerror = false;
}

// Losing and regaining focus work as a pair. If the keyboard was up when focus went, openenedPopup
// is set, and the next return then skips the connection check and leaves cloudManager's
// justsignedup as it is. The search button is hidden and the close button reads "Done" while focus
// is away; both are put back on return.
void dvDatabseManager::onFocusChanged(bool hasFocus)
{
    if (!hasFocus) {
        if (AppContext::current().runtime().device().isKeyboardVisible())
            openenedPopup = true;
        if (_searchBTN)
            _searchBTN->setActive(false);
        if (_closeBtnTXT)
            _closeBtnTXT->setText("Done");
        return;
    }
    if (!openenedPopup && !_connectionerror) {
        CheckConnection();
        if (cloudManager::instance)
            cloudManager::instance->justsignedup = false;
    }
    // Cleared on every return, so a visible keyboard excuses one return and not the ones after it.
    openenedPopup = false;
    if (_searchBTN)
        _searchBTN->setActive(true);
    if (_closeBtnTXT)
        _closeBtnTXT->setText("Close");
}

// --- Catalogue ------------------------------------------------------------------------------

platform::Sequence dvDatabseManager::getCategoroies(bool loadrecipes)
{
    platform::HttpResult result = co_await send(makeRequest(endpoints::getCategories));
    // Starts as a readable record without a list. After a failed request or an empty text it stays
    // like that, which does no harm because takeShoppingCategories() tests the request and the
    // text before it looks at the rows.
    platform::Result<categoriesRows> rows = categoriesRows{};
    if (result.ok() && !result.text.empty()) {
        // The text is copied here, not moved as in the other operations, because
        // takeShoppingCategories() still tests result.text. A moved-from text could look empty,
        // and a good answer would then be taken for one without names.
        auto reading = readAnswer<categoriesRows>(m_answerOrder, result.text);
        rows = co_await reading;
    }
    // Until the server's names are known in this run (no signal in the shop,
    // an empty or broken answer) the list falls back to the categories its
    // rows were stored under, so that every stored row has a heading. Once
    // they are known a failed answer keeps them: their order and the choice
    // of the entry box stay the server's.
    CategoryAnswer answer = takeShoppingCategories(result, std::move(rows));
    dinevoManager* manager = dinevoManager::instance;
    // Read after takeShoppingCategories(), which sets categoriesFromServer when it stores names.
    // Before the wait it could be out of date.
    bool namesKnown = manager && manager->categoriesFromServer;
    if (answer != CategoryAnswer::names && !namesKnown && dvLocalDatabase::instance)
        dvLocalDatabase::instance->getAllShoppingCategories();
    // An empty answer or list goes on from here, so the open recipe's lines are still filed under
    // the names at hand. A failed, unreadable or list-less one ends the sequence.
    if (answer == CategoryAnswer::unusable)
        co_return;

    if (loadrecipes && dvPanelRecipeDetails::instance)
        co_await getItemCategoroies(dvPanelRecipeDetails::instance->GetItems());
}

// Sorts the answer into three cases. Only a list with entries gives `names` and refills the
// manager's lists; it gives `names` even if there is no manager to take them. An empty text or an
// empty list is noNames, everything else is unusable, and neither of these touches the names the
// manager already has.
dvDatabseManager::CategoryAnswer dvDatabseManager::takeShoppingCategories(const platform::HttpResult& result,
                                                                         platform::Result<categoriesRows> rows)
{
    if (!result.ok()) {
        log("getCategoroies failed: " + result.errorText);
        return CategoryAnswer::unusable;
    }
    if (result.text.empty())
        return CategoryAnswer::noNames;
    if (!rows) {
        log("getCategoroies answer unreadable: " + rows.errorText());
        return CategoryAnswer::unusable;
    }
    rowsCategories = std::move(rows).value();
    if (!rowsCategories.categories) {
        log("getCategoroies answer holds no list");
        return CategoryAnswer::unusable;
    }
    if (rowsCategories.categories->empty())
        return CategoryAnswer::noNames;
    // Names and ids are filled in step: position k of one belongs to position k of the other.
    // getItemCategoroies() finds an id and uses its position to pick the name.
    if (dinevoManager* manager = dinevoManager::instance) {
        manager->_categories.clear();
        manager->_categoriesIDs.clear();
        for (const categoriesMap& entry : *rowsCategories.categories) {
            manager->_categories.push_back(entry.category);
            manager->_categoriesIDs.push_back(entry.id);
        }
        // "Other" closes both lists, so an answer of two categories leaves three entries. It is
        // added here and is not expected from the server.
        manager->_categories.push_back("Other");
        manager->_categoriesIDs.push_back(-100);
        // From now on getCategoroies() no longer falls back to the locally stored categories when
        // an answer fails.
        manager->categoriesFromServer = true;
    }
    return CategoryAnswer::names;
}

platform::Sequence dvDatabseManager::getItemCategoroies(std::vector<int> itemnumbers)
{
    // One "items[]" field per ingredient, in the order given. The answer has no item numbers in
    // it, so its pieces are matched to the recipe's lines by position alone.
    std::vector<platform::FormField> fields;
    for (int item : itemnumbers)
        fields.push_back({"items[]", std::to_string(item)});
    platform::HttpRequest request = makeRequest(endpoints::getItemsCategories, std::move(fields));
    platform::HttpResult result = co_await send(std::move(request));
    if (!result.ok() || result.text.empty())
        co_return;

    dinevoManager* manager = dinevoManager::instance;
    dvPanelRecipeDetails* details = dvPanelRecipeDetails::instance;
    if (!manager || !details)
        co_return;

    // The last piece is never read: an answer ending in a space leaves an
    // empty one there, and an answer without it leaves its last id unread.
    std::vector<std::string> pieces = platform::splitAtSpaces(result.text);
    std::vector<recipeingredient>& lines = details->recipeingredients;
    for (std::size_t k = 0; k + 1 < pieces.size() && k < lines.size(); ++k) {
        // A piece that is no whole number leaves its line's category alone but still uses up its
        // position, so the pieces behind it stay with their own lines.
        std::optional<int> categoryId = wholeNumber(pieces[k]);
        if (!categoryId)
            continue;
        const auto& ids = manager->_categoriesIDs;
        auto found = std::find(ids.begin(), ids.end(), *categoryId);
        // For an id that is not in the list this is the list's size. The test of `found` below
        // keeps it from being used as an index, and the line goes under "Other".
        auto position = static_cast<std::size_t>(found - ids.begin());
        // The name list can be shorter than the id list when it was rebuilt
        // from the local shopping list; a missing name files under "Other".
        bool named = found != ids.end() && position < manager->_categories.size();
        lines[k].category = named ? manager->_categories[position] : std::string("Other");
    }
    // Reached only after an answer has been gone through. The early returns above leave the button
    // as it was.
    if (details->_shoppingListBTN)
        details->_shoppingListBTN->setInteractable(true);
}

platform::Sequence dvDatabseManager::getRecipeCategories()
{
    co_await platform::endOfFrame();
    platform::HttpResult result = co_await send(makeRequest(endpoints::getRecipeCategories));
    dinevoManager* manager = dinevoManager::instance;

    if (!result.ok()) {
        log("getRecipeCategories failed: " + result.errorText);
    } else {
        // Noted now because the text is moved into the reading below, after which result.text no
        // longer tells whether there was one.
        const bool emptyAnswer = result.text.empty();
        if (!emptyAnswer) {
            auto reading = readAnswer<recipecategoriesRows>(m_answerOrder, std::move(result.text));
            platform::Result<recipecategoriesRows> rows = co_await reading;
            // Looked up again, since the reading may have taken a frame or more and the earlier
            // pointer may no longer hold.
            manager = dinevoManager::instance;
            if (!rows) {
                log("getRecipeCategories answer unreadable: " + rows.errorText());
                co_return;
            }
            rowsRecipeCategories = std::move(rows).value();
            if (!rowsRecipeCategories.categories) {
                log("getRecipeCategories answer holds no list");
                co_return;
            }
        }
        // emptyAnswer has to be tested first. With an empty text rowsRecipeCategories still holds
        // the previous answer or none at all, so its list may be missing and must not be
        // dereferenced.
        if (emptyAnswer || rowsRecipeCategories.categories->empty()) {
            if (manager)
                manager->noInternet();
        } else {
            if (dvPanelCategories::instance) {
                for (const recipecategoriesMap& entry : *rowsRecipeCategories.categories)
                    dvPanelCategories::instance->setupCell(-1, -1, entry.id, entry.category, entry.image,
                                                           entry.catorder, 0, 0, false);
            }
            if (manager && manager->connectionerror)
                DatabaseError("Recipe Categories");
        }
    }

    // The restore runs on the client, so a panel change that stops the
    // requester's sequences cannot leave the panel covered.
    if (dvPanelCategories::instance)
        startSequence(dvPanelCategories::instance->SetPaneScrollPos());
}

platform::Sequence dvDatabseManager::getRecipes(int id, std::string php)
{
    co_await platform::endOfFrame();
    // The id is sent twice, plain and between colons: 7 goes out as id "7" and idlist ":7:".
    std::vector<platform::FormField> fields{{"id", std::to_string(id)}, {"idlist", ":" + std::to_string(id) + ":"}};
    // A non-empty php sends the same two fields to another path, so different recipe lists can
    // share this operation. The answer is read the same way whichever path was asked.
    platform::HttpRequest request = makeRequest(endpoints::getRecipesCatListOrder, std::move(fields), php);
    platform::HttpResult result = co_await send(std::move(request));
    dinevoManager* manager = dinevoManager::instance;

    if (!result.ok()) {
        log("getRecipes failed: " + result.errorText);
    } else if (result.text.empty()) {
        DatabaseError("Recipes");
    } else {
        auto reading = readAnswer<recipeRows>(m_answerOrder, std::move(result.text));
        platform::Result<recipeRows> rows = co_await reading;
        manager = dinevoManager::instance;
        // The old list is dropped before the answer is judged, so an unreadable answer leaves no
        // recipes behind. The searches store their results in the same member.
        rowsRecipes = recipeRows{};
        if (!rows) {
            log("getRecipes answer unreadable: " + rows.errorText());
            co_return;
        }
        rowsRecipes = std::move(rows).value();
        if (rowsRecipes.recipes) {
            if (manager)
                manager->addRecipes();
            std::vector<recipeMap>& recipes = *rowsRecipes.recipes;
            // Summed in 64 bits so that a long list of large int values cannot overflow. The sum
            // tells whether the answer carries an order of its own.
            std::int64_t recorderSum = 0;
            for (const recipeMap& recipe : recipes)
                recorderSum += recipe.recorder;
            // Recorder values 3, 0 and 1 add up to 4, and the recipes are sorted to 0, 1, 3. When
            // all are 0 the sum is 0 and the server's order stays. The sort is stable, so recipes
            // with equal values also keep the order they came in.
            if (!recipes.empty() && recorderSum >= 1)
                std::stable_sort(recipes.begin(), recipes.end(),
                                 [](const recipeMap& a, const recipeMap& b) { return a.recorder < b.recorder; });
            if (dvPanelRecipes::instance) {
                for (const recipeMap& recipe : recipes)
                    dvPanelRecipes::instance->setupCell(-1, -1, recipe.id, recipe.name, recipe.thumbnail,
                                                        recipe.cat_id, recipe.hidden, recipe.recorder, false);
            }
            if (manager && manager->connectionerror)
                DatabaseError("Recipes");
        }
    }

    if (dvPanelRecipes::instance)
        startSequence(dvPanelRecipes::instance->SetPaneScrollPos());
}

platform::Sequence dvDatabseManager::getCookingTimes()
{
    // Requests are built before the co_await: g++ 12 miscompiles braced
    // field lists inside a co_await expression.
    platform::HttpRequest request = makeRequest(endpoints::getCookingTimes, {{"REQUEST_METHOD", "POST"}});
    platform::HttpResult result = co_await send(std::move(request));
    // Failures here go to the log and raise no alert; the screen stays as it was. The panel is
    // added only once a list has been read.
    if (!result.ok()) {
        log("getCookingTimes failed: " + result.errorText);
        co_return;
    }
    auto reading = readAnswer<cookingTimeRows>(m_answerOrder, std::move(result.text));
    platform::Result<cookingTimeRows> rows = co_await reading;
    if (!rows) {
        log("getCookingTimes answer unreadable: " + rows.errorText());
        co_return;
    }
    if (!rows->categories)
        co_return;
    if (dinevoManager::instance)
        dinevoManager::instance->addCookingTimes();
    if (dvPanelCookingTimes::instance) {
        for (const cookingTimeMap& entry : *rows->categories)
            dvPanelCookingTimes::instance->setupCell(-1, -1, entry.id, entry.title, true);
    }
}

// --- Recipe details and lookups ----------------------------------------------------------------

platform::Sequence dvDatabseManager::getRecipeDetails(std::string n, bool loadPage, std::string addtolinked)
{
    co_await platform::endOfFrame();
    platform::HttpRequest request = makeRequest(endpoints::getRecipeDetails, {{"name", n}});
    platform::HttpResult result = co_await send(std::move(request));

    if (!result.ok()) {
        log("getRecipeDetails failed: " + result.errorText);
    } else if (result.text.empty()) {
        DatabaseError("Recipe Details");
    } else {
        auto reading = readAnswer<recipeDetailsRows>(m_answerOrder, std::move(result.text));
        platform::Result<recipeDetailsRows> rows = co_await reading;
        if (!rows) {
            log("getRecipeDetails answer unreadable: " + rows.errorText());
            co_return;
        }
        const recipeDetailsRows& recipe = rows.value();
        // A missing list means that the server does not know the name. That differs from an empty
        // list, for which nothing opens and no alert is shown.
        if (!recipe.items) {
            // Links write "&" as "and"; one more try with the sign, which
            // reports the not-found itself if it fails too.
            if (hasand) {
                // Cleared before the second try starts, so that a second miss ends in the alert
                // and not in an endless chain of requests. "Fish and Chips" is asked for again as
                // "Fish & Chips"; since the blanks are part of the match, the "and" in "Candy" is
                // left alone.
                hasand = false;
                startSequence(getRecipeDetails(replacedAll(n, " and ", " & "), loadPage, ""));
            } else {
                AppContext::current().dialogs().showAlert("Error", "Recipe " + n + "\nnot found.", "OK");
            }
        } else if (!recipe.items->empty()) {
            openRecipeDetails(recipe, loadPage);
            if (!addtolinked.empty() && dvPanelRecipeDetails::instance)
                dvPanelRecipeDetails::instance->_linkedRecipes.push_back(addtolinked);
        }
    }

    if (dvPanelRecipeDetails::instance)
        startSequence(dvPanelRecipeDetails::instance->SetPaneScrollPos());
}

platform::Sequence dvDatabseManager::GetRecipeNameFromID(std::string _id)
{
    platform::HttpRequest request = makeRequest(endpoints::getRecipeName, {{"id", _id}});
    platform::HttpResult result = co_await send(std::move(request));
    if (!result.ok() || result.text.empty()) {
        DatabaseError("Recipe");
        co_return;
    }
    // The name is used exactly as received, line breaks included.
    if (dinevoManager::instance)
        dinevoManager::instance->loadingrecipe = result.text;
    // Recipes are fetched by name, so an id takes two requests: this one turns it into a name, the
    // next one loads the recipe.
    startSequence(getRecipeDetails(result.text, true, ""));
}

void dvDatabseManager::LoadDynamicLinkRecipe()
{
    cloudManager* cloud = cloudManager::instance;
    if (!cloud)
        return;
    std::string recipe = cloud->dynamicLinkRecipeName;
    // Arms the single retry in getRecipeDetails(), which looks the recipe up again with "&" when
    // the first name is not found.
    if (recipe.find(" and ") != std::string::npos)
        hasand = true;
    startSequence(GetRecipeNameFromID(recipe));
    // The sequence has its own copy of the text by now, since it takes it by value. Clearing the
    // link here means it is handed on once.
    cloud->dynamicLinkRecipeName.clear();
}

platform::Sequence dvDatabseManager::GetImageThumbFromRecipeName(recipeCell* rc)
{
    if (!rc)
        co_return;
    // The cell may be emptied and reused for another recipe before the
    // answer comes; its picture is then no longer this one's to set.
    platform::WeakRef<recipeCell> cell(*rc);
    // The copy serves twice: it is sent to the server, and after the wait it is compared with the
    // cell's name to tell whether the cell still shows the same recipe.
    std::string recipe = rc->categoryname;
    platform::HttpRequest request =
        makeRequest(endpoints::getImageThumbFromName, {{"REQUEST_METHOD", "POST"}, {"recipe", recipe}});
    platform::HttpResult result = co_await send(std::move(request));
    if (!result.ok()) {
        DatabaseError("Recipe Image");
        co_return;
    }

    recipeCell* target = cell.get();
    dinevoManager* manager = dinevoManager::instance;
    if (!target || !manager || target->categoryname != recipe)
        co_return;

    std::string answer = platform::trimBlanks(result.text);
    auto tilde = answer.find('~');
    if (tilde == std::string::npos) {
        // An answer without "~" names no picture. The cell gets the waiting picture in a square
        // frame, and nothing is downloaded.
        if (target->_rawImage)
            target->_rawImage->setPicture(manager->_waitingForRealImage);
        if (target->_arf)
            target->_arf->setAspectRatio(1);
        co_return;
    }

    // The answer is a folder, "~" and an address, with anything after a second "~" ignored:
    // "soups~pics/leek.jpg~x" gives the folder "soups" and the address "pics/leek.jpg". Without a
    // second "~" the rest of the text is the address, because find() then returns npos and
    // substr() takes everything.
    std::string folderName = answer.substr(0, tilde);
    std::string address = answer.substr(tilde + 1);
    address = address.substr(0, address.find('~'));
    std::string fileName = CacheFileName::fileNameOf(address);
    std::optional<std::string> folder = CacheFileName::folderIn(manager->thumbpath, folderName);
    std::optional<std::string> file;
    // `file` is set only if both the folder name and the file name were accepted. The branches
    // below that have a file can therefore dereference `folder` without a test of their own.
    if (folder)
        file = CacheFileName::fileIn(*folder, fileName, manager->imagepath, manager->thumbpath);

    // There are three ways to the picture. A file already in the folder goes through
    // GetImageFromLocalOrServer(); an accepted name without a file is fetched from the server with
    // its folder and name; a refused name is fetched with both of them empty.
    if (file && platform::fileExists(*file)) {
        startSequence(manager->GetImageFromLocalOrServer(*file, fileName, address, target->_rawImage, target->_arf,
                                                         *folder, 512));
    } else if (file) {
        startSequence(manager->GetImageFromServer(-1, -1, fileName, address, target->_rawImage, nullptr,
                                                  target->_arf, *folder, 512));
    } else {
        // A name that would leave the thumbnail folder: shown, not stored.
        log("thumbnail not cached, unsafe name: " + folderName + "~" + fileName);
        startSequence(manager->GetImageFromServer(-1, -1, "", address, target->_rawImage, nullptr, target->_arf,
                                                  "", 512));
    }
}

// --- Search ------------------------------------------------------------------------------------------

namespace {

// A result's heading: the pieces of its match description after the first,
// joined with ", " (the first is the server's own match code).
std::string searchHeadingOf(const std::string& combolist)
{
    // "2,egg,milk" becomes the heading "egg, milk". A description without a comma has no part
    // after the code and gives an empty heading.
    auto comma = combolist.find(',');
    if (comma == std::string::npos)
        return {};
    return replacedAll(combolist.substr(comma + 1), ",", ", ");
}

} // namespace

void dvDatabseManager::placeSearchResults(const std::string& itemlist)
{
    // rowsRecipes must hold a list here, as it is dereferenced without a test.
    // searchNameIngredient() calls this only when the list is there and has entries.
    const std::vector<recipeMap>& results = *rowsRecipes.recipes;
    // The flag asks for one clearing of the existing cells. It is reset at once, so the next
    // search adds to them unless the flag has been set again.
    if (clearRecipeCells) {
        CellLayoutPool::DestroyCellLayouts();
        clearRecipeCells = false;
    }
    // Set before the panel is tested, so the caller does not report "no recipes" for a search that
    // had results but no panel to show them.
    foundSearchIngredient = true;
    dvPanelRecipes* panel = dvPanelRecipes::instance;
    if (panel && panel->categoryTXT)
        panel->categoryTXT->setText("SEARCH RESULTS");
    if (dinevoManager* manager = dinevoManager::instance) {
        // Each search is its own history entry, even over search results.
        manager->forceloadpanel = true;
        manager->loadingrecipe = "SEARCH:" + itemlist;
        manager->addRecipes();
        // A repeated search from the back key pushes nothing; the force must
        // not stay behind for some later push.
        manager->forceloadpanel = false;
    }
    // Set back before the first result is placed, so that the layout count starts from zero for
    // this search.
    CellLayoutPool::_numberCellLayouts = 0;
    if (!panel)
        return;
    // Results stay in the server's order; only a change of description
    // starts a new heading.
    std::string previousHeading;
    // Headings follow changes between neighbours, not groups: descriptions egg, milk, egg in a row
    // give three headings. Since previousHeading starts empty, results at the top without a
    // description get no heading at all.
    for (const recipeMap& result : results) {
        std::string heading = searchHeadingOf(result.combolist);
        if (heading != previousHeading) {
            // A half-filled row would put the next result beside the last
            // one, above its own heading.
            CellLayoutPool::StartNewRow();
            panel->addSearchHeading(heading);
            previousHeading = std::move(heading);
        }
        panel->setupCell(-1, -1, result.id, result.name, result.thumbnail, result.cat_id, result.hidden,
                         result.recorder, false);
    }
}

platform::Sequence dvDatabseManager::searchNameIngredient(std::string itemlist, entersearchitem* search)
{
    // The box may go while the request runs; it is closed only if it is still there.
    platform::WeakRef<entersearchitem> box;
    // Taken before the first wait, while the pointer is still known to be good. `search` itself is
    // not used after this. With no box given, the reference stays empty and nothing is closed
    // later.
    if (search)
        box = platform::WeakRef<entersearchitem>(*search);

    co_await platform::endOfFrame();
    platform::HttpRequest request =
        makeRequest(endpoints::searchNameIngredient, {{"REQUEST_METHOD", "POST"}, {"ingredients", itemlist}});
    platform::HttpResult result = co_await send(std::move(request));

    // A failed request, an empty answer and one that cannot be read all
    // count as a search that found nothing.
    bool read = false;
    if (!result.ok()) {
        log("searchNameIngredient failed: " + result.errorText);
    } else if (!result.text.empty()) {
        auto reading = readAnswer<recipeRows>(m_answerOrder, std::move(result.text));
        platform::Result<recipeRows> rows = co_await reading;
        if (rows) {
            rowsRecipes = std::move(rows).value();
            read = true;
        } else {
            log("searchNameIngredient answer unreadable: " + rows.errorText());
        }
    }
    // `read` must be tested first. After a failure rowsRecipes still holds the list of an earlier
    // request, and without this test those recipes would be placed as the results of this search.
    if (read && rowsRecipes.recipes && !rowsRecipes.recipes->empty())
        placeSearchResults(itemlist);

    // The box is closed whatever the outcome, and before the alert is shown.
    if (entersearchitem* open = box.get())
        open->Close();
    if (!foundSearchIngredient)
        AppContext::current().dialogs().showAlert(
            "Sorry", "No recipes matched your search. Try again with a different search item.", "OK");
    if (dvPanelRecipes::instance)
        startSequence(dvPanelRecipes::instance->SetPaneScrollPos());
}

// --- Shopping list hand-off -----------------------------------------------------------------------------

platform::Sequence dvDatabseManager::InsertShoppingRecord(int item, int recipeid, float value, std::string type,
                                                          std::string optional, std::string _name,
                                                          std::string plural, std::string category)
{
    constexpr int nextFreeId = -99999999;
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->InsertShoppingRecord(item, recipeid, value, std::move(type), std::move(optional),
                                                        std::move(_name), std::move(plural), std::move(category),
                                                        nextFreeId, 0);
    // The panel's count goes down by one for each call, even when there was no database to take
    // the record.
    if (dvPanelRecipeDetails::instance)
        dvPanelRecipeDetails::instance->numberIngredients -= 1;
    co_await platform::nextFrame();
}

platform::Sequence dvDatabseManager::GetServerShoppingList()
{
    if (dinevoManager::instance)
        dinevoManager::instance->addShoppingPage();
    co_await platform::nextFrame();
}

// --- Usage reports --------------------------------------------------------------------------------------

struct dvDatabseManager::UsageReportQueue {
    // Tickets of the reports waiting, in the order started.
    std::deque<long long> waiting;
    // Rises by one for each report and is not reused, so a ticket names one report for as long as
    // the queue lives.
    long long nextTicket = 0;
    // Reports that have left the waiting list and not yet ended. startSending() raises it and the
    // turn's destructor lowers it.
    int sending = 0;
};

namespace {

// One report's place in the queue. Its end, however the report's sequence
// ends (sent, or stopped while waiting), frees the place.
class UsageReportTurn {
public:
    using Queue = dvDatabseManager::UsageReportQueue;

    // The ticket is drawn through m_queue because the parameter has already been moved from. This
    // works only as long as m_queue is declared before m_ticket, since members are initialised in
    // the order of their declaration.
    explicit UsageReportTurn(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)), m_ticket(m_queue->nextTicket++)
    {
        m_queue->waiting.push_back(m_ticket);
    }
    ~UsageReportTurn()
    {
        // A report that was sending has already left the waiting list and gives back its sending
        // place. One that was still waiting takes its ticket out; left in, it would reach the
        // front and hold up every report behind it.
        if (m_sending)
            --m_queue->sending;
        else
            std::erase(m_queue->waiting, m_ticket);
    }
    // A copy would free the same place a second time in its destructor.
    UsageReportTurn(const UsageReportTurn&) = delete;
    UsageReportTurn& operator=(const UsageReportTurn&) = delete;

    platform::WaitFor<void> wait(int atOnce) const
    {
        // With atOnce 3 and tickets 0 to 4, the first three go at once, 3 waits until one of them
        // ends, and 4 waits behind 3. The ticket is in the list until startSending(), so front()
        // has an element while the turn waits. The condition holds its own share of the queue.
        return platform::until([queue = m_queue, ticket = m_ticket, atOnce] {
            return queue->waiting.front() == ticket && queue->sending < atOnce;
        });
    }
    void startSending()
    {
        // May be called only once wait() has come through, with no other wait in between:
        // pop_front() removes whatever ticket is at the front, and only then is it sure to be this
        // turn's.
        m_queue->waiting.pop_front();
        ++m_queue->sending;
        m_sending = true;
    }

private:
    // Shared, so that a turn can still give its place back after the client itself has gone.
    std::shared_ptr<Queue> m_queue;
    long long m_ticket;
    bool m_sending = false;
};

} // namespace

platform::Sequence dvDatabseManager::UpdateIngredientAdded(int id)
{
    // A recipe of thousands of ingredients sends as many reports; only a
    // few go at once, the others wait in the order started, checked once a
    // frame. The first few leave at once, as every report did.
    if (!m_usageReports)
        m_usageReports = std::make_shared<UsageReportQueue>();
    // Lives in the sequence until the request has ended, so its place stays taken for the whole
    // transfer and not just while waiting.
    UsageReportTurn turn(m_usageReports);
    // The lower limit of 1 keeps the reports moving: with a setting of 0 the test sending < 0
    // would never hold, and every report would wait for good.
    auto myTurn = turn.wait(std::max(1, AppContext::current().settings().usageReportsAtOnce));
    co_await myTurn;
    turn.startSending();
    // Only counted by the server: neither its answer nor a failure is read.
    platform::HttpRequest request = makeRequest(endpoints::updateIngredientAdded, {{"id", std::to_string(id)}});
    platform::HttpResult ignored = co_await send(std::move(request));
    (void)ignored;
}

// The form carries no fields but the key, which makeRequest() adds for this endpoint. php, when
// not empty, names the path to be counted.
platform::Sequence dvDatabseManager::UpdatePressedShop(std::string php)
{
    // Only counted by the server: neither its answer nor a failure is read.
    platform::HttpRequest request = makeRequest(endpoints::updateShop, {}, php);
    platform::HttpResult ignored = co_await send(std::move(request));
    (void)ignored;
}

// --- User record ------------------------------------------------------------------------------------------

namespace {

// The buttons of a user-record request, held weakly: the screen may go
// while the request runs.
class RequestButtons {
public:
    // Null entries are left out, so callers may pass a list with gaps. Buttons that go later are
    // passed over in setInteractable().
    explicit RequestButtons(const std::vector<platform::ui::Button*>& buttons)
    {
        for (platform::ui::Button* button : buttons)
            if (button)
                m_buttons.emplace_back(*button);
    }

    void setInteractable(bool interactable) const
    {
        for (const auto& button : m_buttons)
            if (platform::ui::Button* live = button.get())
                live->setInteractable(interactable);
    }

private:
    std::vector<platform::WeakRef<platform::ui::Button>> m_buttons;
};

void removeServiceAccount()
{
    // No service account may stay behind without a server record.
    if (cloudManager::instance)
        cloudManager::instance->DeleteUserAsync();
}

} // namespace

// Works in a fixed order: server record, local row, verification mail. The mail is asked for only
// when the steps before it went through. A failed request, a refused registration or a row that
// cannot be stored each show an alert and have the service account deleted, so that the user can
// sign up again.
platform::Sequence dvDatabseManager::RegisterUser(std::string userid, std::string un, std::string em, std::string pc,
                                                  std::string pn, int m, std::vector<platform::ui::Button*> btn)
{
    RequestButtons buttons(btn);
    // Off for the length of the request, so a second press cannot register the same user twice.
    buttons.setInteractable(false);
    std::vector<platform::FormField> fields = {{"userid", userid},    {"username", un},   {"email", em},
                                               {"postcode", pc},      {"phonenumber", pn}, {"measuring", std::to_string(m)}};
    platform::HttpRequest request = makeRequest(endpoints::addUser, std::move(fields));
    platform::HttpResult result = co_await send(std::move(request));
    if (!result.ok()) {
        log("RegisterUser failed: " + result.errorText);
        DatabaseError("Creating User");
        removeServiceAccount();
    } else if (result.text.find("success") != std::string::npos) {
        dvLocalDatabase* store = dvLocalDatabase::instance;
        // The row starts unverified, with verified 0 and the twelve zeros that stand for a date
        // not yet known. UpdateUserVerfied() stores the real date later.
        if (store && !store->AddUser(userid, un, em, pc, pn, m, 0, "000000000000")) {
            // Without its row the account could not be used on this phone.
            DatabaseError("Creating User");
            removeServiceAccount();
        } else if (cloudManager::instance) {
            cloudManager::instance->SendEmailVerification();
        }
    } else {
        DatabaseError("Failed to Register User");
        removeServiceAccount();
    }
    buttons.setInteractable(true);
}

// Fetches the server's record after a sign-in and stores it as the local row. Unlike
// RegisterUser(), a failure here only shows an alert; the service account is left alone, because
// it existed before.
platform::Sequence dvDatabseManager::GetUser(std::string userid, std::string em, std::vector<platform::ui::Button*> btn)
{
    RequestButtons buttons(btn);
    buttons.setInteractable(false);
    platform::HttpRequest request = makeRequest(endpoints::getUser, {{"userid", userid}});
    platform::HttpResult result = co_await send(std::move(request));
    // A failed request and a blank answer both end up as an empty text, so one branch handles them
    // and the log line tells them apart.
    std::string answer = result.ok() ? platform::trimBlanks(result.text) : std::string();
    if (answer.empty()) {
        log("GetUser found no user record" + (result.ok() ? std::string() : ": " + result.errorText));
        DatabaseError("Can't get user data");
    } else if (auto user = platform::readRecord<appUser>(answer); !user) {
        // `user` is declared in the condition of this branch and stays in scope for the one below,
        // which is reached only when the record could be read.
        log("GetUser could not read the user record: " + user.errorText());
        DatabaseError("Can't get user data");
    } else if (dvLocalDatabase* store = dvLocalDatabase::instance) {
        // The address typed at sign-in is kept, not the server's copy.
        if (!store->AddUser(userid, user->username, em, user->postcode, user->phonenumber, user->measuring,
                            user->verified, user->verifieddate))
            DatabaseError("Can't get user data");
    }
    buttons.setInteractable(true);
}

platform::Sequence dvDatabseManager::DeleteUser(std::string userid, bool reload)
{
    platform::HttpRequest request = makeRequest(endpoints::deleteUser, {{"userid", userid}});
    platform::HttpResult result = co_await send(std::move(request));
    if (!result.ok())
        log("DeleteUser failed: " + result.errorText);
    // The start screen is loaded whether or not the server removed the record, as a failed request
    // is only logged.
    if (reload)
        AppContext::current().runtime().loadScreen(BrazzlyApp::startScreen);
}

platform::Sequence dvDatabseManager::UpdateUserVerfied(std::string userid, std::string php)
{
    platform::HttpRequest request = makeRequest(endpoints::updateUserVerified, {{"userid", userid}}, php);
    platform::HttpResult result = co_await send(std::move(request));
    if (!result.ok()) {
        log("UpdateUserVerfied failed: " + result.errorText);
        co_return;
    }
    std::string date = platform::trimBlanks(result.text);
    // A blank answer ends here without an alert; nothing has been stored and the user stays as
    // before.
    if (date.empty() || !dvLocalDatabase::instance)
        co_return;
    // Only a date in its own form is kept: anything else would stay the
    // stored verification date for good.
    if (!VerificationDate::isValid(date)) {
        // The log gets the length of the answer and not its text.
        log("UpdateUserVerfied: the answer is not a verification date (" + std::to_string(date.size()) +
            " characters); nothing is stored");
        DatabaseError("Can't get user data");
        co_return;
    }
    // The second argument is false when php is exactly the endpoint's own path and true for any
    // other text.
    dvLocalDatabase::instance->UpdateVerifiedDate(date, php != endpoints::updateUserVerified.path);
}

// --- Feedback survey ----------------------------------------------------------------------------------------

namespace {

const char* const surveyThanksMessage =
    "Thanks for taking the time to let us know your thoughts.\n\nWe hope we see you again soon.";

std::string localUserID()
{
    // Empty without a local database; the survey requests are then sent with an empty userid.
    return dvLocalDatabase::instance ? dvLocalDatabase::instance->GetUserID() : std::string();
}

// Lights the saved stars over whatever the rows show; a row whose star
// value - 1 is already lit comes down to value - 1 stars.
void applySavedSurvey(survey& overlay, const surveyMap& saved)
{
    if (overlay._commentIF)
        overlay._commentIF->setText(saved.comment);
    // The order of these values is the order of the rows in overlay._ratings, so the two have to
    // be changed together. The loop stops at the shorter of both, and a missing row is passed
    // over.
    const int values[] = {saved.recipes, saved.shoppinglist, saved.easeofuse, saved.layout, saved.price};
    for (std::size_t position = 0; position < std::size(values) && position < overlay._ratings.size(); ++position) {
        // Saved values count from 1 and stars from 0: a saved 4 presses star 3. A value of 0 or
        // less presses nothing and leaves the row as it is.
        if (values[position] >= 1 && overlay._ratings[position])
            overlay._ratings[position]->PressedStar(values[position] - 1);
    }
}

} // namespace

platform::Sequence dvDatabseManager::GetSurvey()
{
    // An answer that comes after the overlay was opened again belongs to
    // the form it replaced; applying it on top would put stars out.
    int opening = survey::instance ? survey::instance->openings() : 0;
    platform::HttpRequest request = makeRequest(endpoints::getSurvey, {{"userid", localUserID()}});
    platform::HttpResult result = co_await send(std::move(request));
    std::string answer = result.ok() ? platform::trimBlanks(result.text) : std::string();
    // Having no saved survey is no error for the user: it is logged, and the form stays as it was
    // opened.
    if (answer.empty()) {
        log("GetSurvey found no saved survey" + (result.ok() ? std::string() : ": " + result.errorText));
        co_return;
    }
    auto saved = platform::readRecord<surveyMap>(answer);
    if (!saved) {
        log("GetSurvey answer unreadable: " + saved.errorText());
        co_return;
    }
    // If the overlay had opened twice when the request left and three times when the answer came,
    // the numbers differ and the answer is dropped. An overlay that has gone is passed over too.
    if (survey::instance && survey::instance->openings() == opening)
        applySavedSurvey(*survey::instance, saved.value());
}

platform::Sequence dvDatabseManager::SaveSurvey(std::string c, int r, int s, int e, int l, int p,
                                                std::vector<platform::ui::Button*> btn)
{
    RequestButtons buttons(btn);
    buttons.setInteractable(false);
    std::vector<platform::FormField> fields = {{"userid", localUserID()},
                                               {"comment", c},
                                               {"recipes", std::to_string(r)},
                                               {"shoppinglist", std::to_string(s)},
                                               {"easeofuse", std::to_string(e)},
                                               {"layout", std::to_string(l)},
                                               {"price", std::to_string(p)}};
    platform::HttpRequest request = makeRequest(endpoints::editSurvey, std::move(fields));
    platform::HttpResult result = co_await send(std::move(request));
    if (result.ok() && result.text.find("success") != std::string::npos) {
        AppContext::current().dialogs().showAlert("Thanks", surveyThanksMessage, "Ok");
        // The form is hidden only after a successful save. After a failure it is left open, and
        // with the buttons on again the user can send it once more.
        if (survey::instance)
            survey::instance->ShowHide(false);
    } else {
        // Only a failed request has an error text to log. An answer without "success" takes this
        // branch as well and shows the same alert.
        if (!result.ok())
            log("SaveSurvey failed: " + result.errorText);
        DatabaseError("Survey");
    }
    buttons.setInteractable(true);
}

} // namespace brazzly
