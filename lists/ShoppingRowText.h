#pragma once
// The text of one shopping-list row, made from the stored rows merged into
// it, and its struck-through form. Pure text rules, free of the screen, so
// the panel and the tests use them alike.
//
// Quantities are summed in single precision, in the order merged. A row
// shows no quantity when any merged row has none; a millilitre or gram
// amount of 1000 or more reads as litres or kilograms; any other amount is
// rounded up to a whole number.

#include <string>
#include <vector>

namespace brazzly {

class ShoppingRowText {
public:
    // The lists run in parallel, one entry per merged stored row.
    static std::string of(const std::vector<std::string>& names, const std::vector<std::string>& plurals,
                          const std::vector<std::string>& types, const std::vector<float>& values);

    // `s` with the combining long stroke overlay (U+0336) after every
    // character, so the whole text is drawn struck through.
    static std::string StrikeThrough(const std::string& s);
};

} // namespace brazzly
