#include "server/CatalogueStore.h"

#include <unordered_set>

namespace server {

namespace {

// Only a count of exactly 1 takes the singular word. The callers drop zero counts beforehand.
std::string unit(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Rows of these tables belong to one recipe, so the log names the answers
// they touch; picture rows touch no answer.
bool belongsToARecipe(const std::string& table)
{
    return table == "recipe" || table == "recipe_line" || table == "recipe_link" || table == "category_recipe";
}

void addOnce(std::vector<int>& ids, std::unordered_set<int>& seen, int id)
{
    if (seen.insert(id).second)
        ids.push_back(id);
}

} // namespace

// Splits minutes into days, hours and minutes and leaves out the parts that are zero: 750 gives
// "12 hrs 30 mins", 1500 gives "1 day 1 hr". Zero and negative input return early, as they would
// otherwise produce no parts and so an empty text.
std::string CatalogueStore::durationText(int minutes)
{
    if (minutes <= 0)
        return "0 mins";
    std::vector<std::string> parts;
    if (int days = minutes / 1440; days > 0)
        parts.push_back(unit(days, "day", "days"));
    // Evaluated from left to right: the remainder after whole days, then its whole hours. For 1500
    // that is 60, then 1.
    if (int hours = minutes % 1440 / 60; hours > 0)
        parts.push_back(unit(hours, "hr", "hrs"));
    // The days need not be taken off first, because 1440 is a multiple of 60.
    if (int rest = minutes % 60; rest > 0)
        parts.push_back(unit(rest, "min", "mins"));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? " " : "") + parts[i];
    return text;
}

CatalogueStore::Changes CatalogueStore::changesFrom(std::int64_t known, std::int64_t current,
                                                    const std::vector<LoggedChange>& log)
{
    Changes changes;
    changes.version = current;
    // One row for every version counted; fewer means the log was cut or
    // the database was changed by something that only counts.
    if (known < 0 || known > current || static_cast<std::int64_t>(log.size()) != current - known) {
        changes.everything = true;
        return changes;
    }
    std::unordered_set<int> recipes;
    std::unordered_set<int> categories;
    for (const LoggedChange& row : log) {
        if (row.what == "picture")
            continue;
        if (!belongsToARecipe(row.what) || !row.recipe) {
            changes.everything = true;
            return changes;
        }
        addOnce(changes.recipes, recipes, *row.recipe);
        if (row.category)
            addOnce(changes.categories, categories, *row.category);
    }
    return changes;
}

} // namespace server
