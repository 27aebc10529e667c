#pragma once
// The recipe API: every endpoint the app calls, mounted under a path prefix
// ("/api/getCategories.php" and so on). Catalogue answers come from the
// CatalogueStore and the SearchIndex; user, survey and usage answers from
// the UserStore. JSON answers are objects (lists sit under "recipes",
// "categories" or "thecontent"); the rest are short plain texts.

#include "server/api/ApiRouter.h"
#include "server/CatalogueStore.h"
#include "server/SearchIndex.h"
#include "server/api/UserStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace server {

class RecipeApi {
public:
    // The current time as twelve digits, YYYYMMDDhhmm in UTC.
    using Clock = std::function<std::string()>;

    // `builders` threads write the kept answers when every one is made. A
    // store that is away answers 503 asking to come back in
    // `retryAfterSeconds`.
    RecipeApi(CatalogueStore& catalogue, UserStore& users, std::string publicUrl, Clock clock = utcMinute,
              SearchIndex::Limits searchLimits = {}, std::size_t builders = 1, int retryAfterSeconds = 2);

    void mount(ApiRouter& router, const std::string& prefix);

    // Makes the kept answers and the search index from the catalogue as it
    // is now, when its version differs from the one they were made from
    // (always on the first call); true when it made them. Only the answers
    // the changed rows touch are made again when the change log names
    // them; everything otherwise. Answers in flight keep the old ones.
    platform::Result<bool> refreshCatalogue();
    // The catalogue version the kept answers were made from.
    std::int64_t catalogueVersion() const;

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

    struct Kept;
    std::shared_ptr<const Kept> kept() const;
    // The same, for the lookups of the I/O threads.
    std::shared_ptr<const Kept> keptOnThisThread() const;
    platform::Result<std::shared_ptr<const Kept>> makeKept(std::int64_t version);
    platform::Result<std::shared_ptr<const Kept>> amendKept(const Kept& current, const CatalogueStore::Changes& changes);
    // The kept answer of a handler's reply; a reply that is not 200 would
    // be a storage failure, which is kept in `failed` and not as an answer.
    static http::SharedAnswer keep(HttpReply reply, std::optional<platform::Error>& failed);
    platform::Status keepCategoryLists(Kept& made, const CatalogueStore::Only& categories,
                                       std::optional<platform::Error>& failed);
    platform::Status keepCookingTimeLists(Kept& made, const CatalogueStore::Only& times,
                                          const std::vector<int>& recipesToNote, std::optional<platform::Error>& failed);
    void keepDetails(Kept& made, std::vector<brazzly::recipeDetailsRows> details,
                     std::optional<platform::Error>& failed);
    http::SharedAnswer keptShoppingCategories(const FormFields& form) const;
    http::SharedAnswer keptRecipeCategories(const FormFields& form) const;
    http::SharedAnswer keptRecipesOfCategory(const FormFields& form) const;
    http::SharedAnswer keptRecipesOfCookingTime(const FormFields& form) const;
    http::SharedAnswer keptCookingTimes(const FormFields& form) const;
    http::SharedAnswer keptRecipeDetails(const FormFields& form) const;
    http::SharedAnswer keptContent(const FormFields& form) const;

    std::string addressOf(const std::string& path) const;
    // The list with public picture addresses, as {"recipes": [...]}.
    HttpReply recipeList(std::vector<brazzly::recipeMap> recipes) const;
    HttpReply detailsReply(brazzly::recipeDetailsRows recipe) const;
    // Writes the entries of recipes listed in rows that have none yet.
    platform::Status keepListEntries(Kept& made, const std::vector<brazzly::recipeMap>& rows);
    // A kept list's answer, the same bytes recipeList() writes.
    HttpReply keptList(const Kept& made, const std::vector<brazzly::recipeMap>& rows) const;
    std::vector<SearchIndex::Recipe> searchRecipesFrom(std::vector<CatalogueStore::Searchable> searchables) const;
    // The list id of a request: "id", or else the number in "idlist"
    // (":12:").
    static std::optional<int> listIdOf(const FormFields& form);

    CatalogueStore& m_catalogue;
    UserStore& m_users;
    std::string m_publicUrl;
    Clock m_clock;
    SearchIndex::Limits m_searchLimits;
    std::size_t m_builders;
    int m_retryAfterSeconds;
    std::mutex m_refreshing;
    std::atomic<std::shared_ptr<const Kept>> m_kept;
    // Which RecipeApi and which m_kept a thread's held copy is.
    const std::uint64_t m_serial;
    std::atomic<std::uint64_t> m_keptGeneration{0};
};

} // namespace server
