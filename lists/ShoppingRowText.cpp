/*
 * Turns the parallel lists of a merged row into one line of text. The quantities are summed first;
 * the sum then decides between the bare name, a converted metric amount and a rounded amount with
 * the first entry's unit. The units are not compared here, so the caller must merge only amounts
 * that can be added.
 */
#include "lists/ShoppingRowText.h"

#include "browse/recipeingredientDisplay.h"
#include "platform/base/PlainText.h"
#include "platform/text/UnicodeCase.h"
#include "platform/ui/Utf8.h"

#include <algorithm>
#include <cmath>

namespace brazzly {

namespace {

std::string roundedUpText(float sum)
{
    // 2.1 becomes "3", while 2.0 stays "2".
    return std::to_string(static_cast<long long>(std::ceil(sum)));
}

const std::string& entryOrEmpty(const std::vector<std::string>& list, std::size_t at)
{
    static const std::string empty;
    return at < list.size() ? list[at] : empty;
}

// The metric unit a large amount is shown in: the first unit type that is
// millilitres or grams decides; "" when there is none.
std::string largeMetricUnit(const std::vector<std::string>& types)
{
    for (const std::string& type : types) {
        std::string unit = platform::UnicodeCase::lower(platform::trimBlanks(type));
        if (unit == "ml")
            return "litre";
        if (unit == "g")
            return "kg";
    }
    return {};
}

} // namespace

std::string ShoppingRowText::of(const std::vector<std::string>& names, const std::vector<std::string>& plurals,
                                const std::vector<std::string>& types, const std::vector<float>& values)
{
    float sum = 0.0f;
    bool anyWithoutQuantity = false;
    std::size_t lastWithoutQuantity = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        sum += values[k];
        if (values[k] == 0.0f) {
            anyWithoutQuantity = true;
            lastWithoutQuantity = k;
        }
    }
    // The name is that of the last entry without a quantity. Empty lists also end here, with index
    // 0 and an empty text.
    if (sum == 0.0f || anyWithoutQuantity)
        return entryOrEmpty(names, lastWithoutQuantity);

    std::string name = entryOrEmpty(names, 0);
    std::string unit = largeMetricUnit(types);
    // 750 g and 500 g sum to 1250, which becomes 1.25 with the unit "kg"; 999 g is left as it is.
    bool converted = !unit.empty() && sum >= 1000.0f;
    if (converted)
        sum = sum / 1000.0f;
    // Two halves make 1.0 and keep the singular, 1.5 takes the plural. A converted amount keeps
    // the name as it is.
    if (sum > 1.0f && !converted && !entryOrEmpty(plurals, 0).empty())
        name = plurals.front();

    const std::string& firstType = entryOrEmpty(types, 0);
    if (firstType.empty())
        return roundedUpText(sum) + " " + name;
    if (!converted)
        return roundedUpText(sum) + " " + firstType + " " + name;
    // 1000 ml is exactly 1 "litre", 1500 ml reads "litres"; "kg" takes no "s".
    if (sum > 1.0f && unit != "kg")
        unit += "s";
    return recipeingredientDisplay::ConvertedAmountText(sum) + " " + unit + " " + name;
}

std::string ShoppingRowText::StrikeThrough(const std::string& s)
{
    // After every character rather than every UTF-16 unit: a mark between
    // the two halves of a surrogate pair would break the character.
    std::string struck;
    // A one-byte character and the two-byte mark make three bytes.
    struck.reserve(s.size() * 3);
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t length = 0;
        platform::ui::Utf8::decode(s, at, length);
        // A length of 0 would keep the loop at the same place for ever.
        length = std::max<std::size_t>(length, 1);
        struck.append(s, at, length);
        struck += "\u0336";
        at += length;
    }
    return struck;
}

} // namespace brazzly
