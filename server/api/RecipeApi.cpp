#include "server/api/RecipeApi.h"

#include "api/appUser.h"
#include "api/categoriesRows.h"
#include "api/contentRows.h"
#include "api/cookingTimeRows.h"
#include "api/recipeRows.h"
#include "api/recipecategoriesRows.h"
#include "platform/json/JsonRecord.h"
#include "server/StorageFailure.h"
#include "server/api/ShardedMap.h"
#include "server/http/EntityTag.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <future>
#include <thread>
#include <unordered_set>

namespace server {

namespace {

// The answer is the app's own record, written as it reads it. Text that
// is not UTF-8 is replaced rather than refused; the catalogue and the form
// parser only let UTF-8 in, so that is a last guard.
template <class Record>
HttpReply jsonReply(const Record& answer)
{
    return HttpReply::json(platform::writeRecord(answer));
}

// A rating sent as decimal text; anything else counts as no stars.
int ratingOf(const FormFields& form, const char* name)
{
    return form.integer(name).value_or(0);
}

// A search result as the writer writes it, split where its description
// goes: the description is the only part that differs between searches.
constexpr std::string_view noDescription = "\"combolist\":\"\"";

// The description as the writer writes it (quoted, escaped).
std::string describedAs(std::string combolist)
{
    brazzly::recipeMap described;
    described.combolist = std::move(combolist);
    std::string text = platform::writeRecord(described);
    std::size_t start = text.find("\"combolist\":") + std::string_view("\"combolist\":").size();
    return text.substr(start, text.find(",\"cat_id\"", start) - start);
}

// Makes the one-field form that a client would send, so makeKept can call the request handlers
// directly.
FormFields formWith(const char* name, std::string value)
{
    return FormFields::of({{name, std::move(value)}});
}

template <class Key>
const http::SharedAnswer* findKept(const std::unordered_map<Key, http::SharedAnswer>& answers, const Key& key)
{
    auto found = answers.find(key);
    return found == answers.end() ? nullptr : &found->second;
}

const http::SharedAnswer* findKept(const ShardedMap<std::string, http::SharedAnswer>& answers, const std::string& key)
{
    return answers.find(key);
}

// The answer, held by the count on `owner` (which keeps it) rather than
// by its own count, which every I/O thread would write for each request.
template <class Owner>
http::SharedAnswer heldBy(const std::shared_ptr<Owner>& owner, const http::SharedAnswer* answer)
{
    return answer && *answer ? http::SharedAnswer(owner, answer->get()) : nullptr;
}

std::atomic<std::uint64_t> apisMade{0};

constexpr std::string_view fromCategory = ",\"cat_id\":";

} // namespace

// The answers made from one version of the catalogue, with its search.
// A change copies them and makes again only what it touched; the search
// index is shared and changed in place.
struct RecipeApi::Kept {
    std::int64_t version = 0;
    std::shared_ptr<SearchIndex> search;
    http::SharedAnswer shoppingCategories;
    http::SharedAnswer recipeCategories;
    http::SharedAnswer cookingTimes;
    // What a list request without a usable id answers.
    http::SharedAnswer noList;
    std::unordered_map<int, http::SharedAnswer> recipesOfCategory;
    std::unordered_map<int, http::SharedAnswer> recipesOfCookingTime;
    ShardedMap<std::string, http::SharedAnswer> recipeDetails;
    std::unordered_map<std::string, http::SharedAnswer> content;
    // What a changed recipe's old answers are found by.
    ShardedMap<int, std::string> nameOfRecipe;
    ShardedMap<int, std::vector<int>> cookingTimesOfRecipe;
    // Each listed recipe's entry as the writer writes it, up to its
    // cat_id: the part that is the same in every list it is in.
    ShardedMap<int, std::string> listEntryOf;
};

RecipeApi::RecipeApi(CatalogueStore& catalogue, UserStore& users, std::string publicUrl, Clock clock,
                     SearchIndex::Limits searchLimits, std::size_t builders, int retryAfterSeconds)
    : m_catalogue(catalogue), m_users(users), m_publicUrl(std::move(publicUrl)), m_clock(std::move(clock)),
      m_searchLimits(searchLimits), m_builders(std::max<std::size_t>(builders, 1)),
      m_retryAfterSeconds(retryAfterSeconds), m_serial(++apisMade)
{
}

// The acquire pairs with the release in refreshCatalogue, so a reader that sees a new set sees it
// finished. The returned pointer also keeps that set alive if another replaces it while the caller
// is still reading.
std::shared_ptr<const RecipeApi::Kept> RecipeApi::kept() const
{
    return m_kept.load(std::memory_order_acquire);
}

std::shared_ptr<const RecipeApi::Kept> RecipeApi::keptOnThisThread() const
{
    // Loading m_kept for every request made every I/O thread write the
    // same words (the atomic's lock, the reference counts). Each thread
    // holds the current answers under a count of its own instead, and only
    // reads the generation, which changes with them.
    struct Held {
        std::uint64_t api = 0;
        std::uint64_t generation = 0;
        std::shared_ptr<const Kept> kept;
    };
    thread_local Held held;
    const std::uint64_t generation = m_keptGeneration.load(std::memory_order_acquire);
    if (held.api != m_serial || held.generation != generation) {
        held.kept.reset();
        if (auto current = kept()) {
            auto owner = std::make_shared<std::shared_ptr<const Kept>>(std::move(current));
            held.kept = std::shared_ptr<const Kept>(owner, owner->get());
        }
        held.api = m_serial;
        held.generation = generation;
    }
    return held.kept;
}

// Answers -1 while no set has been kept yet.
std::int64_t RecipeApi::catalogueVersion() const
{
    auto current = kept();
    return current ? current->version : -1;
}

platform::Result<bool> RecipeApi::refreshCatalogue()
{
    std::lock_guard lock(m_refreshing);
    auto current = kept();
    auto changes = m_catalogue.changesSince(current ? current->version : -1);
    if (!changes)
        return changes.error();
    if (current && current->version == changes->version)
        return false;
    auto made = !current || changes->everything ? makeKept(changes->version) : amendKept(*current, *changes);
    if (!made)
        return made.error();
    m_kept.store(std::move(*made), std::memory_order_release);
    m_keptGeneration.fetch_add(1, std::memory_order_release);
    // The log up to here is spent; a failure to drop it only costs room.
    (void)m_catalogue.forgetChangesUpTo(changes->version);
    return true;
}

http::SharedAnswer RecipeApi::keep(HttpReply reply, std::optional<platform::Error>& failed)
{
    if (reply.status != 200) {
        failed = platform::makeError("the catalogue answer could not be made: " + reply.body);
        return nullptr;
    }
    reply.entityTag = http::EntityTag::of(reply.body);
    return std::make_shared<const HttpReply>(std::move(reply));
}

platform::Status RecipeApi::keepListEntries(Kept& made, const std::vector<brazzly::recipeMap>& rows)
{
    std::vector<int> missing;
    std::unordered_set<int> seen;
    for (const auto& row : rows) {
        if (!made.listEntryOf.find(row.id) && seen.insert(row.id).second)
            missing.push_back(row.id);
    }
    if (missing.empty())
        return {};
    auto entries = m_catalogue.listEntries(missing);
    if (!entries)
        return entries.error();
    for (auto& entry : *entries) {
        entry.image = addressOf(entry.image);
        entry.thumbnail = addressOf(entry.thumbnail);
        std::string text = platform::writeRecord(entry);
        made.listEntryOf[entry.id] = text.substr(0, text.rfind(fromCategory));
    }
    return {};
}

HttpReply RecipeApi::keptList(const Kept& made, const std::vector<brazzly::recipeMap>& rows) const
{
    // Written by hand from the entries' kept beginnings; the numbers at
    // the end are written as the record writer writes them.
    std::string body = "{\"recipes\":[";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const brazzly::recipeMap& row = rows[k];
        const std::string* entry = made.listEntryOf.find(row.id);
        if (!entry)
            continue; // the recipe went between the two reads; the next check sees it
        if (body.back() != '[')
            body += ',';
        body += *entry;
        body += fromCategory;
        body += std::to_string(row.cat_id);
        body += ",\"recorder\":";
        body += std::to_string(row.recorder);
        body += ",\"hidden\":";
        body += std::to_string(row.hidden);
        body += '}';
    }
    body += "]}";
    return HttpReply::json(std::move(body));
}

