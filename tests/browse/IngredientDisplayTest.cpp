/*
 * Checks how an ingredient's amount and name become the line shown in a recipe, along with the
 * sorting and the ignore flag of ingredients. The main table runs the full path: SetValuesDisplay
 * turns value, unit and name fields into the shown quantity, and LineText then joins bullet,
 * quantity and name. The two number helpers, RoundHalfToEven and GetValueToDisplay, are also
 * tested directly with values near their limits. The tests work on plain recipeingredient values
 * and need no running app.
 */
#include "browse/recipeingredient.h"
#include "browse/recipeingredientDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brazzly {
namespace {

struct Quantity {
    // Names the case in a failure message and takes no part in the result.
    const char* what;
    float value;
    const char* type;
    // Spaces and unit are part of this text and decide the spacing of the line: "ml cream" after
    // 250 gives "250ml cream", while " egg" after 1 gives "1 egg".
    const char* showname;
    const char* showplural;
    // An empty plural keeps the singular even when showplural is filled: 2 of " garlic clove"
    // stays "2 garlic clove".
    const char* plural;
    // Text that replaces the computed quantity when it is not empty.
    const char* valueDisplay;
    // The shown quantity, and the whole line after the bullet.
    const char* shown;
    const char* line;
};

// The fields are filled before SetValuesDisplay runs, because it works out the quantity from the
// ingredient itself. LineText needs that call to have been made.
recipeingredient ingredientFor(const Quantity& q)
{
    recipeingredient ingredient;
    ingredient.value = q.value;
    ingredient.type = q.type;
    ingredient.showname = q.showname;
    ingredient.showplural = q.showplural;
    ingredient.plural = q.plural;
    recipeingredientDisplay::SetValuesDisplay(ingredient, q.valueDisplay);
    return ingredient;
}

TEST(IngredientDisplay, QuantitiesAndTheLinesTheyMake)
{
    // The change to larger units starts at 1000, so 999 g keeps its grams. The plural is used
    // above 1 only: 1500 ml with the plural "milks" becomes 1.5 litres, the unit "ml" is dropped
    // from the name, and the line reads "1.5 litres milks". An amount of 0.5 stays "1/2 onion".
    const Quantity cases[] = {
        // Large metric amounts: litres and kilograms, the unit taken off the show name.
        {"1500 ml", 1500, "ml", "ml water", "", "", "", "1.5 litres ", "1.5 litres water"},
        {"1000 ml", 1000, "ml", "ml water", "", "", "", "1 litre ", "1 litre water"},
        {"2000 g", 2000, "g", "g  beef mince", "", "", "", "2 kg ", "2 kg beef mince"},
        {"2250 g, two decimals", 2250, "g", "g  beef mince", "", "", "", "2.25 kg ", "2.25 kg beef mince"},
        {"1250 ml, two decimals", 1250, "ml", "ml stock", "", "", "", "1.25 litres ", "1.25 litres stock"},
        {"type in capitals with spaces", 3000, " ML ", "ml milk", "", "", "", "3 litres ", "3 litres milk"},
        {"999 g stays in grams", 999, "g", "g flour", "", "", "", "999", "999g flour"},
        {"kilograms of another unit stay", 2000, "kg", " kg charcoal", "", "", "", "2000", "2000 kg charcoal"},
        {"show name of three characters", 1500, "ml", "ml ", "", "", "", "1.5 litres ", "1.5 litres "},
        {"1500 ml with a plural", 1500, "ml", "ml milk", "ml milks", "milks", "", "1.5 litres ", "1.5 litres milks"},
        {"2000 g with a plural", 2000, "g", "g  sausage", "g  sausages", "sausages", "", "2 kg ", "2 kg sausages"},
        // Whole numbers, singular and plural.
        {"0 shows only the name", 0, "", "  salt to taste", "", "", "", "", "salt to taste"},
        {"1 with a plural", 1, "", " egg", " eggs", "eggs", "", "1", "1 egg"},
        {"2 with a plural", 2, "", " egg", " eggs", "eggs", "", "2", "2 eggs"},
        {"2 without a plural", 2, "", " garlic clove", " garlic cloves", "", "", "2", "2 garlic clove"},
        {"250 without a decimal point", 250, "ml", "ml cream", "", "", "", "250", "250ml cream"},
        // Fractions.
        {"0.5 is not more than 1", 0.5f, "", " onion", " onions", "onions", "", "1/2", "1/2 onion"},
        {"0.25", 0.25f, "", " tsp salt", "", "", "", "1/4", "1/4 tsp salt"},
        {"0.75", 0.75f, "", " cup rice", "", "", "", "3/4", "3/4 cup rice"},
        {"0.125", 0.125f, "", " tsp chilli", "", "", "", "1/8", "1/8 tsp chilli"},
        {"1.5 with a plural", 1.5f, "", " lemon", " lemons", "lemons", "", "1 & 1/2", "1 & 1/2 lemons"},
        {"2.5 rounds to 2", 2.5f, "", " cup", " cups", "cups", "", "2 & 1/2", "2 & 1/2 cups"},
        {"0.333 is a third", 0.333f, "", " cup sugar", "", "", "", "1/3", "1/3 cup sugar"},
        {"0.666 is two thirds", 0.666f, "", " cup sugar", "", "", "", "2/3", "2/3 cup sugar"},
        {"0.33 is not a third", 0.33f, "", " cup oil", "", "", "", "33/100", "33/100 cup oil"},
        // Thousandths are cut, once the float's own noise is allowed for.
        {"1.3", 1.3f, "", " cup flour", "", "", "", "1 & 3/10", "1 & 3/10 cup flour"},
        {"4.1", 4.1f, "", " tbsp honey", "", "", "", "4 & 1/10", "4 & 1/10 tbsp honey"},
        {"1.333 is a third", 1.333f, "", " cup", " cups", "cups", "", "1 & 1/3", "1 & 1/3 cups"},
        {"2.666 is two thirds", 2.666f, "", " cup", " cups", "cups", "", "2 & 2/3", "2 & 2/3 cups"},
        // The server's own text wins; the unit trimming of a large amount stays.
        {"valueDisplay override", 0.5f, "", " pinch of salt", "", "", "A", "A", "A pinch of salt"},
        {"valueDisplay over litres", 1500, "ml", "ml water", "", "", "a jug of ", "a jug of ", "a jug of water"},
    };
    for (const Quantity& q : cases) {
        recipeingredient ingredient = ingredientFor(q);
        EXPECT_EQ(ingredient.valuesDisplay, q.shown) << q.what;
        // LineText puts one space after the bullet, and the amount 0 leaves no gap: "  salt to
        // taste" comes out as "* salt to taste".
        EXPECT_EQ(recipeingredientDisplay::LineText(ingredient, "*"), std::string("* ") + q.line) << q.what;
    }
}

TEST(IngredientDisplay, WholeNumbersRoundHalvesToEven)
{
    // A half goes to the even neighbour, so 1.5 and 2.5 both give 2 while 3.5 gives 4. Rounding
    // halves up would turn 2.5 into 3.
    const std::pair<float, float> cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {0.51f, 1},
                                             {2.49f, 2}};
    for (auto [value, rounded] : cases)
        EXPECT_EQ(recipeingredientDisplay::RoundHalfToEven(value), rounded) << value;
}

