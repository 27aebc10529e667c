#pragma once
// Where content sits inside a rectangle: a text's lines, a stack's children.

namespace platform::ui {

enum class Alignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// 0 left, 0.5 centre, 1 right.
inline float horizontalFraction(Alignment alignment)
{
    switch (alignment) {
    case Alignment::UpperLeft:
    case Alignment::MiddleLeft:
    case Alignment::LowerLeft:
        return 0.0f;
    case Alignment::UpperCenter:
    case Alignment::MiddleCenter:
    case Alignment::LowerCenter:
        return 0.5f;
    default:
        return 1.0f;
    }
}

// 0 top, 0.5 middle, 1 bottom: measured downwards, as text and stacks fill.
inline float verticalFraction(Alignment alignment)
{
    switch (alignment) {
    case Alignment::UpperLeft:
    case Alignment::UpperCenter:
    case Alignment::UpperRight:
        return 0.0f;
    case Alignment::MiddleLeft:
    case Alignment::MiddleCenter:
    case Alignment::MiddleRight:
        return 0.5f;
    default:
        return 1.0f;
    }
}

} // namespace platform::ui