platform::Status RecipeApi::keepCategoryLists(Kept& made, const CatalogueStore::Only& categories,
                                              std::optional<platform::Error>& failed)
{
    auto rows = m_catalogue.categoryLists(categories);
    if (!rows)
        return rows.error();
    if (auto status = keepListEntries(made, *rows); !status)
        return status;
    std::unordered_map<int, std::vector<brazzly::recipeMap>> lists;
    for (auto& row : *rows)
        lists[row.cat_id].push_back(std::move(row));
    // Only the categories there are get a kept list, empty or not; a list
    // of an unknown category is answered from SQLite.
    for (auto& [id, answer] : made.recipesOfCategory) {
        if (!categories || std::find(categories->begin(), categories->end(), id) != categories->end())
            answer = keep(keptList(made, lists[id]), failed);
    }
    return {};
}

platform::Status RecipeApi::keepCookingTimeLists(Kept& made, const CatalogueStore::Only& times,
                                                 const std::vector<int>& recipesToNote,
                                                 std::optional<platform::Error>& failed)
{
    auto rows = m_catalogue.cookingTimeLists(times);
    if (!rows)
        return rows.error();
    if (auto status = keepListEntries(made, *rows); !status)
        return status;
    std::unordered_map<int, std::vector<brazzly::recipeMap>> lists;
    const bool noteAll = !times;
    std::unordered_set<int> noted(recipesToNote.begin(), recipesToNote.end());
    for (auto& row : *rows) {
        if (noteAll || noted.contains(row.id))
            made.cookingTimesOfRecipe[row.id].push_back(row.cat_id);
        lists[row.cat_id].push_back(std::move(row));
    }
    for (auto& [id, answer] : made.recipesOfCookingTime) {
        if (!times || std::find(times->begin(), times->end(), id) != times->end())
            answer = keep(keptList(made, lists[id]), failed);
    }
    return {};
}

