/*
 * Builds a bar chart as one SVG string, appended from front to back. svg() settles the canvas size
 * and the highest count first, since the scale and the bar heights depend on them, then writes the
 * title, the scale and one bar per day. The title and day texts go through escaped() on their way
 * into the markup. Nothing is kept between calls.
 */
#include "server/console/DayBarChart.h"

#include <algorithm>
#include <cstdio>

namespace server::console {

namespace {

// Room for the title above, the day labels below and the scale on the left.
constexpr int titleRoom = 28;
constexpr int labelRoom = 24;
constexpr int scaleRoom = 48;
// At most this many day labels, so they never overlap.
constexpr std::size_t mostLabels = 8;

std::string number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

} // namespace

std::string DayBarChart::escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Works byte by byte; the bytes of a multi-byte UTF-8 character are 0x80 or above, and the
    // unsigned cast below keeps them from counting as control characters.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // XML 1.0 allows no control characters but tab and line breaks.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out.push_back(' ');
            else
                out.push_back(c);
        }
    }
    return out;
}

std::string DayBarChart::svg(std::string_view title, const std::vector<Day>& days, Size size)
{
    // A tiny or negative size is raised so that 40 units of plot remain each way: 0 x 0 becomes 88
    // x 92.
    const int width = std::max(size.width, scaleRoom + 40);
    const int height = std::max(size.height, titleRoom + labelRoom + 40);
    const double plotWidth = width - scaleRoom;
    const double plotHeight = height - titleRoom - labelRoom;
    // Starting at 0 means an empty list or all-zero counts leave it 0, which the bar height below
    // checks before dividing.
    std::int64_t highest = 0;
    for (const Day& day : days)
        highest = std::max(highest, day.count);

    const std::string name = escaped(title);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\" role=\"img\" aria-label=\"" + name + "\">";
    out += "<title>" + name + "</title>";
    out += "<text x=\"" + std::to_string(scaleRoom) + "\" y=\"18\" font-family=\"sans-serif\" font-size=\"14\">" +
           name + "</text>";
    // SVG's y grows downwards, so bars start at baseline minus their height. At 240 high the plot
    // is 188 and the baseline 216.
    const double baseline = titleRoom + plotHeight;
    out += "<text x=\"" + std::to_string(scaleRoom - 6) + "\" y=\"" + number(titleRoom + 10) +
           "\" text-anchor=\"end\" font-family=\"sans-serif\" font-size=\"11\">" + std::to_string(highest) + "</text>";
    out += "<text x=\"" + std::to_string(scaleRoom - 6) + "\" y=\"" + number(baseline) +
           "\" text-anchor=\"end\" font-family=\"sans-serif\" font-size=\"11\">0</text>";
    out += "<line x1=\"" + std::to_string(scaleRoom) + "\" y1=\"" + number(baseline) + "\" x2=\"" +
           std::to_string(width) + "\" y2=\"" + number(baseline) + "\" stroke=\"#888\"/>";

    const double slot = days.empty() ? plotWidth : plotWidth / double(days.size());
    // Rounds up, so 30 days give (30 + 7) / 8 = 4: days 0, 4 and so on to 28 are labelled, eight
    // in all.
    const std::size_t labelEvery = std::max<std::size_t>(1, (days.size() + mostLabels - 1) / mostLabels);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const Day& day = days[i];
        const double barHeight = highest > 0 ? plotHeight * double(day.count) / double(highest) : 0;
        // A bar fills the middle 80% of its slot, with a tenth left free on either side.
        const double x = scaleRoom + slot * double(i) + slot * 0.1;
        out += "<rect x=\"" + number(x) + "\" y=\"" + number(baseline - barHeight) + "\" width=\"" +
               number(slot * 0.8) + "\" height=\"" + number(barHeight) + "\" fill=\"#b5472a\"><title>" +
               escaped(day.day) + ": " + std::to_string(day.count) + "</title></rect>";
        // The label drops the year, "2024-03-07" becoming "03-07"; substr throws on a day text
        // shorter than five characters.
        if (i % labelEvery == 0)
            out += "<text x=\"" + number(x) + "\" y=\"" + number(baseline + 16) +
                   "\" font-family=\"sans-serif\" font-size=\"10\">" + escaped(day.day.substr(5)) + "</text>";
    }
    out += "</svg>";
    return out;
}

} // namespace server::console
