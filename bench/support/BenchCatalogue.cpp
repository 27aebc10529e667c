/*
 * Builds a catalogue folder for benchmarks: a copy of the sample catalogue plus the requested
 * number of generated recipes, gathered in one new category. The copy comes first, because the
 * category file is then written over the copied one and the recipes go into a file of their own
 * beside the sample's. A recipe's id and name follow from its number alone, counted from 1, which
 * keeps the category's members and the recipe list in step.
 */
#include "bench/support/BenchCatalogue.h"
#include "bench/support/JsonFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace brazzly::bench {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json recipe(int n, const json& ingredients)
{
    json items = json::array();
    for (int line = 0; line < BenchCatalogue::ingredientLines; ++line) {
        // The ingredients are a window that moves on by one with each recipe and wraps round: with
        // 30 of them, recipe 25 takes indexes 25 to 29, then goes on from 0. The list must not be
        // empty, as its size is the divisor.
        const json& ingredient = ingredients[static_cast<std::size_t>((n + line) % ingredients.size())];
        items.push_back({{"item", ingredient["id"]},
                         {"value", 50 + 10 * line},
                         {"type", "g"},
                         {"showname", " g " + ingredient["name"].get<std::string>()},
                         {"ingorder", line + 1}});
    }
    char file[32];
    std::snprintf(file, sizeof file, "bench-recipe-%04d.jpg", n);
    return {{"id", BenchCatalogue::firstId + n - 1},
            {"name", BenchCatalogue::recipeName(n)},
            {"synopsis", "A recipe of the benchmarks' catalogue, with a picture and twenty ingredients."},
            {"serves", "4"},
            {"prep_time", 15},
            {"cook_time", 20 + n % 200},
            {"total_time", 35 + n % 200},
            {"picture", {{"file", file}}},
            {"method", {"Light the grill.", "Cook everything on it.", "Rest, slice and serve."}},
            {"items", items}};
}

} // namespace

std::string BenchCatalogue::recipeName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Bench Recipe %04d", n);
    return name;
}

platform::Status BenchCatalogue::write(const std::string& folder, int recipes)
{
    const fs::path sample = fs::path(BRAZZLY_SOURCE_DIR) / "server/catalogue";
    std::error_code error;
    fs::create_directories(folder, error);
    fs::copy(sample, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error)
        return platform::Error{"cannot copy the sample catalogue to " + folder + ": " + error.message()};

    // Read from the sample, not from the target folder, so a second write to the same folder does
    // not pile up benchmark categories.
    auto ingredients = JsonFile::read(sample / "ingredients.json");
    if (!ingredients)
        return ingredients.error();
    auto categories = JsonFile::read(sample / "recipe_categories.json");
    if (!categories)
        return categories.error();

    json recipeList = json::array();
    json members = json::array();
    // One above the highest id in use: ids 3 and 7 give 8, an empty list gives 1.
    int categoryId = 1;
    for (const json& category : *categories)
        categoryId = std::max(categoryId, category["id"].get<int>() + 1);
    for (int n = 1; n <= recipes; ++n) {
        recipeList.push_back(recipe(n, *ingredients));
        // The id must be the same sum as in recipe(), or the category would point at other
        // recipes.
        members.push_back({{"id", firstId + n - 1}, {"recorder", n}});
    }
    categories->insert(categories->begin(), json{{"id", categoryId},
                                                 {"category", categoryName},
                                                 {"image", "bench-recipes.png"},
                                                 {"catorder", 0},
                                                 {"recipes", members}});
    if (auto written = JsonFile::write(fs::path(folder) / "recipe_categories.json", *categories); !written)
        return written;
    // Read after the sample's recipe files, in file-name order.
    return JsonFile::write(fs::path(folder) / "recipes/zz-bench.json", recipeList);
}

} // namespace brazzly::bench
