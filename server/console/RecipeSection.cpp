/*
 * Answers the console's requests on recipes, their order within a category and new ingredients.
 * mount registers the handlers with the ConsoleService, wrapped in a lock that readers share and
 * savers hold alone. An update, delete or reorder reads the state before, claims the version the
 * page had read, writes through m_edits and ends in changed, which logs the edit and runs the
 * change callback; if the write fails, the version is given back. create writes first, because its
 * claim needs the new id. New ingredients claim no version, and preview stores nothing.
 */
#include "server/console/RecipeSection.h"

#include "platform/text/UnicodeCase.h"
#include "server/FormFields.h"
#include "server/console/RecipeJson.h"
#include "server/console/RecordIdJson.h"

#include <set>

namespace server::console {

namespace {

// These names key the versions and the audit entries as well as the mounted kinds, so renaming one
// would part existing records from their version and log.
constexpr const char* recipeKind = "recipes";
constexpr const char* orderKind = "recipe-order";

// Ids run from 1 to 2,000,000,000, which fits a 32-bit int, so the cast loses nothing. Any other
// text gives nullopt, which the handlers answer with a 404.
std::optional<int> idOf(const std::string& text)
{
    auto number = FormFields::toInteger(text);
    if (!number || *number <= 0 || *number > 2'000'000'000)
        return std::nullopt;
    return static_cast<int>(*number);
}

// nullopt stands for a version that is missing, negative or no integer, and the handlers then
// refuse to save. 0 is a valid version.
std::optional<std::int64_t> versionIn(const nlohmann::json& body)
{
    if (!body.contains("version") || !body["version"].is_number_integer() || body["version"].get<std::int64_t>() < 0)
        return std::nullopt;
    return body["version"].get<std::int64_t>();
}

// "version=3" in a DELETE's query.
std::optional<std::int64_t> versionInQuery(const std::string& query)
{
    auto fields = FormFields::parse(query);
    if (!fields)
        return std::nullopt;
    auto number = FormFields::toInteger(fields->text("version"));
    if (!number || *number < 0)
        return std::nullopt;
    return *number;
}

// A query that cannot be parsed gives an empty search, which list takes as no filter.
std::string searchOf(const std::string& query)
{
    auto fields = FormFields::parse(query);
    return fields ? platform::UnicodeCase::lower(fields->text("q")) : std::string();
}

} // namespace

RecipeSection::RecipeSection(ConsoleService& console, CatalogueEdits& edits, CatalogueChanged changed)
    : m_console(console), m_edits(edits), m_changed(std::move(changed))
{
}

void RecipeSection::mount()
{
    // The handlers take no lock themselves, so they have to be reached through this wrapper. A
    // save holds the lock from its first read to its answer: two creates of the same name through
    // this section cannot both pass the name check before either is written. The wrappers keep
    // `this`, so the section must outlive their use by the console.
    auto bind = [this](http::HttpAnswer (RecipeSection::*handler)(const ConsoleCall&)) {
        return [this, handler](const ConsoleCall& call) {
            // Any method but GET and HEAD takes the lock alone, whatever the handler does.
            if (call.request.method == "GET" || call.request.method == "HEAD") {
                std::shared_lock reading(m_saving);
                return (this->*handler)(call);
            }
            std::unique_lock saving(m_saving);
            return (this->*handler)(call);
        };
    };
    ConsoleKind recipes;
    recipes.list = bind(&RecipeSection::list);
    recipes.get = bind(&RecipeSection::get);
    recipes.create = bind(&RecipeSection::create);
    recipes.update = bind(&RecipeSection::update);
    recipes.remove = bind(&RecipeSection::remove);
    m_console.add(recipeKind, std::move(recipes));
    ConsoleKind order;
    order.get = bind(&RecipeSection::order);
    order.update = bind(&RecipeSection::reorder);
    m_console.add(orderKind, std::move(order));
    ConsoleKind choices;
    choices.list = bind(&RecipeSection::choices);
    m_console.add("recipe-choices", std::move(choices));
    ConsoleKind ingredients;
    ingredients.create = bind(&RecipeSection::createIngredient);
    m_console.add("recipe-ingredients", std::move(ingredients));
    ConsoleKind preview;
    preview.create = bind(&RecipeSection::preview);
    m_console.add("ingredient-preview", std::move(preview));
}

http::HttpAnswer RecipeSection::list(const ConsoleCall& call)
{
    auto recipes = m_edits.recipes();
    if (!recipes)
        return ConsoleAnswers::storeFailure(recipes.error());
    const std::string search = searchOf(call.request.query);
    nlohmann::json list = nlohmann::json::array();
    for (const RecipeSummary& recipe : *recipes) {
        // Both sides are in lower case, and a match anywhere in the name counts: "SOUP" becomes
        // "soup" and finds "Tomato Soup".
        if (!search.empty() && platform::UnicodeCase::lower(recipe.name).find(search) == std::string::npos)
            continue;
        list.push_back({{"id", recipe.id},
                        {"name", recipe.name},
                        {"thumbnail", recipe.thumbnail},
                        {"hidden", recipe.hidden},
                        {"categories", recipe.categories},
                        {"hiddenIn", recipe.hiddenIn}});
    }
    return ConsoleAnswers::json(list);
}

// The ingredients keyed by id, read afresh on each call, for the preview and for checking the
// items of lines.
platform::Result<IngredientPreview::Items> RecipeSection::items()
{
    auto ingredients = m_edits.ingredients();
    if (!ingredients)
        return ingredients.error();
    IngredientPreview::Items items;
    for (IngredientRecord& ingredient : *ingredients)
        items.emplace(ingredient.id, std::move(ingredient));
    return items;
}

// Has three outcomes that callers must tell apart: an error when a read fails, a null JSON when
// there is no such recipe, and otherwise the recipe with its version and preview. The same JSON
// serves as the answer to the page and as the before and after of the audit entry.
platform::Result<nlohmann::json> RecipeSection::recipeJson(int id)
{
    auto recipe = m_edits.recipe(id);
    if (!recipe)
        return recipe.error();
    // The Result held an empty optional: the read worked, but the recipe is not there. This is no
    // store failure, so it must not become an error.
    if (!*recipe)
        return nlohmann::json();
    auto known = items();
    if (!known)
        return known.error();
    auto version = m_console.versions().of(recipeKind, std::to_string(id));
    if (!version)
        return version.error();
    nlohmann::json json = RecipeJson::toJson(**recipe);
    json["version"] = version->version;
    json["preview"] = IngredientPreview::recipe(**recipe, *known);
    return json;
}

http::HttpAnswer RecipeSection::get(const ConsoleCall& call)
{
    auto id = idOf(call.id);
    if (!id)
        return ConsoleAnswers::refused(404, "no such recipe");
    auto json = recipeJson(*id);
    if (!json)
        return ConsoleAnswers::storeFailure(json.error());
    if (json->is_null())
        return ConsoleAnswers::refused(404, "no such recipe");
    return ConsoleAnswers::json(*json);
}

// Checks what the body alone cannot show: a unique name, and related recipes, categories and
// ingredients that exist. It adds to the errors fromJson has gathered, so the page gets both kinds
// in one answer. It relies on recipe.id: update sets it, while create leaves it at 0.
void RecipeSection::checkAgainstCatalogue(const RecipeRecord& recipe, ConsoleAnswers::FieldErrors& errors)
{
    auto named = m_edits.recipeNamed(recipe.name);
    // Saving a recipe under its own unchanged name is no clash, hence the comparison of ids.
    if (named && *named && **named != recipe.id)
        errors.emplace("name", "another recipe has this name");
    auto all = m_edits.recipes();
    std::set<std::string> names;
    if (all)
        for (const RecipeSummary& summary : *all)
            if (summary.id != recipe.id)
                names.insert(summary.name);
    std::set<std::string> seen;
    for (std::size_t k = 0; k < recipe.related.size(); ++k) {
        const std::string& name = recipe.related[k];
        if (!names.count(name))
            errors.emplace("related." + std::to_string(k), "choose a recipe from the list");
        else if (!seen.insert(name).second)
            errors.emplace("related." + std::to_string(k), "listed twice");
    }
    auto categories = m_edits.recipeCategories();
    std::set<int> categoryIds;
    if (categories)
        for (const ListChoice& category : *categories)
            categoryIds.insert(category.id);
    std::set<int> chosen;
    for (const RecipeRecord::Listing& listing : recipe.categories)
        if (!categoryIds.count(listing.category) || !chosen.insert(listing.category).second)
            errors.emplace("categories", "choose categories from the list, each once");
    auto known = items();
    for (std::size_t k = 0; k < recipe.lines.size(); ++k)
        if (known && recipe.lines[k].item != 0 && !known->count(recipe.lines[k].item))
            errors.emplace("lines." + std::to_string(k) + ".item", "choose an ingredient from the list");
}

// The common end of the saving handlers, called once the edit is stored. The audit entry comes
// first, then the callback, then the answer. A null `before` marks a creation and a null `after` a
// deletion.
http::HttpAnswer RecipeSection::changed(const ConsoleCall& call, const std::string& action, const std::string& kind,
                                        const std::string& id, const nlohmann::json& before,
                                        const nlohmann::json& after, nlohmann::json answer)
{
    if (auto noted = m_console.audit().record(call.editor.email, call.now, action, kind, id, before, after); !noted)
        return ConsoleAnswers::storeFailure(noted.error());
    // The callback may be empty, and calling an empty std::function would throw.
    if (m_changed)
        m_changed();
    return ConsoleAnswers::json(answer);
}

// Here the write comes before the claim, since the id that keys the version is known only once the
// recipe is stored.
http::HttpAnswer RecipeSection::create(const ConsoleCall& call)
{
    RecipeRecord recipe;
    ConsoleAnswers::FieldErrors errors;
    RecipeJson::fromJson(call.body, recipe, errors);
    checkAgainstCatalogue(recipe, errors);
    if (!errors.empty())
        return ConsoleAnswers::invalid(errors);
    auto made = m_edits.createRecipe(recipe);
    if (!made)
        return ConsoleAnswers::storeFailure(made.error());
    const std::string id = std::to_string(*made);
    // An id can come back after a delete: its version runs on.
    auto version = m_console.versions().of(recipeKind, id);
    if (!version)
        return ConsoleAnswers::storeFailure(version.error());
    // The version just read is the one claimed, as the page has none to send for a new recipe.
    // There is no earlier state either, so the callback gives a null JSON.
    if (auto refused = m_console.versions().claim(recipeKind, id, version->version, call.editor.email, call.now,
                                                  [] { return nlohmann::json(); }, call.body))
        return std::move(*refused);
    auto after = recipeJson(*made);
    if (!after)
        return ConsoleAnswers::storeFailure(after.error());
    return changed(call, "create", recipeKind, id, nullptr, *after, *after);
}

// The order of steps matters: the recipe must exist, the body must carry a version and pass the
// checks, and only then is the version claimed. A request refused earlier therefore uses up no
// version.
http::HttpAnswer RecipeSection::update(const ConsoleCall& call)
{
    auto id = idOf(call.id);
    if (!id)
        return ConsoleAnswers::refused(404, "no such recipe");
    auto before = recipeJson(*id);
    if (!before)
        return ConsoleAnswers::storeFailure(before.error());
    if (before->is_null())
        return ConsoleAnswers::refused(404, "no such recipe (deleted?)");
    auto expected = versionIn(call.body);
    if (!expected)
        return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
    // Starts from defaults, not from the stored recipe: a field missing from the body reaches
    // updateRecipe empty or 0, so the page has to send the whole recipe.
    RecipeRecord recipe;
    recipe.id = *id;
    ConsoleAnswers::FieldErrors errors;
    RecipeJson::fromJson(call.body, recipe, errors);
    checkAgainstCatalogue(recipe, errors);
    if (!errors.empty())
        return ConsoleAnswers::invalid(errors);
    // Read before the claim, because giveBack needs the record as it was.
    auto held = m_console.versions().of(recipeKind, call.id);
    if (!held)
        return ConsoleAnswers::storeFailure(held.error());
    // A claim that returns an answer was refused, and that answer goes to the page as it is. As
    // this comes before updateRecipe, a refused save leaves the recipe untouched.
    if (auto refused = m_console.versions().claim(recipeKind, call.id, *expected, call.editor.email, call.now,
                                                  [&] { return *before; }, call.body))
        return std::move(*refused);
    if (auto updated = m_edits.updateRecipe(recipe); !updated) {
        // Nothing was saved, so the version goes back; otherwise the page's next try with the same
        // version would be out of date.
        m_console.versions().giveBack(recipeKind, call.id, *expected, *held);
        return ConsoleAnswers::storeFailure(updated.error());
    }
    // Read again, so that the page and the log get the recipe as stored, with the version its next
    // save must send.
    auto after = recipeJson(*id);
    if (!after)
        return ConsoleAnswers::storeFailure(after.error());
    return changed(call, "update", recipeKind, call.id, *before, *after, *after);
}

// Works like update, but takes the version from the query and has no fields to check. `before` is
// read while the recipe still exists, as the audit entry needs it after the delete.
http::HttpAnswer RecipeSection::remove(const ConsoleCall& call)
{
    auto id = idOf(call.id);
    if (!id)
        return ConsoleAnswers::refused(404, "no such recipe");
    auto before = recipeJson(*id);
    if (!before)
        return ConsoleAnswers::storeFailure(before.error());
    if (before->is_null())
        return ConsoleAnswers::refused(404, "no such recipe (deleted already?)");
    auto expected = versionInQuery(call.request.query);
    if (!expected)
        return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
    auto held = m_console.versions().of(recipeKind, call.id);
    if (!held)
        return ConsoleAnswers::storeFailure(held.error());
    if (auto refused = m_console.versions().claim(recipeKind, call.id, *expected, call.editor.email, call.now,
                                                  [&] { return *before; }, nullptr))
        return std::move(*refused);
    auto removed = m_edits.deleteRecipe(*id);
    if (!removed) {
        // The recipe was not deleted, so its version is restored as in update.
        m_console.versions().giveBack(recipeKind, call.id, *expected, *held);
        return ConsoleAnswers::storeFailure(removed.error());
    }
    return changed(call, "delete", recipeKind, call.id, *before, nullptr, {{"deleted", *removed}});
}

// The order has a version of its own under orderKind, apart from those of the recipes, so moving
// recipes does not make an open recipe page out of date.
http::HttpAnswer RecipeSection::order(const ConsoleCall& call)
{
    auto id = idOf(call.id);
    if (!id)
        return ConsoleAnswers::refused(404, "no such category");
    auto order = m_edits.categoryOrder(*id);
    if (!order)
        return ConsoleAnswers::storeFailure(order.error());
    auto version = m_console.versions().of(orderKind, call.id);
    if (!version)
        return ConsoleAnswers::storeFailure(version.error());
    return ConsoleAnswers::json({{"category", *id}, {"recipes", *order}, {"version", version->version}});
}

// Changes the order of a category's recipes but not which ones it holds; those are changed through
// the recipe's own categories.
http::HttpAnswer RecipeSection::reorder(const ConsoleCall& call)
{
    auto id = idOf(call.id);
    if (!id)
        return ConsoleAnswers::refused(404, "no such category");
    auto current = m_edits.categoryOrder(*id);
    if (!current)
        return ConsoleAnswers::storeFailure(current.error());
    auto expected = versionIn(call.body);
    if (!expected)
        return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
    // Entries that recordIdIn does not accept are dropped, and without a "recipes" array the list
    // stays empty, which matches only an empty category.
    std::vector<int> wanted;
    if (call.body.contains("recipes") && call.body["recipes"].is_array())
        for (const nlohmann::json& recipe : call.body["recipes"])
            if (auto recipeId = recordIdIn(recipe))
                wanted.push_back(*recipeId);
    // Multisets ignore order but count repeats: for a category holding 4, 7, 9 the list 9, 4, 7
    // passes, while 9, 4 and 9, 4, 4 are refused. This also stops a page that has missed an added
    // recipe from dropping it.
    if (std::multiset<int>(wanted.begin(), wanted.end()) != std::multiset<int>(current->begin(), current->end()))
        return ConsoleAnswers::invalid({{"recipes", "the same recipes as the category holds, in a new order"}});
    const nlohmann::json before = {{"recipes", *current}};
    const nlohmann::json after = {{"recipes", wanted}};
    auto held = m_console.versions().of(orderKind, call.id);
    if (!held)
        return ConsoleAnswers::storeFailure(held.error());
    if (auto refused = m_console.versions().claim(orderKind, call.id, *expected, call.editor.email, call.now,
                                                  [&] { return before; }, call.body))
        return std::move(*refused);
    if (auto moved = m_edits.setCategoryOrder(*id, wanted); !moved) {
        m_console.versions().giveBack(orderKind, call.id, *expected, *held);
        return ConsoleAnswers::storeFailure(moved.error());
    }
    // The new version is worked out, not read again: a page that sent version 3 gets 4 and can
    // reorder once more without reloading.
    return changed(call, "reorder", orderKind, call.id, before, after,
                   {{"category", *id}, {"recipes", wanted}, {"version", *expected + 1}});
}

// Gathers in one answer what the recipe page offers to pick from. The related recipes go out as
// plain names, since that is how a recipe refers to them.
http::HttpAnswer RecipeSection::choices(const ConsoleCall&)
{
    auto categories = m_edits.recipeCategories();
    auto shopping = m_edits.shoppingCategories();
    auto ingredients = m_edits.ingredients();
    auto recipes = m_edits.recipes();
    // All four results are tested before any is dereferenced below; the first failure in this
    // order is the one answered.
    for (const platform::Error* error :
         {categories ? nullptr : &categories.error(), shopping ? nullptr : &shopping.error(),
          ingredients ? nullptr : &ingredients.error(), recipes ? nullptr : &recipes.error()})
        if (error)
            return ConsoleAnswers::storeFailure(*error);
    auto choicesOf = [](const std::vector<ListChoice>& list) {
        nlohmann::json json = nlohmann::json::array();
        for (const ListChoice& choice : list)
            json.push_back({{"id", choice.id}, {"name", choice.name}});
        return json;
    };
    nlohmann::json items = nlohmann::json::array();
    for (const IngredientRecord& ingredient : *ingredients)
        items.push_back({{"id", ingredient.id},
                         {"name", ingredient.name},
                         {"plural", ingredient.plural},
                         {"category_id", ingredient.category_id}});
    nlohmann::json names = nlohmann::json::array();
    for (const RecipeSummary& recipe : *recipes)
        names.push_back(recipe.name);
    return ConsoleAnswers::json({{"categories", choicesOf(*categories)},
                                 {"shoppingCategories", choicesOf(*shopping)},
                                 {"ingredients", items},
                                 {"recipes", names}});
}

// Adds an ingredient from the recipe page. The problems of all three fields are gathered before
// anything is refused.
http::HttpAnswer RecipeSection::createIngredient(const ConsoleCall& call)
{
    IngredientRecord ingredient;
    ConsoleAnswers::FieldErrors errors;
    const nlohmann::json& body = call.body;
    // The type test comes first, because get<std::string> throws on anything but a string. A name
    // of spaces alone counts as missing.
    if (!body.contains("name") || !body["name"].is_string() ||
        body["name"].get<std::string>().find_first_not_of(' ') == std::string::npos ||
        body["name"].get<std::string>().size() > 120)
        errors.emplace("name", "required, at most 120 characters");
    else
        ingredient.name = body["name"].get<std::string>();
    // The plural may be left out and then keeps its default, but a null is refused because it is
    // not a string.
    if (body.contains("plural") && (!body["plural"].is_string() || body["plural"].get<std::string>().size() > 120))
        errors.emplace("plural", "at most 120 characters");
    else if (body.contains("plural"))
        ingredient.plural = body["plural"].get<std::string>();
    auto shopping = m_edits.shoppingCategories();
    if (!shopping)
        return ConsoleAnswers::storeFailure(shopping.error());
    bool known = false;
    // `known` stays false for a missing id, an unreadable one and one that is not in the list, so
    // a single check below covers all three.
    if (auto categoryId = body.contains("category_id") ? recordIdIn(body["category_id"]) : std::nullopt) {
        ingredient.category_id = *categoryId;
        for (const ListChoice& category : *shopping)
            known = known || category.id == ingredient.category_id;
    }
    if (!known)
        errors.emplace("category_id", "choose a shopping category");
    if (!errors.empty())
        return ConsoleAnswers::invalid(errors);
    auto made = m_edits.createIngredient(ingredient);
    if (!made)
        return ConsoleAnswers::storeFailure(made.error());
    ingredient.id = *made;
    const nlohmann::json after = {{"id", ingredient.id},
                                  {"name", ingredient.name},
                                  {"plural", ingredient.plural},
                                  {"category_id", ingredient.category_id}};
    // Logged under "ingredients", although the request came in as "recipe-ingredients". The same
    // JSON is both the logged state and the answer.
    return changed(call, "create", "ingredients", std::to_string(ingredient.id), nullptr, after, after);
}

// Shows how the lines would read without saving them. It skips checkAgainstCatalogue and never
// calls changed, so there is no version, log entry or callback.
http::HttpAnswer RecipeSection::preview(const ConsoleCall& call)
{
    RecipeRecord recipe;
    ConsoleAnswers::FieldErrors errors;
    RecipeJson::fromJson(call.body, recipe, errors);
    auto known = items();
    if (!known)
        return ConsoleAnswers::storeFailure(known.error());
    // Runs even when fromJson found problems; they travel beside the preview under "errors", an
    // empty object when there are none.
    nlohmann::json preview = IngredientPreview::recipe(recipe, *known);
    // Lines still being typed are previewed as far as they go.
    nlohmann::json problems = nlohmann::json::object();
    for (const auto& [field, message] : errors)
        problems[field] = message;
    preview["errors"] = problems;
    return ConsoleAnswers::json(preview);
}

} // namespace server::console
