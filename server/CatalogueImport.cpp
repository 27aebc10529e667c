/*
 * Flattens a loaded catalogue into one list of table rows, each carrying its column names and its
 * values in the same order. rowsOf runs the add functions one after another on a shared vector, so
 * the order of those calls is the order of insertion. Positions are not read from the catalogue
 * but counted here from the order of its entries. Each recipe and recipe category also yields
 * picture rows, whose paths match the image addresses in its own row without the leading
 * "/media/".
 */
#include "server/CatalogueImport.h"

#include "server/CatalogueStore.h"
#include "server/media/PictureMaker.h"

#include <map>

namespace server {

namespace {

using Row = CatalogueImport::Row;

// The recipe id is a folder of its own, so two recipes may both name a file "main.png": recipes 7
// and 8 get "recipes/7/main.png" and "recipes/8/main.png".
std::string recipePicturePath(const std::string& folder, int recipeId, const std::string& file)
{
    return folder + "/" + std::to_string(recipeId) + "/" + file;
}

// The separator goes before every step but the first, so "Chop" and "Fry" become "Chop<br>Fry", a
// single step stays as it is and no steps give an empty text.
std::string joinedMethod(const std::vector<std::string>& steps)
{
    std::string method;
    for (std::size_t i = 0; i < steps.size(); ++i)
        method += (i ? "<br>" : "") + steps[i];
    return method;
}

std::string captionOf(const Catalogue::Picture& picture, const std::string& name)
{
    return picture.caption.empty() ? PictureMaker::initialsOf(name) : picture.caption;
}

// Two recipes may not share one file, but a recipe's thumbnail and
// picture live in different folders, so the same name is fine.
Row pictureRow(const std::string& path, const Catalogue::Picture& size, const std::string& caption,
               const std::string& owner)
{
    return {"picture", {"path", "width", "height", "caption"}, {path, size.width, size.height, caption}, owner};
}

// Sections go in before the ingredients, whose category_id refers to them. The position counts up
// from 0 in catalogue order, whatever the ids are.
void addShopping(std::vector<Row>& rows, const Catalogue& catalogue)
{
    int position = 0;
    for (const auto& category : catalogue.shoppingCategories)
        rows.push_back({"shopping_category", {"id", "category", "position"},
                        {category.id, category.category, position++}, ""});
    for (const auto& ingredient : catalogue.ingredients)
        rows.push_back({"ingredient", {"id", "name", "plural", "category_id"},
                        {ingredient.id, ingredient.name, ingredient.plural, ingredient.categoryId}, ""});
}

// The recipe's own row comes first because its lines and links carry its id. Every row made here
// names the recipe as owner, so a failure in any of them can be traced to it.
void addRecipe(std::vector<Row>& rows, const Catalogue::Recipe& recipe)
{
    const std::string owner = "recipe \"" + recipe.name + "\"";
    std::string image = recipePicturePath("recipes", recipe.id, recipe.picture.file);
    std::string thumbnail = recipePicturePath("thumbnails", recipe.id, recipe.thumbnail.file);
    // Columns and values are matched by place alone, so a column added to one list needs its value
    // at the same place in the other. Each duration is stored twice, as display text (preptime)
    // and as the plain number (prep_time).
    rows.push_back({"recipe",
                    {"id", "name", "synopsis", "image", "thumbnail", "video", "blogurl", "preptime", "prep_time",
                     "cooktime", "cook_time", "totaltime", "total_time", "serves", "\"desc\""},
                    {recipe.id, recipe.name, recipe.synopsis, "/media/" + image, "/media/" + thumbnail, recipe.video,
                     recipe.blogurl, CatalogueStore::durationText(recipe.prepTime), recipe.prepTime,
                     CatalogueStore::durationText(recipe.cookTime), recipe.cookTime,
                     CatalogueStore::durationText(recipe.totalTime), recipe.totalTime, recipe.serves,
                     joinedMethod(recipe.method)},
                    owner});
    int position = 0;
    for (const auto& line : recipe.lines) {
        rows.push_back({"recipe_line",
                        {"recipe_id", "position", "heading", "item", "value", "valueDisplay", "type", "\"ignore\"",
                         "optional", "showname", "showplural", "ingorder"},
                        {recipe.id, position++, line.heading, line.item, line.value, line.valueDisplay, line.type,
                         line.ignore, line.optional, line.showname, line.showplural, line.ingorder},
                        owner});
    }
    // Links are numbered from 0 again, apart from the lines. They hold the other recipe's name,
    // not its id, so a link may name a recipe whose row comes later.
    position = 0;
    for (const auto& linked : recipe.related)
        rows.push_back({"recipe_link", {"recipe_id", "position", "recipename"}, {recipe.id, position++, linked}, owner});
    rows.push_back(pictureRow(image, recipe.picture, captionOf(recipe.picture, recipe.name), owner));
    rows.push_back(pictureRow(thumbnail, recipe.thumbnail, captionOf(recipe.thumbnail, recipe.name), owner));
}

void addCategories(std::vector<Row>& rows, const Catalogue& catalogue)
{
    // Catalogue categories give only an image name, so their pictures share this one size. The
    // empty file and caption are not used: pictureRow takes just the width and height from here,
    // and the path and initials are passed separately.
    const Catalogue::Picture categoryPicture{"", 512, 384, ""};
    for (const auto& category : catalogue.recipeCategories) {
        std::string image = "categories/" + category.image;
        rows.push_back({"recipe_category", {"id", "category", "image", "catorder"},
                        {category.id, category.category, "/media/" + image, category.catorder}, ""});
        // Starts again at 0 for each category, so a recipe listed in two categories has a separate
        // place in each.
        int position = 0;
        for (const auto& member : category.recipes) {
            rows.push_back({"category_recipe", {"category_id", "recipe_id", "position", "recorder", "hidden"},
                            {category.id, member.recipeId, position++, member.recorder, member.hidden}, ""});
        }
        rows.push_back(pictureRow(image, categoryPicture, PictureMaker::initialsOf(category.category), ""));
    }
}

void addTimesAndContent(std::vector<Row>& rows, const Catalogue& catalogue)
{
    int position = 0;
    for (const auto& time : catalogue.cookingTimes) {
        rows.push_back({"cooking_time", {"id", "title", "position", "from_minutes", "to_minutes"},
                        {time.id, time.title, position++, time.fromMinutes, time.toMinutes}, ""});
    }
    // One counter per page. A page seen for the first time starts at 0 and is incremented before
    // use, so contorder begins at 1, unlike the positions above. Rows for pages a, a, b, a get 1,
    // 2, 1, 3, so a page's rows need not stand together.
    std::map<std::string, int> nextOrder;
    for (const auto& row : catalogue.content) {
        rows.push_back({"content_row", {"page", "tag", "content", "contorder"},
                        {row.page, row.tag, row.content, ++nextOrder[row.page]}, ""});
    }
}

} // namespace

std::vector<CatalogueImport::Row> CatalogueImport::rowsOf(const Catalogue& catalogue)
{
    std::vector<Row> rows;
    addShopping(rows, catalogue);
    // Recipes must precede addCategories, whose category_recipe rows refer to them by id.
    for (const auto& recipe : catalogue.recipes)
        addRecipe(rows, recipe);
    addCategories(rows, catalogue);
    addTimesAndContent(rows, catalogue);
    return rows;
}

} // namespace server
