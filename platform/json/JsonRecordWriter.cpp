#include "platform/json/JsonRecordWriter.h"

#include <charconv>
#include <cmath>

namespace platform {

double JsonRecordWriter::shortestDouble(float value)
{
    if (!std::isfinite(value))
        return value;
    char text[64];
    auto written = std::to_chars(text, text + sizeof text, value);
    double nearest = value;
    std::from_chars(text, written.ptr, nearest);
    // Read as a double and then made a float, the shortest text of a very
    // few floats (7.03853069e-26 is one) lands on their neighbour; those are
    // written exactly instead.
    return static_cast<float>(nearest) == value ? nearest : static_cast<double>(value);
}

} // namespace platform