TEST(IngredientDisplay, FractionsFromTheRoundedValue)
{
    struct Case {
        // The quantity after rounding, which may lie above vl. For newv 2 and vl 1.5 the whole
        // part shown must still be 1.
        float newv;
        float vl;
        const char* text;
    };
    // The fraction is cut to thousandths and then reduced or matched to a third. 1.9996 has 999
    // whole thousandths and gives "1 & 999/1000"; 4.0009 has none and gives "4". A float near 9000
    // moves in steps of about 0.001, so 9000.3f is really about 9000.2998: a bare cut would give
    // 299 thousandths, yet 3/10 is expected.
    const Case cases[] = {
        {0, 0.5f, "1/2"},   {2, 1.5f, "1 & 1/2"}, {1, 0.75f, "3/4"}, {3, 3.2f, "3 & 1/5"},
        {0, 0.2f, "1/5"},   {1, 1.001f, "1 & 1/1000"}, {1, 1.3f, "1 & 3/10"}, {1, 1.7f, "1 & 7/10"},
        {0, 0.1f, "1/10"},  {5, 5.1f, "5 & 1/10"}, {0, 0.0004f, "0/1000"},
        // The thousandths are cut, not rounded: only float noise is allowed for.
        {1, 0.6667f, "2/3"}, {1, 0.6666f, "2/3"}, {1, 0.66667f, "2/3"}, {2, 1.6667f, "1 & 2/3"},
        {0, 0.3336f, "1/3"}, {2, 1.9996f, "1 & 999/1000"}, {4, 4.0009f, "4"}, {1, 1.0099f, "1 & 9/1000"},
        {1000, 1000.3f, "1000 & 3/10"}, {9000, 9000.3f, "9000 & 3/10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recipeingredientDisplay::GetValueToDisplay(c.newv, c.vl), c.text) << c.vl;
}

// Reduces a list to its item numbers, so that a failed comparison prints the order found.
std::vector<int> items(const std::vector<recipeingredient>& list)
{
    std::vector<int> result;
    for (const recipeingredient& ingredient : list)
        result.push_back(ingredient.item);
    return result;
}

TEST(IngredientDisplay, OrderFollowsIngorderOnlyWhenTheOrdersAddUpAboveZero)
{
    struct Case {
        const char* what;
        std::vector<int> orders;
        std::vector<int> shown;
    };
    // Orders 3, 1, 2 belong to items 1, 2, 3, so ascending order shows items 2, 3, 1. With 2, 2, 1
    // item 3 comes first and items 1 and 2 keep their places, so the sort must be stable.
    const Case cases[] = {
        {"orders 3, 1, 2", {3, 1, 2}, {2, 3, 1}},
        {"every order 0 keeps the order received", {0, 0, 0}, {1, 2, 3}},
        {"orders adding up to 0 are not sorted", {5, -5, 0}, {1, 2, 3}},
        {"equal orders after a smaller one", {2, 2, 1}, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<recipeingredient> list;
        for (std::size_t k = 0; k < c.orders.size(); ++k) {
            recipeingredient ingredient;
            // Numbered from 1 by position received, so the sorted item numbers tell where each
            // entry came from.
            ingredient.item = static_cast<int>(k) + 1;
            ingredient.ingorder = c.orders[k];
            list.push_back(ingredient);
        }
        recipeingredientDisplay::SortByOrder(list);
        EXPECT_EQ(items(list), c.shown) << c.what;
    }
}

TEST(IngredientDisplay, IgnoreIsYesInAnyLetterCase)
{
    // The whole text has to match: "yes " with a trailing space and the short "y" do not count as
    // yes.
    const std::pair<const char*, bool> cases[] = {{"yes", true}, {"YES", true}, {"Yes", true}, {"no", false},
                                                  {"", false},   {"yes ", false}, {"y", false}};
    for (auto [ignore, expected] : cases) {
        recipeingredient ingredient;
        ingredient.ignore = ignore;
        EXPECT_EQ(ingredient.ignoreingredient(), expected) << '"' << ignore << '"';
    }
}

} // namespace
} // namespace brazzly