void RecipeApi::keepDetails(Kept& made, std::vector<brazzly::recipeDetailsRows> details,
                            std::optional<platform::Error>& failed)
{
    // Writing the answers is most of a whole rebuild's time, and each one
    // stands alone, so they are written in slices side by side.
    const std::size_t slices = std::min(m_builders, details.size() / 256 + 1);
    std::vector<std::vector<http::SharedAnswer>> answers(slices);
    std::vector<std::optional<platform::Error>> failures(slices);
    auto write = [&](std::size_t slice) {
        for (std::size_t at = slice; at < details.size(); at += slices)
            answers[slice].push_back(keep(detailsReply(details[at]), failures[slice]));
    };
    std::vector<std::jthread> writers;
    for (std::size_t slice = 1; slice < slices; ++slice)
        writers.emplace_back(write, slice);
    write(0);
    writers.clear();
    for (std::size_t slice = 0; slice < slices; ++slice) {
        if (failures[slice])
            failed = failures[slice];
        for (std::size_t k = 0; k < answers[slice].size(); ++k) {
            brazzly::recipeDetailsRows& recipe = details[slice + k * slices];
            made.nameOfRecipe[recipe.id] = recipe.name;
            made.recipeDetails[std::move(recipe.name)] = std::move(answers[slice][k]);
        }
    }
}

