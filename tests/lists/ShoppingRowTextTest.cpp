/*
 * Checks the text of a shopping row built from one or more stored rows, and the struck-through
 * form of such a text. The quantity cases pass through a helper that turns readable rows into the
 * parallel lists the formatter takes, then compare the whole string, so number, unit, spacing and
 * name are checked together. The tests share no state, so their order does not matter.
 */
#include "lists/ShoppingRowText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brazzly {
namespace {

// One stored row merged into a screen row.
struct Merged {
    std::string name;
    std::string plural;
    std::string type;
    float value;
};

// Splits the rows into four lists of equal length in which one index means one row; a push left
// out here would shift every later row's values.
std::string rowText(const std::vector<Merged>& merged)
{
    std::vector<std::string> names, plurals, types;
    std::vector<float> values;
    for (const Merged& m : merged) {
        names.push_back(m.name);
        plurals.push_back(m.plural);
        types.push_back(m.type);
        values.push_back(m.value);
    }
    return ShoppingRowText::of(names, plurals, types, values);
}

TEST(ShoppingRowText, QuantitiesAreSummedAndShown)
{
    struct Case {
        const char* what;
        std::vector<Merged> merged;
        std::string text;
    };
    // For the first case 600 + 500 gives 1100 g, shown as 1.1 kg. The "ML " case needs the unit
    // matched without regard to letter case or outer spaces.
    const Case cases[] = {
        {"grams of two recipes become kilograms", {{"flour", "", "g", 600}, {"flour", "", "g", 500}}, "1.1 kg flour"},
        {"two recipes' cups use the plural", {{"onion", "onions", "cups", 2}, {"onion", "onions", "cups", 1}},
         "3 cups onions"},
        {"a part of a unit is rounded up", {{"sugar", "", "cup", 0.75f}}, "1 cup sugar"},
        {"a quantity and none show only the name", {{"salt", "", "g", 5}, {"sea salt", "", "", 0}}, "sea salt"},
        {"the last row without a quantity names the row",
         {{"a", "", "", 0}, {"b", "", "g", 2}, {"c", "", "", 0}}, "c"},
        {"nothing at all shows the first name", {{"pepper", "peppers", "", 0}}, "pepper"},
        {"millilitres become litres, with s above one", {{"stock", "", "ml", 1500}}, "1.5 litres stock"},
        {"exactly a thousand is one litre", {{"stock", "", "ML ", 1000}}, "1 litre stock"},
        {"two decimals when one is not enough", {{"beef", "", "g", 2250}}, "2.25 kg beef"},
        {"kilograms never take an s", {{"beef", "beefs", "g", 3000}}, "3 kg beef"},
        {"just below a thousand stays as it is", {{"beef", "", "g", 999}}, "999 g beef"},
        {"no unit: the count and the plural", {{"egg", "eggs", "", 2}}, "2 eggs"},
        {"one takes the singular", {{"egg", "eggs", "", 1}}, "1 egg"},
        {"a missing plural keeps the name", {{"egg", "", "", 3}}, "3 egg"},
        {"the first unit is shown", {{"lime", "limes", "whole", 1}, {"lime", "limes", "", 2}}, "3 whole limes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowText(c.merged), c.text) << c.what;
}

TEST(ShoppingRowText, StrikeThroughMarksEveryCharacter)
{
    // U+0336 is a combining stroke drawn over the character before it, so it has to follow each
    // character, the space included.
    const std::string mark = "\u0336";
    EXPECT_EQ(ShoppingRowText::StrikeThrough(""), "");
    EXPECT_EQ(ShoppingRowText::StrikeThrough("2 eggs"), "2" + mark + " " + mark + "e" + mark + "g" + mark + "g" +
                                                            mark + "s" + mark);
    // A character outside the first plane stays whole, mark after it.
    EXPECT_EQ(ShoppingRowText::StrikeThrough("\u00e9\U0001F336"), "\u00e9" + mark + "\U0001F336" + mark);
}

} // namespace
} // namespace brazzly
