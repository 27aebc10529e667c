#pragma once
// The sample catalogue as it is read from the data files in
// server/catalogue/, before it goes into the database: plain values, in
// file order. CatalogueLoader fills it and checks that it hangs together.

#include <string>
#include <vector>

namespace server {

struct Catalogue {
    struct ShoppingCategory {
        int id = 0;
        std::string category;
    };

    // An ingredient item: its names on a shopping list and its section.
    struct Ingredient {
        int id = 0;
        std::string name;
        std::string plural;
        int categoryId = 0;
    };

    // One ingredient line of a recipe, as the app shows it.
    struct Line {
        std::string heading;
        int item = 0;
        double value = 0;
        std::string valueDisplay;
        std::string type;
        std::string ignore;
        std::string optional;
        std::string showname;
        std::string showplural;
        int ingorder = 0;
    };

    struct Picture {
        std::string file;
        int width = 0;
        int height = 0;
        std::string caption; // letters drawn on it; the recipe's initials unless given
    };

    struct Recipe {
        int id = 0;
        std::string name;
        std::string synopsis;
        std::string serves;
        std::string video;
        std::string blogurl;
        int prepTime = 0;
        int cookTime = 0;
        int totalTime = 0;
        std::vector<std::string> method; // steps, joined with "<br>" when stored
        Picture picture;
        Picture thumbnail;
        std::vector<std::string> related; // names of other recipes
        std::vector<Line> lines;
    };

    // A recipe's place in a recipe category.
    struct Membership {
        int recipeId = 0;
        int recorder = 0;
        int hidden = 0;
    };

    struct RecipeCategory {
        int id = 0;
        std::string category;
        std::string image;
        int catorder = 0;
        std::vector<Membership> recipes;
    };

    // A cooking-time entry holds the recipes whose total time lies in
    // fromMinutes..toMinutes, both included.
    struct CookingTime {
        int id = 0;
        std::string title;
        int fromMinutes = 0;
        int toMinutes = 0;
    };

    struct ContentRow {
        std::string page;
        std::string tag;
        std::string content;
    };

    std::vector<ShoppingCategory> shoppingCategories;
    std::vector<Ingredient> ingredients;
    std::vector<Recipe> recipes;
    std::vector<RecipeCategory> recipeCategories;
    std::vector<CookingTime> cookingTimes;
    std::vector<ContentRow> content;
};

} // namespace server