platform::Result<std::shared_ptr<const RecipeApi::Kept>> RecipeApi::makeKept(std::int64_t version)
{
    auto made = std::make_shared<Kept>();
    made->version = version;
    // The search index is read and built beside the answers.
    auto search = std::async(std::launch::async, [this]() -> platform::Result<std::shared_ptr<SearchIndex>> {
        auto searchables = m_catalogue.searchables(std::nullopt);
        if (!searchables)
            return searchables.error();
        return std::make_shared<SearchIndex>(searchRecipesFrom(std::move(*searchables)), m_searchLimits);
    });
    std::optional<platform::Error> failed;
    const FormFields none;
    made->shoppingCategories = keep(shoppingCategories(none), failed);
    made->recipeCategories = keep(recipeCategories(none), failed);
    made->cookingTimes = keep(cookingTimes(none), failed);
    made->noList = keep(recipeList({}), failed);

    auto categories = m_catalogue.recipeCategories();
    if (!categories)
        return categories.error();
    for (const auto& category : *categories)
        made->recipesOfCategory[category.id];
    if (auto status = keepCategoryLists(*made, std::nullopt, failed); !status)
        return status.error();
    auto times = m_catalogue.cookingTimes();
    if (!times)
        return times.error();
    for (const auto& time : *times)
        made->recipesOfCookingTime[time.id];
    if (auto status = keepCookingTimeLists(*made, std::nullopt, {}, failed); !status)
        return status.error();
    auto details = m_catalogue.recipeDetails(std::nullopt);
    if (!details)
        return details.error();
    keepDetails(*made, std::move(*details), failed);
    auto pages = m_catalogue.contentPages();
    if (!pages)
        return pages.error();
    for (const std::string& page : *pages)
        made->content[page] = keep(content(formWith("page", page)), failed);
    auto index = search.get();
    if (!index)
        return index.error();
    if (failed)
        return *failed;
    made->search = std::move(*index);
    return std::shared_ptr<const Kept>(std::move(made));
}

platform::Result<std::shared_ptr<const RecipeApi::Kept>> RecipeApi::amendKept(const Kept& current,
                                                                            const CatalogueStore::Changes& changes)
{
    auto made = std::make_shared<Kept>(current);
    made->version = changes.version;
    std::optional<platform::Error> failed;
    const std::vector<int>& recipes = changes.recipes;
    for (int id : recipes)
        made->listEntryOf.erase(id);

    // A recipe's categories now, and those a changed membership row named
    // (the row may be gone).
    auto categories = m_catalogue.categoriesOf(recipes);
    if (!categories)
        return categories.error();
    std::unordered_set<int> touchedCategories(categories->begin(), categories->end());
    touchedCategories.insert(changes.categories.begin(), changes.categories.end());
    if (auto status = keepCategoryLists(
            *made, std::vector<int>(touchedCategories.begin(), touchedCategories.end()), failed);
        !status)
        return status.error();

    // Cooking times the recipes were in, and those they are in now.
    auto times = m_catalogue.cookingTimesOf(recipes);
    if (!times)
        return times.error();
    std::unordered_set<int> touchedTimes(times->begin(), times->end());
    for (int id : recipes) {
        if (const std::vector<int>* was = made->cookingTimesOfRecipe.find(id)) {
            touchedTimes.insert(was->begin(), was->end());
            made->cookingTimesOfRecipe.erase(id);
        }
    }
    if (auto status = keepCookingTimeLists(*made, std::vector<int>(touchedTimes.begin(), touchedTimes.end()),
                                           recipes, failed);
        !status)
        return status.error();

    // A renamed or deleted recipe's details go under its old name.
    for (int id : recipes) {
        if (const std::string* was = made->nameOfRecipe.find(id)) {
            made->recipeDetails.erase(*was);
            made->nameOfRecipe.erase(id);
        }
    }
    auto details = m_catalogue.recipeDetails(recipes);
    if (!details)
        return details.error();
    keepDetails(*made, std::move(*details), failed);

    auto searchables = m_catalogue.searchables(recipes);
    if (!searchables)
        return searchables.error();
    if (failed)
        return *failed;
    made->search->replace(recipes, searchRecipesFrom(std::move(*searchables)));
    return std::shared_ptr<const Kept>(std::move(made));
}

http::SharedAnswer RecipeApi::keptShoppingCategories(const FormFields&) const
{
    auto current = keptOnThisThread();
    return current ? heldBy(current, &current->shoppingCategories) : nullptr;
}

http::SharedAnswer RecipeApi::keptRecipeCategories(const FormFields&) const
{
    auto current = keptOnThisThread();
    return current ? heldBy(current, &current->recipeCategories) : nullptr;
}

http::SharedAnswer RecipeApi::keptCookingTimes(const FormFields&) const
{
    auto current = keptOnThisThread();
    return current ? heldBy(current, &current->cookingTimes) : nullptr;
}

