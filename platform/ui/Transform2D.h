#pragma once
// An affine map of the plane: rotation and translation (and the canvas
// scale). Maps an object's local coordinates to canvas or screen coordinates.
//
//   | a  c  tx |
//   | b  d  ty |

#include "platform/ui/Vec2.h"

#include <cmath>
#include <numbers>

namespace platform::ui {

struct Transform2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform2D translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Transform2D scale(float s) { return {s, 0, 0, s, 0, 0}; }

    // Turns counter-clockwise by `degrees` about `center` (y up).
    static Transform2D rotationAbout(Vec2 center, float degrees)
    {
        float radians = degrees * std::numbers::pi_v<float> / 180.0f;
        float cs = std::cos(radians);
        float sn = std::sin(radians);
        Transform2D r{cs, sn, -sn, cs, 0, 0};
        return translation(center) * r * translation(Vec2{} - center);
    }

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    // this * o: first o, then this.
    Transform2D operator*(const Transform2D& o) const
    {
        return {a * o.a + c * o.b,       b * o.a + d * o.b,
                a * o.c + c * o.d,       b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }

    Transform2D inverse() const
    {
        float det = a * d - b * c;
        if (det == 0)
            return {};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }

    bool isAxisAligned() const { return b == 0 && c == 0; }
};

} // namespace platform::ui
