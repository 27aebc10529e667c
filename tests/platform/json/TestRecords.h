/*
 * Each record's `fields` template hands a visitor a key and a reference to the member, so one
 * listing can serve for both filling a record and reading it. RecipeDetails nests the other two
 * records in optional lists. The defaulted comparisons and the stream operators let a test compare
 * whole records and print both sides; Numbers has neither, so its fields are compared one by one.
 */
#pragma once
// Records shaped like the app's answer records, for the JSON mapper tests.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct Ingredient {
    std::string heading;
    int item = 0;
    float value = 0;
    std::string name;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("heading", heading);
        v("item", item);
        v("value", value);
        v("name", name);
    }
    // Compares `value` as a float without tolerance, so expected values must be the very float the
    // conversion yields.
    bool operator==(const Ingredient&) const = default;
};

struct LinkedRecipe {
    std::string recipename;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipename", recipename);
    }
    bool operator==(const LinkedRecipe&) const = default;
};

struct RecipeDetails {
    int id = 0;
    std::string name;
    int prep_time = 0;
    std::string desc;
    // nullopt and an empty string are different states: they compare unequal, and print as "no
    // video" and "".
    std::optional<std::string> video;
    std::optional<std::vector<Ingredient>> items;
    std::optional<std::vector<LinkedRecipe>> recipelinks;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("prep_time", prep_time);
        v("desc", desc);
        v("video", video);
        v("items", items);
        v("recipelinks", recipelinks);
    }
    bool operator==(const RecipeDetails&) const = default;
};

// One field of each kind, for the conversion tables.
struct Numbers {
    int count = 0;
    float amount = 0;
    std::int64_t big = 0;
    double precise = 0;
    std::string label;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("count", count);
        v("amount", amount);
        v("big", big);
        v("precise", precise);
        v("label", label);
    }
};

inline std::ostream& operator<<(std::ostream& out, const Ingredient& i)
{
    return out << "{\"" << i.heading << "\", " << i.item << ", " << i.value << ", \"" << i.name << "\"}";
}

inline std::ostream& operator<<(std::ostream& out, const LinkedRecipe& l)
{
    return out << "{\"" << l.recipename << "\"}";
}

// Prints "no list" for nullopt but "[]" for an empty list. It has to stand before the
// RecipeDetails operator, which uses it for two element types.
template <class Element>
std::ostream& operator<<(std::ostream& out, const std::optional<std::vector<Element>>& list)
{
    if (!list)
        return out << "no list";
    out << "[";
    for (const auto& element : *list)
        out << element << " ";
    return out << "]";
}

inline std::ostream& operator<<(std::ostream& out, const RecipeDetails& r)
{
    return out << "{" << r.id << ", \"" << r.name << "\", " << r.prep_time << ", \"" << r.desc << "\", "
               << (r.video ? "\"" + *r.video + "\"" : "no video") << ", " << r.items << ", " << r.recipelinks << "}";
}
