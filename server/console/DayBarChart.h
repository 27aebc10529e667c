#pragma once
// A bar chart of one count per day, drawn on the server as SVG so the
// console needs no chart code of its own. Every text in it (the title, the
// day labels) is escaped: a recipe named "<script>" is only ever shown.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server::console {

class DayBarChart {
public:
    struct Size {
        int width = 720;
        int height = 240;
    };

    struct Day {
        std::string day; // YYYY-MM-DD
        std::int64_t count = 0;
    };

    static std::string svg(std::string_view title, const std::vector<Day>& days, Size size);

    // Text made safe for SVG (XML) text and attribute values.
    static std::string escaped(std::string_view text);
};

} // namespace server::console
