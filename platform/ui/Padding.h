#pragma once
// Space a stack keeps free inside its edges, in scene units.

namespace platform::ui {

struct Padding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;

    // Along an axis: 0 is left + right, 1 is top + bottom.
    float total(int axis) const { return axis == 0 ? left + right : top + bottom; }
    bool operator==(const Padding&) const = default;
};

} // namespace platform::ui
