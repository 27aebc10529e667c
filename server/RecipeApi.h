#pragma once
// The recipe API: every endpoint the app calls, mounted under a path prefix
// ("/api/getCategories.php" and so on). Catalogue answers come from the
// CatalogueStore and the SearchIndex; user, survey and usage answers from
// the UserStore. JSON answers are objects (lists sit under "recipes",
// "categories" or "thecontent"); the rest are short plain texts.

#include "server/ApiRouter.h"
#include "server/CatalogueStore.h"
#include "server/SearchIndex.h"
#include "server/UserStore.h"

#include <functional>
#include <string>

namespace server {

class RecipeApi {
public:
    // The current time as twelve digits, YYYYMMDDhhmm in UTC.
    using Clock = std::function<std::string()>;

    RecipeApi(CatalogueStore& catalogue, UserStore& users, const SearchIndex& search, std::string publicUrl,
              Clock clock = utcMinute);

    void mount(ApiRouter& router, const std::string& prefix);

    static std::string utcMinute();

private:
    HttpReply shoppingCategories(const FormFields& form);
    HttpReply itemCategories(const FormFields& form);
    HttpReply recipeCategories(const FormFields& form);
    HttpReply recipesOfCategory(const FormFields& form);
    HttpReply recipesOfCookingTime(const FormFields& form);
    HttpReply cookingTimes(const FormFields& form);
    HttpReply recipeDetails(const FormFields& form);
    HttpReply recipeName(const FormFields& form);
    HttpReply thumbnailOfRecipe(const FormFields& form);
    HttpReply searchRecipes(const FormFields& form);
    HttpReply ingredientAdded(const FormFields& form);
    HttpReply storeVisited(const FormFields& form);
    HttpReply addUser(const FormFields& form);
    HttpReply getUser(const FormFields& form);
    HttpReply deleteUser(const FormFields& form);
    HttpReply userVerified(const FormFields& form);
    HttpReply getSurvey(const FormFields& form);
    HttpReply editSurvey(const FormFields& form);
    HttpReply content(const FormFields& form);

    std::string addressOf(const std::string& path) const;
    // The list with public picture addresses, as {"recipes": [...]}.
    HttpReply recipeList(std::vector<brazzly::recipeMap> recipes) const;
    // The list id of a request: "id", or else the number in "idlist"
    // (":12:").
    static std::optional<int> listIdOf(const FormFields& form);

    CatalogueStore& m_catalogue;
    UserStore& m_users;
    const SearchIndex& m_search;
    std::string m_publicUrl;
    Clock m_clock;
};

} // namespace server
