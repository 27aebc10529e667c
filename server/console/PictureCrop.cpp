/*
 * Works out which pixels of a picture to keep, as a rectangle of a wanted shape. A crop holds
 * either a drawn rectangle or a focus point, and parsing checks only the text, since the picture's
 * size is not known until choose is called. A drawn rectangle is then accepted as it stands or
 * refused with a message, never adjusted, while a focus point yields the largest rectangle that
 * fits, pushed back inside the edges.
 */
#include "server/console/PictureCrop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace server::console {

namespace {

// A drawn rectangle is whole pixels, so its shape is only near the one
// wanted; further off than this it would show stretched.
constexpr double shapeTolerance = 0.02;

// Empty parts are kept, so "1,2," gives three parts and an empty text gives one; the callers'
// checks of the count rely on this. The parts are views into the text and must not outlive it.
std::vector<std::string_view> partsOf(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

std::optional<int> wholeNumber(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12px" and " 12" are refused. A minus sign does parse;
    // within turns down negative corners and sizes later.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> fraction(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", and a nan would slip past the range comparisons in
    // parseFocus.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

PictureCrop PictureCrop::rectangle(Rectangle area)
{
    PictureCrop crop;
    crop.m_rectangle = area;
    return crop;
}

PictureCrop PictureCrop::focus(double x, double y)
{
    PictureCrop crop;
    crop.m_x = std::clamp(x, 0.0, 1.0);
    crop.m_y = std::clamp(y, 0.0, 1.0);
    return crop;
}

std::optional<PictureCrop> PictureCrop::parseRectangle(std::string_view text)
{
    auto parts = partsOf(text);
    if (parts.size() != 4)
        return std::nullopt;
    Rectangle area;
    int* fields[] = {&area.left, &area.top, &area.width, &area.height};
    for (std::size_t i = 0; i < 4; ++i) {
        auto value = wholeNumber(parts[i]);
        if (!value)
            return std::nullopt;
        *fields[i] = *value;
    }
    return rectangle(area);
}

std::optional<PictureCrop> PictureCrop::parseFocus(std::string_view text)
{
    auto parts = partsOf(text);
    if (parts.size() != 2)
        return std::nullopt;
    auto x = fraction(parts[0]);
    auto y = fraction(parts[1]);
    if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1)
        return std::nullopt;
    return focus(*x, *y);
}

PictureCrop::Choice PictureCrop::choose(int width, int height, int aspectWidth, int aspectHeight) const
{
    if (width <= 0 || height <= 0 || aspectWidth <= 0 || aspectHeight <= 0)
        return {{}, "the picture has no area"};
    return m_rectangle ? within(width, height, aspectWidth, aspectHeight)
                       : around(width, height, aspectWidth, aspectHeight);
}

PictureCrop::Choice PictureCrop::around(int width, int height, int aspectWidth, int aspectHeight) const
{
    // The widest rectangle of the shape that fits, then slid so its middle
    // is as near the focus as the picture's edges allow.
    Rectangle area;
    // Cross-multiplied in 64 bits, which compares the shapes without division or int overflow. A
    // 4000 x 3000 picture at 16:9 gives 36000 against 48000, so it keeps its full width and a
    // height of 4000 * 9 / 16 = 2250.
    if (static_cast<long long>(width) * aspectHeight >= static_cast<long long>(height) * aspectWidth) {
        area.height = height;
        area.width = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * aspectWidth / aspectHeight)));
        area.width = std::min(area.width, width);
    } else {
        area.width = width;
        area.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * aspectHeight / aspectWidth)));
        area.height = std::min(area.height, height);
    }
    // In that 16:9 example a focus y of 0.9 asks for a top of 2700 - 1125 = 1575, and the clamp
    // brings it back to 3000 - 2250 = 750.
    area.left = std::clamp(static_cast<int>(std::lround(m_x * width - area.width / 2.0)), 0, width - area.width);
    area.top = std::clamp(static_cast<int>(std::lround(m_y * height - area.height / 2.0)), 0, height - area.height);
    return {area, {}};
}

PictureCrop::Choice PictureCrop::within(int width, int height, int aspectWidth, int aspectHeight) const
{
    const Rectangle& area = *m_rectangle;
    if (area.width <= 0 || area.height <= 0)
        return {{}, "the chosen part of the picture is empty"};
    // Compared by subtraction because left + width could overflow on huge input; both sizes are
    // known to be positive here.
    bool inside = area.left >= 0 && area.top >= 0 && area.left <= width - area.width &&
                  area.top <= height - area.height;
    if (!inside)
        return {{}, "the chosen part reaches outside the picture (" + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels)"};
    // The ratio is 1.0 for an exact match. A 20 x 12 rectangle at 16:9 gives 180 / 192 = 0.9375,
    // which is off by 0.0625 but passes, since 1 / 12 is larger than that.
    double shape = static_cast<double>(area.width) * aspectHeight / (static_cast<double>(area.height) * aspectWidth);
    // One pixel either way is always allowed: small rectangles round coarsely.
    double oneOff = 1.0 / std::min(area.width, area.height);
    if (std::fabs(shape - 1.0) > std::max(shapeTolerance, oneOff))
        return {{}, "the chosen part must be " + std::to_string(aspectWidth) + ":" + std::to_string(aspectHeight) +
                        ", as the app shows it"};
    return {area, {}};
}

} // namespace server::console
