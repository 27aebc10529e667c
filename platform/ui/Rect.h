#pragma once
// An axis-aligned rectangle: lower-left corner (x, y) and size. y points up.

#include "platform/ui/Vec2.h"

#include <algorithm>

namespace platform::ui {

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    constexpr float left() const { return x; }
    constexpr float right() const { return x + width; }
    constexpr float bottom() const { return y; }
    constexpr float top() const { return y + height; }
    constexpr Vec2 position() const { return {x, y}; }
    constexpr Vec2 size() const { return {width, height}; }
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr bool empty() const { return width <= 0 || height <= 0; }

    // Edges count as inside on the lower-left and outside on the upper-right,
    // so two rectangles that touch never both take the same point.
    constexpr bool contains(Vec2 p) const
    {
        return p.x >= left() && p.x < right() && p.y >= bottom() && p.y < top();
    }

    constexpr Rect intersected(const Rect& o) const
    {
        float l = std::max(left(), o.left());
        float b = std::max(bottom(), o.bottom());
        float r = std::min(right(), o.right());
        float t = std::min(top(), o.top());
        return {l, b, std::max(0.0f, r - l), std::max(0.0f, t - b)};
    }

    // The smallest rectangle around both.
    constexpr Rect united(const Rect& o) const
    {
        float l = std::min(left(), o.left());
        float b = std::min(bottom(), o.bottom());
        float r = std::max(right(), o.right());
        float t = std::max(top(), o.top());
        return {l, b, r - l, t - b};
    }

    // Overlap, edges included.
    constexpr bool touches(const Rect& o) const
    {
        return left() <= o.right() && o.left() <= right() && bottom() <= o.top() && o.bottom() <= top();
    }

    constexpr bool operator==(const Rect&) const = default;
};

} // namespace platform::ui
