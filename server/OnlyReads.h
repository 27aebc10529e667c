/*
 * Builds the SQL for catalogue reads over every row or a chosen set of ids, runs it through the
 * back-end's reader, and hands the rows to CatalogueRows where several queries must be merged into
 * records. The same id set goes to where(), which writes the condition, and to rows(), which binds
 * the ids; the two must agree, or the text and its parameters no longer fit. Queries run one after
 * another, and the first failure ends the method with its error.
 */
#pragma once
// The catalogue's reads that may be limited to some ids, written once for
// both back-ends. `Reader` is the back-end's part:
//   reader.template rows<Record>(sql, only)  runs a query, the ids (when
//                                            limited) in its parameter 1;
//   reader.where(column, only)               the condition on those ids;
//   Reader::lineColumns, Reader::byName      its words for a recipe line's
//                                            columns and for name order.

#include "server/CatalogueRows.h"
#include "server/CatalogueStore.h"

#include <string>
#include <vector>

namespace server {

template <class Reader>
class OnlyReads {
public:
    using Only = CatalogueStore::Only;

    explicit OnlyReads(Reader& reader) : m_reader(reader) {}

    // ROW_NUMBER ranks the visible categories of each recipe. A recipe shown in categories with
    // catorder 2 and 5 gets n = 1 and n = 2, and the join on n = 1 keeps the first, so the recipe
    // comes out once. The id limit sits inside the subquery; it cannot change a rank, because
    // ranks are counted per recipe.
    platform::Result<std::vector<CatalogueStore::Searchable>> searchables(const Only& only)
    {
        // The category a result names is the first, by catalogue order, that
        // shows the recipe; one without any is not published and not found.
        auto recipes = m_reader.template rows<brazzly::recipeMap>(
            "SELECT r.id, r.name, r.image, r.thumbnail, f.category_id AS cat_id FROM recipe r JOIN "
            "(SELECT cr.recipe_id, cr.category_id, ROW_NUMBER() OVER (PARTITION BY cr.recipe_id "
            " ORDER BY c.catorder, c.id) AS n FROM category_recipe cr JOIN recipe_category c ON c.id = cr.category_id "
            " WHERE cr.hidden = 0 AND " +
                m_reader.where("cr.recipe_id", only) + ") f ON f.recipe_id = r.id AND f.n = 1 ORDER BY " +
                Reader::byName,
            only);
        if (!recipes)
            return recipes.error();
        // This query does not look at visibility, so it can also return names for recipes the
        // first query left out.
        auto names = m_reader.template rows<CatalogueRows::IngredientName>(
            "SELECT l.recipe_id, i.name, i.plural FROM recipe_line l JOIN ingredient i ON i.id = l.item WHERE " +
                m_reader.where("l.recipe_id", only) + " ORDER BY l.recipe_id, l.position",
            only);
        if (!names)
            return names.error();
        return CatalogueRows::searchables(*recipes, *names);
    }

    platform::Result<std::vector<brazzly::recipeDetailsRows>> recipeDetails(const Only& only)
    {
        auto found = m_reader.template rows<PlainFields<brazzly::recipeDetailsRows>>(
            "SELECT * FROM recipe WHERE " + m_reader.where("id", only) + " ORDER BY id", only);
        if (!found)
            return found.error();
        // The std::string at the front is needed because two character pointers cannot be added.
        auto lines = m_reader.template rows<CatalogueRows::RecipeLine>(
            std::string("SELECT l.recipe_id, ") + Reader::lineColumns +
                " FROM recipe_line l JOIN ingredient i ON i.id = l.item WHERE " + m_reader.where("l.recipe_id", only) +
                " ORDER BY l.recipe_id, l.position",
            only);
        if (!lines)
            return lines.error();
        auto links = m_reader.template rows<CatalogueRows::RecipeLink>(
            "SELECT recipe_id, recipename FROM recipe_link WHERE " + m_reader.where("recipe_id", only) +
                " ORDER BY recipe_id, position",
            only);
        if (!links)
            return links.error();
        return CatalogueRows::details(*found, *lines, *links);
    }

    // Hidden entries are returned with their flag, not filtered out. The recipe id settles equal
    // positions.
    platform::Result<std::vector<brazzly::recipeMap>> categoryLists(const Only& only)
    {
        return m_reader.template rows<brazzly::recipeMap>(
            "SELECT r.id, cr.category_id AS cat_id, cr.recorder, cr.hidden "
            "FROM category_recipe cr JOIN recipe r ON r.id = cr.recipe_id WHERE " +
                m_reader.where("cr.category_id", only) + " ORDER BY cr.category_id, cr.position, cr.recipe_id",
            only);
    }

    // BETWEEN includes both ends, so a recipe of 30 minutes belongs to a range 0 to 30 and also to
    // a range 30 to 60. The IN subquery, unlike a join, does not repeat a recipe that is visible
    // in several categories.
    platform::Result<std::vector<brazzly::recipeMap>> cookingTimeLists(const Only& only)
    {
        return m_reader.template rows<brazzly::recipeMap>(
            "SELECT r.id, ct.id AS cat_id, 0 AS recorder, 0 AS hidden "
            "FROM cooking_time ct JOIN recipe r ON r.total_time BETWEEN ct.from_minutes AND ct.to_minutes "
            "WHERE " +
                m_reader.where("ct.id", only) +
                " AND r.id IN (SELECT recipe_id FROM category_recipe WHERE hidden = 0) "
                "ORDER BY ct.id, r.total_time, " +
                Reader::byName,
            only);
    }

    // The vector becomes a limit even when it is empty, so no ids means no rows, not all of them.
    // There is no ORDER BY: callers must match entries by id.
    platform::Result<std::vector<brazzly::recipeMap>> listEntries(const std::vector<int>& recipes)
    {
        return m_reader.template rows<brazzly::recipeMap>(
            "SELECT id, name, image, thumbnail FROM recipe WHERE " + m_reader.where("id", recipes), recipes);
    }

private:
    // Held by reference, so the reader must outlive this object.
    Reader& m_reader;
};

} // namespace server
