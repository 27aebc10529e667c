#pragma once
// The recipe server's client: one object, created with the main screen. It
// holds the server settings, sends every request, reads the answers into
// the records of this folder and shows the two standard failure alerts.
//
// Each request operation is a step sequence: the caller starts it on an
// object of its choosing (`owner.startSequence(client.getRecipes(...))`);
// its first step runs at once, later steps in later frames, and it ends
// silently when that object is destroyed or stops its sequences. It returns
// nothing; its effects land on panels, the local store and these members.
//
// The API key is sent only to the endpoints marked for it (Endpoint.h) and
// is never written to the debug log.

#include "api/AnswerOrder.h"
#include "api/Endpoint.h"
#include "api/categoriesRows.h"
#include "api/recipeRows.h"
#include "api/recipecategoriesRows.h"
#include "platform/base/Result.h"
#include "platform/net/FormField.h"
#include "platform/net/HttpRequest.h"
#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
struct HttpResult;
} // namespace platform

namespace platform::ui {
class Button;
class SceneObject;
class Text;
} // namespace platform::ui

namespace brazzly {

class entersearchitem;
class recipeCell;

class dvDatabseManager : public platform::ui::SceneComponent {
public:
    static dvDatabseManager* instance;
    // Hidden while the app is out of focus (layout data).
    platform::ui::SceneObject* _searchBTN = nullptr;
    // "Done" while the app is out of focus, "Close" when it returns (layout data).
    platform::ui::Text* _closeBtnTXT = nullptr;
    // The API key and the base URL (scheme, host, path prefix, no trailing "/").
    static std::string secret;
    static std::string url;
    // Busy indicator while ingredients go to the shopping list (layout data).
    platform::ui::SceneObject* syncShopping = nullptr;
    bool openenedPopup = false;
    bool _connectionerror = false;
    recipeRows rowsRecipes;
    recipecategoriesRows rowsRecipeCategories;
    categoriesRows rowsCategories;
    bool clearRecipeCells = true;
    bool foundSearchIngredient = false;
    bool hasand = false;

    ~dvDatabseManager() override;
    void awake() override;
    void onDestroy() override;
    void onFocusChanged(bool hasFocus) override;

    // --- The two standard alerts and the connectivity check ------------------
    void InternetError();
    void DatabaseError(std::string heading);
    void CheckConnection();

    // --- Catalogue --------------------------------------------------------------
    // Without names from the server (failed, empty or unreadable answer) the
    // list of names is rebuilt from the stored shopping rows.
    platform::Sequence getCategoroies(bool loadrecipes);
    platform::Sequence getItemCategoroies(std::vector<int> itemnumbers);
    platform::Sequence getRecipeCategories();
    platform::Sequence getRecipes(int id, std::string php);
    platform::Sequence getCookingTimes();

    // --- Recipe details and lookups ----------------------------------------------
    platform::Sequence getRecipeDetails(std::string n, bool loadPage, std::string addtolinked);
    platform::Sequence GetRecipeNameFromID(std::string _id);
    void LoadDynamicLinkRecipe();
    // Finds a thumbnail by the cell's recipe name and loads it into the cell,
    // from the thumbnail cache or the server.
    platform::Sequence GetImageThumbFromRecipeName(recipeCell* rc);

    // --- Search ---------------------------------------------------------------------
    platform::Sequence searchNameIngredient(std::string itemlist, entersearchitem* search);

    // --- Shopping list hand-off --------------------------------------------------------
    // Stores one item through the local store (merging it into the row of
    // the same item and recipe) and counts it off the recipe page's pending
    // additions. Nothing goes to the server.
    platform::Sequence InsertShoppingRecord(int item, int recipeid, float value, std::string type,
                                            std::string optional, std::string _name, std::string plural,
                                            std::string category);
    // Reopens the shopping-list page from the local store.
    platform::Sequence GetServerShoppingList();

    // --- Usage reports -------------------------------------------------------------------
    // Tells the server an ingredient went onto a shopping list; a few such
    // reports are sent at a time (usageReportsAtOnce), the others wait.
    platform::Sequence UpdateIngredientAdded(int id);
    struct UsageReportQueue;
    // Tells the server the brand's store was opened; `php` is the endpoint.
    platform::Sequence UpdatePressedShop(std::string php);

    // --- User record ---------------------------------------------------------------------
    // The buttons passed in are not interactable while the request runs.
    platform::Sequence RegisterUser(std::string userid, std::string un, std::string em, std::string pc,
                                    std::string pn, int m, std::vector<platform::ui::Button*> btn);
    platform::Sequence GetUser(std::string userid, std::string em, std::vector<platform::ui::Button*> btn);
    // With `reload`, the app starts over from its first screen afterwards,
    // whatever the answer (also without one).
    platform::Sequence DeleteUser(std::string userid, bool reload);
    platform::Sequence UpdateUserVerfied(std::string userid, std::string php);

    // --- Feedback survey ---------------------------------------------------------------------
    // Fills the survey overlay with the user's saved answers; silent when
    // there are none or the request fails.
    platform::Sequence GetSurvey();
    // Saves the comment and the five ratings (recipes, shopping list, ease
    // of use, layout, price); the buttons are not interactable meanwhile.
    platform::Sequence SaveSurvey(std::string c, int r, int s, int e, int l, int p,
                                  std::vector<platform::ui::Button*> btn);

    // The request for an endpoint: the base URL and the path, and for a POST
    // the fields in the order given, after the API key where the endpoint
    // takes it. `path` overrides the endpoint's own path (the recipe list
    // requests are told theirs).
    static platform::HttpRequest makeRequest(const Endpoint& endpoint, std::vector<platform::FormField> fields = {},
                                             std::string_view path = {});

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

private:
    // What a shopping-category answer gave: the server's names (taken into
    // the main manager's lists), no names (an empty answer or list), or
    // nothing usable (a failed request, an unreadable answer, no list),
    // which also ends the handling.
    enum class CategoryAnswer { names, noNames, unusable };

    // Usage reports waiting for their turn and being sent. Shared with the
    // report sequences, which may end after this client.
    std::shared_ptr<UsageReportQueue> m_usageReports;
    // The answers read into records are applied in the order they arrived.
    AnswerOrder m_answerOrder;
    CategoryAnswer takeShoppingCategories(const platform::HttpResult& result, platform::Result<categoriesRows> rows);

    void log(const std::string& message) const;
    // Empties the list when asked, opens the recipes panel as a new history
    // entry and places the results of rowsRecipes under their headings.
    void placeSearchResults(const std::string& itemlist);
};

} // namespace brazzly
