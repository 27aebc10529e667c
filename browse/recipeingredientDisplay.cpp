#include "browse/recipeingredientDisplay.h"

#include "platform/base/PlainText.h"
#include "platform/text/UnicodeCase.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace brazzly {

namespace {

std::string withoutLeadingSpace(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t\r\n\f\v");
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

// A whole number without a decimal point.
std::string wholeText(float value)
{
    return std::to_string(static_cast<long long>(value));
}

// The shortest text that reads back as `value`, never in exponent form.
template <class Number>
std::string shortestText(Number value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
}

std::string fixedText(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// A show name without its first three characters, trimmed.
std::string withoutUnit(const std::string& name)
{
    return name.size() > 3 ? platform::trimBlanks(name.substr(3)) : std::string();
}

// Litres or kilograms for 1000 ml or g and more; the show names then lose
// the unit they start with.
void setLargeMetricAmount(recipeingredient& ingredient, float v, bool grams)
{
    float d = v / 1000.0f;
    std::string number = recipeingredientDisplay::ConvertedAmountText(d);
    std::string unit = grams ? " kg" : " litre";
    std::string tail = (v > 1000.0f && !grams) ? "s " : " ";
    ingredient.valuesDisplay = number + unit + tail;

    // Both names start with the unit ("ml ", "g  "), which the quantity now
    // says; the plural is the one shown for more than one.
    ingredient.showname = withoutUnit(ingredient.showname);
    ingredient.showplural = withoutUnit(ingredient.showplural);
}

} // namespace

std::string recipeingredientDisplay::ConvertedAmountText(float d)
{
    float whole = std::floor(d);
    double f = static_cast<double>(d - whole);
    f = std::nearbyint(f * 1000.0) / 1000.0;
    if (f == 0.0)
        return wholeText(whole);
    return fixedText(static_cast<double>(d), shortestText(f).size() == 3 ? 1 : 2);
}

float recipeingredientDisplay::RoundHalfToEven(float v)
{
    // nearbyint follows the rounding mode, which is to-nearest-even unless
    // someone changed it; say so rather than rely on it.
    int mode = std::fegetround();
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    float rounded = std::nearbyint(v);
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    return rounded;
}

void recipeingredientDisplay::SetValuesDisplay(recipeingredient& ingredient, const std::string& valueDisplay)
{
    float v = ingredient.value;
    float r = RoundHalfToEven(v);

    if (v == 0.0f) {
        ingredient.valuesDisplay = "";
    } else if (r != 0.0f && v / r == 1.0f) {
        std::string type = platform::UnicodeCase::lower(platform::trimBlanks(ingredient.type));
        if ((type == "ml" || type == "g") && v >= 1000.0f)
            setLargeMetricAmount(ingredient, v, type == "g");
        else
            ingredient.valuesDisplay = shortestText(v);
    } else {
        ingredient.valuesDisplay = GetValueToDisplay(r, v);
    }

    if (!valueDisplay.empty())
        ingredient.valuesDisplay = valueDisplay;
}

std::string recipeingredientDisplay::GetValueToDisplay(float newv, float vl)
{
    float w = newv;
    if (w > vl)
        w = w - 1.0f;

    // Thousandths of the fraction, cut. A decimal quantity is stored as the
    // nearest float, at most half a float step away, and can sit just under
    // the value sent (1.3 is 1.29999995): that half step is allowed for
    // before the cut, so 1.3 gives 300 while 0.6667 still gives 666 and
    // 1.9996 gives 999.
    double stored = static_cast<double>(vl);
    double step = std::abs(static_cast<double>(std::nextafter(vl, std::numeric_limits<float>::infinity())) - stored);
    double thousandths = (stored - static_cast<double>(w)) * 1000.0;
    int num = static_cast<int>(std::floor(thousandths + step * 500.0));
    int den = 1000;
    if (num > 1) {
        int divisor = std::gcd(num, 1000);
        if (divisor >= 2) {
            num /= divisor;
            den = 1000 / divisor;
        }
    }

    if (num == 333 && den == 1000) {
        num = 1;
        den = 3;
    } else if (num == 333 && den == 500) {
        num = 2;
        den = 3;
    }

    std::string fraction = std::to_string(num) + "/" + std::to_string(den);
    if (w > 0.0f)
        return num == 0 ? wholeText(w) : wholeText(w) + " & " + fraction;
    return fraction;
}

void recipeingredientDisplay::SortByOrder(std::vector<recipeingredient>& ingredients)
{
    long long sum = 0;
    for (const recipeingredient& ingredient : ingredients)
        sum += ingredient.ingorder;
    if (sum <= 0)
        return;
    std::stable_sort(ingredients.begin(), ingredients.end(),
                     [](const recipeingredient& a, const recipeingredient& b) { return a.ingorder < b.ingorder; });
}

std::string recipeingredientDisplay::LineText(const recipeingredient& ingredient, const std::string& bullet)
{
    std::string text;
    if (ingredient.valuesDisplay.empty()) {
        text = withoutLeadingSpace(ingredient.showname);
    } else {
        bool plural = ingredient.value > 1.0f && !ingredient.plural.empty();
        text = ingredient.valuesDisplay + (plural ? ingredient.showplural : ingredient.showname);
    }
    return bullet + " " + text;
}

} // namespace brazzly
