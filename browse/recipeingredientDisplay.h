#pragma once
// How an ingredient's quantity and line are shown: whole numbers as they
// are, millilitres and grams of 1000 or more as litres and kilograms, other
// amounts as fractions. Pure text rules, free of the screen, so the details
// panel and the tests use them alike.
//
// The arithmetic is single precision, as the server's quantities are;
// rounding to a whole number takes halves to the even neighbour.

#include "browse/recipeingredient.h"

#include <string>
#include <vector>

namespace brazzly {

class recipeingredientDisplay {
public:
    // The nearest whole number, halves to even (0.5 gives 0, 2.5 gives 2).
    static float RoundHalfToEven(float v);

    // The number of an amount converted to litres or kilograms: the whole
    // part when the fraction rounds to 0 at three places, otherwise one
    // decimal place when one digit carries it, else two.
    static std::string ConvertedAmountText(float d);

    // Sets `valuesDisplay` from `value` and `type`; a non-empty
    // `valueDisplay` from the server replaces the computed text. A large
    // metric amount also takes the unit off the front of `showname`.
    static void SetValuesDisplay(recipeingredient& ingredient, const std::string& valueDisplay);

    // A quantity with a fraction as text: "1/2", "1 & 1/2", "2/3". The
    // fraction is taken to the nearest thousandth, then reduced.
    // `newv` is `vl` rounded to a whole number.
    static std::string GetValueToDisplay(float newv, float vl);

    // Sorts by `ingorder` when the orders add up to more than 0; otherwise
    // the list keeps the order it came in.
    static void SortByOrder(std::vector<recipeingredient>& ingredients);

    // The text of an ingredient's line, after `bullet` and a space.
    static std::string LineText(const recipeingredient& ingredient, const std::string& bullet);
};

} // namespace brazzly
