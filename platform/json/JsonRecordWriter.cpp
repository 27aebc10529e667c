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
    return nearest;
}

} // namespace platform