http::SharedAnswer RecipeApi::keptRecipesOfCategory(const FormFields& form) const
{
    auto current = keptOnThisThread();
    if (!current)
        return nullptr;
    auto id = listIdOf(form);
    return heldBy(current, id ? findKept(current->recipesOfCategory, *id) : &current->noList);
}

http::SharedAnswer RecipeApi::keptRecipesOfCookingTime(const FormFields& form) const
{
    auto current = keptOnThisThread();
    if (!current)
        return nullptr;
    auto id = listIdOf(form);
    return heldBy(current, id ? findKept(current->recipesOfCookingTime, *id) : &current->noList);
}

http::SharedAnswer RecipeApi::keptRecipeDetails(const FormFields& form) const
{
    auto current = keptOnThisThread();
    return current ? heldBy(current, findKept(current->recipeDetails, form.text("name"))) : nullptr;
}

http::SharedAnswer RecipeApi::keptContent(const FormFields& form) const
{
    auto current = keptOnThisThread();
    return current ? heldBy(current, findKept(current->content, form.text("page"))) : nullptr;
}

// Four digits of year and two each for month, day, hour and minute make 12 characters, which fit
// in the 16 with the closing null. Such texts sort in order of time.
std::string RecipeApi::utcMinute()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // Writes into the caller's own struct; plain gmtime shares one buffer between threads.
    gmtime_r(&now, &parts);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d%H%M", &parts);
    return text;
}

// The registered functions hold this object's address, so it must stay in place for as long as the
// router can serve requests.
void RecipeApi::mount(ApiRouter& router, const std::string& prefix)
{
    using KeptLookup = http::SharedAnswer (RecipeApi::*)(const FormFields&) const;
    // Pairs a handler with its optional lookup. A handler given a lookup may depend only on the
    // catalogue and the form field that the lookup uses as its key, because its reply is then
    // served to every client.
    struct Endpoint {
        const char* path;
        HttpMethod method;
        KeyCheck key;
        HttpReply (RecipeApi::*handler)(const FormFields&);
        KeptLookup lookup;
    };
    using M = HttpMethod;
    using K = KeyCheck;
    static constexpr Endpoint endpoints[] = {
        {"/getCategories.php", M::get, K::none, &RecipeApi::shoppingCategories, &RecipeApi::keptShoppingCategories},
        {"/getItemsCategories.php", M::post, K::none, &RecipeApi::itemCategories, nullptr},
        {"/getRecipeCategories.php", M::get, K::none, &RecipeApi::recipeCategories, &RecipeApi::keptRecipeCategories},
        {"/getRecipesCatListOrder.php", M::post, K::none, &RecipeApi::recipesOfCategory,
         &RecipeApi::keptRecipesOfCategory},
        {"/getRecipesByTime.php", M::post, K::none, &RecipeApi::recipesOfCookingTime,
         &RecipeApi::keptRecipesOfCookingTime},
        {"/getCookingTimes.php", M::post, K::none, &RecipeApi::cookingTimes, &RecipeApi::keptCookingTimes},
        {"/getRecipeDetails.php", M::post, K::none, &RecipeApi::recipeDetails, &RecipeApi::keptRecipeDetails},
        {"/getRecipeName.php", M::post, K::none, &RecipeApi::recipeName, nullptr},
        {"/getImageThumbFromName.php", M::post, K::none, &RecipeApi::thumbnailOfRecipe, nullptr},
        {"/searchNameIngredient.php", M::post, K::none, &RecipeApi::searchRecipes, nullptr},
        {"/updateIngredientAdded.php", M::post, K::none, &RecipeApi::ingredientAdded, nullptr},
        {"/updateShop.php", M::post, K::required, &RecipeApi::storeVisited, nullptr},
        {"/addUser.php", M::post, K::required, &RecipeApi::addUser, nullptr},
        {"/getUser.php", M::post, K::required, &RecipeApi::getUser, nullptr},
        {"/deleteUser.php", M::post, K::required, &RecipeApi::deleteUser, nullptr},
        {"/updateUserVerified.php", M::post, K::required, &RecipeApi::userVerified, nullptr},
        {"/getSurvey.php", M::post, K::required, &RecipeApi::getSurvey, nullptr},
        {"/editSurvey.php", M::post, K::required, &RecipeApi::editSurvey, nullptr},
        {"/getContent.php", M::post, K::none, &RecipeApi::content, &RecipeApi::keptContent},
    };
    // Everything runs on the worker pool but the kept answers: the search
    // is in memory too, yet a long text costs real time.
    for (const Endpoint& endpoint : endpoints) {
        // Copied so that the stored function holds the member pointer itself and not a reference
        // to the loop's row.
        auto handler = endpoint.handler;
        // Stays empty for a row without a lookup, which the router reads as having no cache to
        // try.
        ApiRouter::CacheLookup cached;
        if (auto lookup = endpoint.lookup)
            cached = [this, lookup](const FormFields& form) { return (this->*lookup)(form); };
        // RunsOn::storage applies to rows with a lookup as well: a hit is answered on the I/O
        // thread and only a miss reaches the pool. The paths begin with a slash, so the prefix
        // should not end with one.
        router.add(endpoint.method, prefix + endpoint.path, endpoint.key, RunsOn::storage,
                   [this, handler](const FormFields& form) { return (this->*handler)(form); }, std::move(cached));
    }
}

