/*
 * Gives each JSON answer of the server a plain struct whose fields() template hands every member
 * to a visitor along with its JSON key. The visitor gets a non-const reference, so one listing
 * lets a reader fill the record. Wrapper records hold their rows as an optional vector of another
 * record type, so a reader walks from the wrapper's key into each row. Numbers start at zero and
 * texts empty, which is what a member still holds if a visitor leaves it alone. A new member needs
 * a line in fields() as well, or no visitor will reach it.
 */
#pragma once
// Test-local records for reading the server's JSON answers back through the
// record mapper, named after the keys the app reads.

#include <optional>
#include <string>
#include <vector>

namespace server_test {

// One row of RecipeList. The members cat_id, recorder and hidden are int, so an answer is compared
// with numbers such as 0 or 1, not with true or false.
struct ListedRecipe {
    int id = 0;
    std::string name;
    std::string image;
    std::string thumbnail;
    std::string combolist;
    int cat_id = 0;
    int recorder = 0;
    int hidden = 0;

    // The visitor must be callable with a text key and with a reference to each member type used
    // here, int and std::string. As a template, this is checked when a visitor is first applied,
    // not when the header is included.
    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("image", image);
        v("thumbnail", thumbnail);
        v("combolist", combolist);
        v("cat_id", cat_id);
        v("recorder", recorder);
        v("hidden", hidden);
    }
};

struct RecipeList {
    // The optional keeps "no list" apart from a list with zero rows. Test it before dereferencing,
    // since reading an empty optional with * is undefined.
    std::optional<std::vector<ListedRecipe>> recipes;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipes", recipes);
    }
};

struct ShoppingCategory {
    int id = 0;
    std::string category;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("category", category);
    }
};

// Shares the key "categories" with RecipeCategories and CookingTimes, though the row types differ.
// The key alone does not tell the three answers apart, so the caller has to pick the record that
// suits the endpoint.
struct ShoppingCategories {
    std::optional<std::vector<ShoppingCategory>> categories;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("categories", categories);
    }
};

// Has the id and category of ShoppingCategory plus image and catorder, so the two row types are
// not interchangeable.
struct RecipeCategory {
    int id = 0;
    std::string category;
    std::string image;
    int catorder = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("category", category);
        v("image", image);
        v("catorder", catorder);
    }
};

struct RecipeCategories {
    std::optional<std::vector<RecipeCategory>> categories;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("categories", categories);
    }
};

// The text of this row sits under "title", where the two category rows use "category".
struct CookingTime {
    int id = 0;
    std::string title;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("title", title);
    }
};

// The list key is "categories" here too, despite the record's name. Renaming it to match the type
// would make a reader look for a different key.
struct CookingTimes {
    std::optional<std::vector<CookingTime>> categories;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("categories", categories);
    }
};

// A row of RecipeDetails. The amount comes twice, as the float value and as the text valueDisplay,
// while ignore and optional are texts rather than flags, so a test compares them with strings.
struct Item {
    std::string heading;
    int item = 0;
    float value = 0;
    std::string valueDisplay;
    std::string type;
    std::string ignore;
    std::string optional;
    std::string name;
    std::string plural;
    int ingorder = 0;
    std::string showname;
    std::string showplural;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("heading", heading);
        v("item", item);
        v("value", value);
        v("valueDisplay", valueDisplay);
        v("type", type);
        v("ignore", ignore);
        v("optional", optional);
        v("name", name);
        v("plural", plural);
        v("ingorder", ingorder);
        v("showname", showname);
        v("showplural", showplural);
    }
};

struct RecipeLink {
    std::string recipename;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipename", recipename);
    }
};

// The three times each come as a text and as an int whose keys differ by an underscore, such as
// preptime and prep_time. Mixing them up gives a member the wrong type.
struct RecipeDetails {
    int id = 0;
    std::string name;
    std::string synopsis;
    std::string image;
    std::string thumbnail;
    std::string video;
    std::string blogurl;
    std::string preptime;
    int prep_time = 0;
    std::string cooktime;
    int cook_time = 0;
    std::string totaltime;
    int total_time = 0;
    std::string serves;
    std::string desc;
    std::optional<std::vector<Item>> items;
    std::optional<std::vector<RecipeLink>> recipelinks;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("synopsis", synopsis);
        v("image", image);
        v("thumbnail", thumbnail);
        v("video", video);
        v("blogurl", blogurl);
        v("preptime", preptime);
        v("prep_time", prep_time);
        v("cooktime", cooktime);
        v("cook_time", cook_time);
        v("totaltime", totaltime);
        v("total_time", total_time);
        v("serves", serves);
        v("desc", desc);
        // Both lists are optional vectors of records, so the visitor also has to handle nesting:
        // it meets Item and RecipeLink rows inside this record.
        v("items", items);
        v("recipelinks", recipelinks);
    }
};

// verifieddate is text because a twelve-digit date such as 202403151230 exceeds a 32-bit int, and
// the zeros of 000000000000 would shrink to a single 0 as a number.
struct AppUser {
    std::string username;
    std::string postcode;
    std::string phonenumber;
    int measuring = 0;
    int verified = 0;
    std::string verifieddate;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("username", username);
        v("postcode", postcode);
        v("phonenumber", phonenumber);
        v("measuring", measuring);
        v("verified", verified);
        v("verifieddate", verifieddate);
    }
};

// The five ratings are int and start at 0, so a rating of 0 looks the same as one that was never
// filled in.
struct Survey {
    std::string userid;
    std::string comment;
    int recipes = 0;
    int shoppinglist = 0;
    int easeofuse = 0;
    int layout = 0;
    int price = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("userid", userid);
        v("comment", comment);
        v("recipes", recipes);
        v("shoppinglist", shoppinglist);
        v("easeofuse", easeofuse);
        v("layout", layout);
        v("price", price);
    }
};

struct ContentRow {
    int id = 0;
    std::string page;
    std::string tag;
    std::string content;
    int contorder = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("page", page);
        v("tag", tag);
        v("content", content);
        v("contorder", contorder);
    }
};

// The list key is "thecontent", while each row has a text of its own under "content".
struct ContentPage {
    std::optional<std::vector<ContentRow>> thecontent;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("thecontent", thecontent);
    }
};

} // namespace server_test
