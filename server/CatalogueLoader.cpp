/*
 * Reads the catalogue's JSON files into plain values and refuses the whole catalogue at the first
 * problem. Small typed readers at the top fetch one field and throw Problem when it is missing or
 * wrong; the read functions build records from them, and readFile puts the file name in front of
 * the message. load runs the steps in order of dependence: shopping categories before ingredients,
 * ingredients before recipes, recipes before recipe categories. It is also where a Problem becomes
 * an error result.
 */
#include "server/CatalogueLoader.h"

#include "platform/files/Files.h"
#include "server/media/MediaLibrary.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <stdexcept>

namespace server {

namespace {

using nlohmann::json;

// Raised and caught only inside this file, to leave the nested reading
// code at the first problem; load() turns it into an Error.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The message is an ordinary argument, so it is built even when the condition holds. It must
// therefore be an expression that is valid in the good case too.
void require(bool condition, const std::string& message)
{
    if (!condition)
        throw Problem(message);
}

// Returns a reference into the given object, so the parsed document must outlive its use.
const json& member(const json& object, const char* key)
{
    require(object.is_object(), "expected an object");
    auto found = object.find(key);
    require(found != object.end(), std::string("\"") + key + "\" is missing");
    return *found;
}

std::string text(const json& object, const char* key)
{
    const json& value = member(object, key);
    require(value.is_string(), std::string("\"") + key + "\" must be a text");
    return value.get<std::string>();
}

// A missing key and an explicit null both give an empty text; a value of another type is still a
// problem.
std::string optionalText(const json& object, const char* key)
{
    require(object.is_object(), "expected an object");
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    require(found->is_string(), std::string("\"") + key + "\" must be a text");
    return found->get<std::string>();
}

// Only JSON integers pass: 30 is accepted, while 30.0 is stored as a floating-point number and
// refused. The limits of one billion either way fit a 32-bit int, so the cast loses nothing.
int integer(const json& value, const char* key)
{
    require(value.is_number_integer(), std::string("\"") + key + "\" must be a whole number");
    auto number = value.get<long long>();
    require(number >= -1000000000LL && number <= 1000000000LL, std::string("\"") + key + "\" is out of range");
    return static_cast<int>(number);
}

// The fallback stands in for a missing key only. Unlike in optionalText, a null here is a problem,
// because it is not a whole number.
int integer(const json& object, const char* key, int fallback)
{
    require(object.is_object(), "expected an object");
    auto found = object.find(key);
    if (found == object.end())
        return fallback;
    return integer(*found, key);
}

int requiredInteger(const json& object, const char* key)
{
    return integer(member(object, key), key);
}

// Like member, this hands out a reference into the document; the loops over it copy what they
// keep.
const json& array(const json& object, const char* key)
{
    const json& value = member(object, key);
    require(value.is_array(), std::string("\"") + key + "\" must be a list");
    return value;
}

json parseFile(const std::string& path)
{
    auto content = platform::readFileText(path);
    // The error text is asked for only when the read failed, since this argument is evaluated
    // either way.
    require(content.ok(), content ? "" : content.errorText());
    // With exceptions turned off, the parser reports bad input as a discarded value, which the
    // next check turns into a Problem.
    json parsed = json::parse(*content, nullptr, false);
    require(!parsed.is_discarded(), "not valid JSON");
    require(parsed.is_array(), "the file must hold a list");
    return parsed;
}

// Shared by recipe pictures, thumbnails and category images, so the three follow the same naming
// rule.
void checkPictureName(const std::string& file)
{
    require(MediaLibrary::isPlainName(file), "picture \"" + file + "\" must be a plain file name");
    require(MediaLibrary::contentTypeOf(file).has_value(), "picture \"" + file + "\" must end in .jpg or .png");
}

// Both sides must lie between 1 and largestPictureSide, the limits included. This runs after the
// defaults are filled in, so it covers default and given sizes alike.
void checkPictureSize(const Catalogue::Picture& picture)
{
    bool inRange = picture.width >= 1 && picture.height >= 1 && picture.width <= CatalogueLoader::largestPictureSide &&
                   picture.height <= CatalogueLoader::largestPictureSide;
    require(inRange, "picture \"" + picture.file + "\" has an unusable size");
}

// The picture entry and its file are required; width and height fall back to the standard picture
// size one by one. A missing caption stays empty here.
Catalogue::Picture readPicture(const json& recipe)
{
    const json& entry = member(recipe, "picture");
    Catalogue::Picture picture;
    picture.file = text(entry, "file");
    picture.width = integer(entry, "width", CatalogueLoader::pictureWidth);
    picture.height = integer(entry, "height", CatalogueLoader::pictureHeight);
    picture.caption = optionalText(entry, "caption");
    checkPictureName(picture.file);
    checkPictureSize(picture);
    return picture;
}

// Thumbnails keep the orientation of their picture unless the file says
// otherwise: 512 x 384 for a landscape picture, 384 x 512 for a portrait.
Catalogue::Picture readThumbnail(const json& recipe, const Catalogue::Picture& picture)
{
    // The comparison is strict, so a square picture gets the landscape thumbnail.
    bool portrait = picture.height > picture.width;
    Catalogue::Picture thumbnail;
    thumbnail.file = picture.file;
    thumbnail.caption = picture.caption;
    thumbnail.width = portrait ? CatalogueLoader::thumbnailShortSide : CatalogueLoader::thumbnailLongSide;
    thumbnail.height = portrait ? CatalogueLoader::thumbnailLongSide : CatalogueLoader::thumbnailShortSide;
    // The values set above are defaults that the entry replaces field by field. For a landscape
    // picture, an entry with just a width of 300 gives 300 x 384 and keeps the picture's file and
    // caption.
    if (auto found = recipe.find("thumbnail"); found != recipe.end()) {
        // An empty file name counts as not given, so the picture's own file stays; the caption
        // below works the same way.
        if (auto file = optionalText(*found, "file"); !file.empty())
            thumbnail.file = file;
        thumbnail.width = integer(*found, "width", thumbnail.width);
        thumbnail.height = integer(*found, "height", thumbnail.height);
        if (auto caption = optionalText(*found, "caption"); !caption.empty())
            thumbnail.caption = caption;
    }
    checkPictureName(thumbnail.file);
    checkPictureSize(thumbnail);
    return thumbnail;
}

// Needs the complete set of ingredient ids, because a line that names an item outside it stops the
// load.
Catalogue::Line readLine(const json& entry, const std::set<int>& ingredientIds)
{
    Catalogue::Line line;
    line.heading = optionalText(entry, "heading");
    line.item = requiredInteger(entry, "item");
    require(ingredientIds.count(line.item) == 1, "ingredient item " + std::to_string(line.item) + " is not known");
    // Read by hand because a quantity may be a fraction such as 0.5, which integer would refuse.
    // Zero is allowed.
    const json& value = member(entry, "value");
    require(value.is_number(), "\"value\" must be a number");
    line.value = value.get<double>();
    require(std::isfinite(line.value) && line.value >= 0, "\"value\" must not be negative");
    line.valueDisplay = optionalText(entry, "valueDisplay");
    line.type = optionalText(entry, "type");
    line.ignore = optionalText(entry, "ignore");
    line.optional = optionalText(entry, "optional");
    line.showname = text(entry, "showname");
    line.showplural = optionalText(entry, "showplural");
    // Lines without an ingorder get 0; they stay in file order in the recipe whatever the number
    // is.
    line.ingorder = integer(entry, "ingorder", 0);
    return line;
}

// Checks what can be judged from one entry alone. That the id is above 0, that id and name are
// unique and that related names exist is left to checkRecipes, which sees the recipes of the whole
// folder.
Catalogue::Recipe readRecipe(const json& entry, const std::set<int>& ingredientIds)
{
    Catalogue::Recipe recipe;
    recipe.id = requiredInteger(entry, "id");
    recipe.name = text(entry, "name");
    require(!recipe.name.empty(), "a recipe needs a name");
    recipe.synopsis = text(entry, "synopsis");
    recipe.serves = text(entry, "serves");
    recipe.video = optionalText(entry, "video");
    recipe.blogurl = optionalText(entry, "blog");
    recipe.prepTime = requiredInteger(entry, "prep_time");
    recipe.cookTime = requiredInteger(entry, "cook_time");
    recipe.totalTime = requiredInteger(entry, "total_time");
    require(recipe.prepTime >= 0 && recipe.cookTime >= 0 && recipe.totalTime >= 0, "times must not be negative");
    for (const json& step : array(entry, "method")) {
        require(step.is_string(), "method steps must be texts");
        recipe.method.push_back(step.get<std::string>());
    }
    recipe.picture = readPicture(entry);
    // The picture has to be read first, since its file, caption and orientation supply the
    // thumbnail's defaults.
    recipe.thumbnail = readThumbnail(entry, recipe.picture);
    // The list may be left out, but when the key is there it must hold a list; null is refused.
    // The names are only collected here because a related recipe may sit in a file not read yet.
    if (entry.contains("related")) {
        for (const json& name : array(entry, "related")) {
            require(name.is_string(), "related recipes are given by name");
            recipe.related.push_back(name.get<std::string>());
        }
    }
    for (const json& line : array(entry, "items"))
        recipe.lines.push_back(readLine(line, ingredientIds));
    return recipe;
}

std::vector<Catalogue::ShoppingCategory> readShoppingCategories(const json& list)
{
    std::vector<Catalogue::ShoppingCategory> categories;
    std::set<int> ids;
    for (const json& entry : list) {
        Catalogue::ShoppingCategory category{requiredInteger(entry, "id"), text(entry, "category")};
        // insert(...).second is false when the id is already in the set, so one call both tests
        // and records it. With ids 1, 2, 1 the third entry fails.
        require(category.id > 0 && ids.insert(category.id).second, "shopping category ids must be unique and above 0");
        categories.push_back(std::move(category));
    }
    return categories;
}

// Looks up sections in catalogue.shoppingCategories, so that list must be filled before this runs;
// with an empty one, the first ingredient would be refused.
std::vector<Catalogue::Ingredient> readIngredients(const json& list, const Catalogue& catalogue)
{
    std::set<int> sections;
    for (const auto& category : catalogue.shoppingCategories)
        sections.insert(category.id);
    std::vector<Catalogue::Ingredient> ingredients;
    std::set<int> ids;
    for (const json& entry : list) {
        Catalogue::Ingredient ingredient;
        ingredient.id = requiredInteger(entry, "id");
        ingredient.name = text(entry, "name");
        ingredient.plural = optionalText(entry, "plural");
        ingredient.categoryId = requiredInteger(entry, "category");
        require(ingredient.id > 0 && ids.insert(ingredient.id).second,
                "ingredient item " + std::to_string(ingredient.id) + " is not unique or not above 0");
        require(sections.count(ingredient.categoryId) == 1,
                "ingredient item " + std::to_string(ingredient.id) + " has no known shopping category");
        ingredients.push_back(std::move(ingredient));
    }
    return ingredients;
}

// recipeIds must hold the ids of the recipes from all recipe files, or a valid membership would be
// reported as unknown.
std::vector<Catalogue::RecipeCategory> readRecipeCategories(const json& list, const std::set<int>& recipeIds)
{
    std::vector<Catalogue::RecipeCategory> categories;
    std::set<int> ids;
    for (const json& entry : list) {
        Catalogue::RecipeCategory category;
        category.id = requiredInteger(entry, "id");
        category.category = text(entry, "category");
        category.image = text(entry, "image");
        category.catorder = requiredInteger(entry, "catorder");
        require(category.id > 0 && ids.insert(category.id).second, "recipe category ids must be unique and above 0");
        checkPictureName(category.image);
        // Declared inside the loop, so it starts empty for each category: a recipe may appear in
        // several categories but once in each.
        std::set<int> members;
        for (const json& listed : array(entry, "recipes")) {
            Catalogue::Membership membership;
            membership.recipeId = requiredInteger(listed, "id");
            membership.recorder = integer(listed, "recorder", 0);
            membership.hidden = integer(listed, "hidden", 0);
            require(recipeIds.count(membership.recipeId) == 1,
                    "category " + category.category + " lists unknown recipe " + std::to_string(membership.recipeId));
            require(members.insert(membership.recipeId).second,
                    "category " + category.category + " lists recipe " + std::to_string(membership.recipeId) + " twice");
            category.recipes.push_back(membership);
        }
        categories.push_back(std::move(category));
    }
    return categories;
}

std::vector<Catalogue::CookingTime> readCookingTimes(const json& list)
{
    std::vector<Catalogue::CookingTime> times;
    std::set<int> ids;
    for (const json& entry : list) {
        Catalogue::CookingTime time;
        time.id = requiredInteger(entry, "id");
        time.title = text(entry, "title");
        time.fromMinutes = requiredInteger(entry, "from");
        time.toMinutes = requiredInteger(entry, "to");
        require(time.id > 0 && ids.insert(time.id).second, "cooking time ids must be unique and above 0");
        // Both ends belong to the range, so equal values are valid and cover a single minute.
        // Ranges are not compared with one another, so 0 to 30 and 15 to 45 may stand side by
        // side.
        require(time.fromMinutes <= time.toMinutes, "cooking time " + time.title + " ends before it starts");
        times.push_back(std::move(time));
    }
    return times;
}

// Flattens the pages: a page with three rows becomes three ContentRow values that repeat the page
// name, in file order. A page with an empty list of rows adds nothing.
std::vector<Catalogue::ContentRow> readContent(const json& list)
{
    std::vector<Catalogue::ContentRow> rows;
    for (const json& page : list) {
        std::string name = text(page, "page");
        require(!name.empty(), "a content page needs a name");
        for (const json& row : array(page, "rows"))
            rows.push_back({name, text(row, "tag"), text(row, "content")});
    }
    return rows;
}

// Checks across recipes; `sources` names the file of each recipe, so the
// message points at the file to fix.
void checkRecipes(const Catalogue& catalogue, const std::vector<std::string>& sources)
{
    std::set<int> ids;
    std::set<std::string> names;
    // Index i means the same recipe in catalogue.recipes and in sources, so the two must have
    // equal length and order.
    for (std::size_t i = 0; i < catalogue.recipes.size(); ++i) {
        const auto& recipe = catalogue.recipes[i];
        require(recipe.id > 0 && ids.insert(recipe.id).second,
                sources[i] + ": recipe id " + std::to_string(recipe.id) + " is not unique or not above 0");
        require(names.insert(recipe.name).second, sources[i] + ": recipe name \"" + recipe.name + "\" is used twice");
    }
    // A second pass, because names is complete only after the first; a recipe may link to one that
    // comes later.
    for (std::size_t i = 0; i < catalogue.recipes.size(); ++i) {
        const auto& recipe = catalogue.recipes[i];
        for (const auto& name : recipe.related) {
            require(names.count(name) == 1,
                    sources[i] + ": recipe \"" + recipe.name + "\" links to unknown \"" + name + "\"");
        }
    }
}

// Runs one reading step with the file's name put in front of any problem.
template <class Step>
void readFile(const std::string& folder, const std::string& name, Step step)
{
    try {
        // The parsed document is a temporary that lives until step returns, so a step must copy
        // out what it keeps.
        step(parseFile(platform::joinPath(folder, name)));
    } catch (const Problem& problem) {
        // Each level adds its place in front, so a finished message can read: catalogue in data:
        // soups.json: recipe 2: "name" is missing.
        throw Problem(name + ": " + problem.what());
    } catch (const json::exception& problem) {
        // Exceptions from the JSON library are turned into Problem as well, since that is the type
        // load catches.
        throw Problem(name + ": " + problem.what());
    }
}

} // namespace

// Fills one local Catalogue step by step, each lambda storing its result in it. On a Problem the
// partly filled value is dropped and the caller gets just the error. A repeated id, an unknown
// reference or an unreadable file ends the load; entries are not skipped.
platform::Result<Catalogue> CatalogueLoader::load(const std::string& folder)
{
    Catalogue catalogue;
    try {
        readFile(folder, "shopping_categories.json",
                 [&](const json& list) { catalogue.shoppingCategories = readShoppingCategories(list); });
        readFile(folder, "ingredients.json",
                 [&](const json& list) { catalogue.ingredients = readIngredients(list, catalogue); });
        // Collected after the ingredients are read and before the recipe files, whose lines are
        // checked against it.
        std::set<int> ingredientIds;
        for (const auto& ingredient : catalogue.ingredients)
            ingredientIds.insert(ingredient.id);

        std::string recipeFolder = platform::joinPath(folder, "recipes");
        auto recipeFiles = platform::listFolder(recipeFolder);
        require(recipeFiles.ok(), recipeFiles ? "" : "recipes: " + recipeFiles.errorText());
        std::vector<std::string> sources;
        for (const std::string& file : *recipeFiles) {
            // The length test comes first because size() - 5 would wrap around for a shorter name
            // such as "a.js", and substr would then throw. The comparison is case-sensitive, so a
            // name ending in ".JSON" is passed over.
            if (file.size() < 5 || file.substr(file.size() - 5) != ".json")
                continue;
            readFile(recipeFolder, file, [&](const json& list) {
                for (std::size_t i = 0; i < list.size(); ++i) {
                    try {
                        catalogue.recipes.push_back(readRecipe(list[i], ingredientIds));
                        // Added right after its recipe, so sources stays in step with
                        // catalogue.recipes; when readRecipe throws, neither list grows.
                        sources.push_back("recipes/" + file);
                    } catch (const Problem& problem) {
                        // The position counts from 1 within this file, so the entry at index 0 is
                        // reported as recipe 1.
                        throw Problem("recipe " + std::to_string(i + 1) + ": " + problem.what());
                    }
                }
            });
        }
        // A folder without usable recipe files, or with nothing but empty lists in them, is
        // refused here.
        require(!catalogue.recipes.empty(), "recipes: no recipes found");
        checkRecipes(catalogue, sources);

        // Built after checkRecipes has passed, so the ids are known to be unique and above 0 when
        // the categories refer to them.
        std::set<int> recipeIds;
        for (const auto& recipe : catalogue.recipes)
            recipeIds.insert(recipe.id);
        readFile(folder, "recipe_categories.json",
                 [&](const json& list) { catalogue.recipeCategories = readRecipeCategories(list, recipeIds); });
        readFile(folder, "cooking_times.json", [&](const json& list) { catalogue.cookingTimes = readCookingTimes(list); });
        readFile(folder, "content.json", [&](const json& list) { catalogue.content = readContent(list); });
    } catch (const Problem& problem) {
        return platform::makeError("catalogue in " + folder + ": " + problem.what());
    }
    return catalogue;
}

} // namespace server