// Joins the two texts as they are. No slash is added, so one of them has to bring it, and an empty
// path gives the public URL alone.
std::string RecipeApi::addressOf(const std::string& path) const
{
    return m_publicUrl + path;
}

// Takes "id" first and falls back to "idlist", a number between colons: ":12:" has 4 characters,
// so the 2 after the first colon, "12", are read.
std::optional<int> RecipeApi::listIdOf(const FormFields& form)
{
    if (auto id = form.integer("id"))
        return id;
    std::string list = form.text("idlist");
    // The length check rules out "::", which holds no number, and a single ":", which would be
    // both front and back and make size - 2 wrap around.
    if (list.size() >= 3 && list.front() == ':' && list.back() == ':')
        return FormFields::toInteger(std::string_view(list).substr(1, list.size() - 2));
    return std::nullopt;
}

std::vector<SearchIndex::Recipe> RecipeApi::searchRecipesFrom(std::vector<CatalogueStore::Searchable> searchables) const
{
    std::vector<SearchIndex::Recipe> recipes;
    recipes.reserve(searchables.size());
    for (auto& entry : searchables) {
        // Results keep recorder and hidden at 0: they come in match order
        // and only published recipes are found.
        brazzly::recipeMap result;
        result.id = entry.id;
        result.name = entry.name;
        result.image = addressOf(entry.image);
        result.thumbnail = addressOf(entry.thumbnail);
        result.cat_id = entry.cat_id;
        std::string shown = platform::writeRecord(result);
        std::size_t gap = shown.rfind(noDescription);
        std::string before = shown.substr(0, gap + noDescription.size() - 2);
        std::string after = shown.substr(gap + noDescription.size());
        recipes.push_back({entry.id, std::move(entry.name), std::move(entry.image), std::move(entry.thumbnail),
                           entry.cat_id, std::move(entry.ingredientNames), std::move(before), std::move(after)});
    }
    return recipes;
}

// Turns stored image paths into full addresses on its own copy of the list. An empty list is a
// normal answer and still gives a record.
HttpReply RecipeApi::recipeList(std::vector<brazzly::recipeMap> recipes) const
{
    for (auto& recipe : recipes) {
        recipe.image = addressOf(recipe.image);
        recipe.thumbnail = addressOf(recipe.thumbnail);
    }
    return jsonReply(brazzly::recipeRows{std::move(recipes)});
}

HttpReply RecipeApi::shoppingCategories(const FormFields&)
{
    auto categories = m_catalogue.shoppingCategories();
    if (!categories)
        return storageFailure(categories.error(), m_retryAfterSeconds);
    return jsonReply(brazzly::categoriesRows{std::move(*categories)});
}

