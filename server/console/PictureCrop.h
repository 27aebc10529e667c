#pragma once
// Which part of an uploaded picture is kept: a rectangle the editor drew,
// or a point the picture should stay centred on (the largest rectangle of
// the wanted shape around it). Coordinates are of the picture as it is
// shown, after its orientation is applied.

#include <optional>
#include <string>
#include <string_view>

namespace server::console {

class PictureCrop {
public:
    struct Rectangle {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rectangle&) const = default;
    };

    // The whole picture, centred: the largest rectangle around the middle.
    PictureCrop() = default;
    static PictureCrop rectangle(Rectangle area);
    // x and y from 0 (left, top) to 1 (right, bottom).
    static PictureCrop focus(double x, double y);

    // "left,top,width,height" for a rectangle, "x,y" for a focus point;
    // nothing when the text is neither.
    static std::optional<PictureCrop> parseRectangle(std::string_view text);
    static std::optional<PictureCrop> parseFocus(std::string_view text);

    // The rectangle kept of a picture of width x height for a shape of
    // aspectWidth:aspectHeight, or a message saying why there is none (a
    // rectangle outside the picture, or one of another shape).
    struct Choice {
        Rectangle area;
        std::string problem;
        bool ok() const { return problem.empty(); }
    };
    Choice choose(int width, int height, int aspectWidth, int aspectHeight) const;

private:
    Choice around(int width, int height, int aspectWidth, int aspectHeight) const;
    Choice within(int width, int height, int aspectWidth, int aspectHeight) const;

    std::optional<Rectangle> m_rectangle;
    double m_x = 0.5;
    double m_y = 0.5;
};

} // namespace server::console
