#pragma once
// What an object asks of a stack along one axis: the least room it needs,
// the room it would like, and its share of any room left over.

namespace platform::ui {

struct LayoutSizes {
    float min = 0;
    float preferred = 0;
    float flexible = 0;
    bool operator==(const LayoutSizes&) const = default;
};

} // namespace platform::ui