HttpReply RecipeApi::itemCategories(const FormFields& form)
{
    auto categories = m_catalogue.itemCategories(form.all("items[]"));
    if (!categories)
        return storageFailure(categories.error(), m_retryAfterSeconds);
    // Each id is followed by one space, so the reader's last piece is empty.
    std::string answer;
    for (int category : *categories)
        answer += std::to_string(category) + " ";
    return HttpReply::text(std::move(answer));
}

HttpReply RecipeApi::recipeCategories(const FormFields&)
{
    auto categories = m_catalogue.recipeCategories();
    if (!categories)
        return storageFailure(categories.error(), m_retryAfterSeconds);
    for (auto& category : *categories)
        category.image = addressOf(category.image);
    return jsonReply(brazzly::recipecategoriesRows{std::move(*categories)});
}

HttpReply RecipeApi::recipesOfCategory(const FormFields& form)
{
    auto id = listIdOf(form);
    if (!id)
        return recipeList({});
    auto recipes = m_catalogue.recipesOfCategory(*id);
    if (!recipes)
        return storageFailure(recipes.error(), m_retryAfterSeconds);
    return recipeList(std::move(*recipes));
}

HttpReply RecipeApi::recipesOfCookingTime(const FormFields& form)
{
    auto id = listIdOf(form);
    if (!id)
        return recipeList({});
    auto recipes = m_catalogue.recipesOfCookingTime(*id);
    if (!recipes)
        return storageFailure(recipes.error(), m_retryAfterSeconds);
    return recipeList(std::move(*recipes));
}

HttpReply RecipeApi::cookingTimes(const FormFields&)
{
    auto times = m_catalogue.cookingTimes();
    if (!times)
        return storageFailure(times.error(), m_retryAfterSeconds);
    return jsonReply(brazzly::cookingTimeRows{std::move(*times)});
}

HttpReply RecipeApi::recipeDetails(const FormFields& form)
{
    auto found = m_catalogue.recipeNamed(form.text("name"));
    if (!found)
        return storageFailure(found.error(), m_retryAfterSeconds);
    // A name we do not know answers an object without "items"; that is
    // how the app tells "not found" from a recipe.
    if (!*found)
        return HttpReply::json("{}");
    return detailsReply(std::move(**found));
}

HttpReply RecipeApi::detailsReply(brazzly::recipeDetailsRows recipe) const
{
    recipe.image = addressOf(recipe.image);
    recipe.thumbnail = addressOf(recipe.thumbnail);
    return jsonReply(recipe);
}

HttpReply RecipeApi::recipeName(const FormFields& form)
{
    std::string id = form.text("id");
    // A link may carry the recipe's name instead of its number; that name
    // is handed back as it came, and the app's details request decides
    // whether it exists.
    auto number = FormFields::toInteger(id);
    if (!number)
        return HttpReply::text(id);
    auto name = m_catalogue.recipeName(*number);
    if (!name)
        return storageFailure(name.error(), m_retryAfterSeconds);
    return HttpReply::text(name->value_or(""));
}

HttpReply RecipeApi::thumbnailOfRecipe(const FormFields& form)
{
    auto found = m_catalogue.thumbnailOf(form.text("recipe"));
    if (!found)
        return storageFailure(found.error(), m_retryAfterSeconds);
    if (!*found)
        return HttpReply::text("");
    // The folder is the recipe id, the same folder the app's list cells
    // keep that recipe's thumbnail in.
    return HttpReply::text(std::to_string((*found)->id) + "~" + addressOf((*found)->thumbnail));
}

HttpReply RecipeApi::searchRecipes(const FormFields& form)
{
    auto current = kept();
    if (!current)
        return jsonReply(brazzly::recipeRows{std::vector<brazzly::recipeMap>()});
    // Each result is written from its pieces made with the index, so a
    // large answer costs a copy of its bytes, not a record and a writer's
    // pass per recipe.
    std::string body = "{\"recipes\":[";
    std::string previous;
    std::string description;
    bool first = true;
    for (const auto& result : current->search->search(form.text("ingredients"))) {
        if (first || result.combolist != previous) {
            previous = result.combolist;
            description = describedAs(result.combolist);
        }
        if (!first)
            body += ',';
        first = false;
        body += result.recipe->shownBefore;
        body += description;
        body += result.recipe->shownAfter;
    }
    body += "]}";
    return HttpReply::json(std::move(body));
}

HttpReply RecipeApi::ingredientAdded(const FormFields& form)
{
    auto item = form.integer("id");
    if (!item)
        return HttpReply::text("no item");
    auto counted = m_users.countIngredientAdded(*item);
    if (!counted)
        return storageFailure(counted.error(), m_retryAfterSeconds);
    return HttpReply::text(*counted ? "success" : "unknown item");
}

HttpReply RecipeApi::storeVisited(const FormFields&)
{
    if (auto status = m_users.countStoreVisit(m_clock()); !status)
        return storageFailure(status.error(), m_retryAfterSeconds);
    return HttpReply::text("success");
}

HttpReply RecipeApi::addUser(const FormFields& form)
{
    UserStore::User user;
    user.userid = form.text("userid");
    if (user.userid.empty())
        return HttpReply::text("failed: no userid");
    user.username = form.text("username");
    user.email = form.text("email");
    user.postcode = form.text("postcode");
    user.phonenumber = form.text("phonenumber");
    user.measuring = form.integer("measuring").value_or(0);
    if (auto status = m_users.saveUser(user); !status)
        return storageFailure(status.error(), m_retryAfterSeconds);
    return HttpReply::text("success");
}

HttpReply RecipeApi::getUser(const FormFields& form)
{
    auto found = m_users.findUser(form.text("userid"));
    if (!found)
        return storageFailure(found.error(), m_retryAfterSeconds);
    // An unknown user gets the record with its defaults: nothing known,
    // not verified.
    UserStore::User user = found->value_or(UserStore::User{});
    return jsonReply(brazzly::appUser{.username = user.username,
                                      .postcode = user.postcode,
                                      .phonenumber = user.phonenumber,
                                      .measuring = user.measuring,
                                      .verified = user.verified,
                                      .verifieddate = user.verifieddate});
}

HttpReply RecipeApi::deleteUser(const FormFields& form)
{
    auto deleted = m_users.deleteUser(form.text("userid"));
    if (!deleted)
        return storageFailure(deleted.error(), m_retryAfterSeconds);
    return HttpReply::text(*deleted ? "success" : "no such user");
}

HttpReply RecipeApi::userVerified(const FormFields& form)
{
    std::string userid = form.text("userid");
    if (userid.empty())
        return HttpReply::text("");
    auto date = m_users.markVerified(userid, m_clock());
    if (!date)
        return storageFailure(date.error(), m_retryAfterSeconds);
    // An unknown user answers nothing, which the app leaves alone.
    return HttpReply::text(date->value_or(""));
}

HttpReply RecipeApi::getSurvey(const FormFields& form)
{
    std::string userid = form.text("userid");
    auto found = m_users.findSurvey(userid);
    if (!found)
        return storageFailure(found.error(), m_retryAfterSeconds);
    if (*found)
        return jsonReply(**found);
    // No saved survey answers the user's id with no comment and no stars.
    brazzly::surveyMap none;
    none.userid = userid;
    return jsonReply(none);
}

HttpReply RecipeApi::editSurvey(const FormFields& form)
{
    brazzly::surveyMap survey;
    survey.userid = form.text("userid");
    if (survey.userid.empty())
        return HttpReply::text("failed: no userid");
    survey.comment = form.text("comment");
    survey.recipes = ratingOf(form, "recipes");
    survey.shoppinglist = ratingOf(form, "shoppinglist");
    survey.easeofuse = ratingOf(form, "easeofuse");
    survey.layout = ratingOf(form, "layout");
    survey.price = ratingOf(form, "price");
    if (auto status = m_users.saveSurvey(survey); !status)
        return storageFailure(status.error(), m_retryAfterSeconds);
    return HttpReply::text("success");
}

HttpReply RecipeApi::content(const FormFields& form)
{
    auto rows = m_catalogue.contentOf(form.text("page"));
    if (!rows)
        return storageFailure(rows.error(), m_retryAfterSeconds);
    return jsonReply(brazzly::contentRows{std::move(*rows)});
}

} // namespace server
