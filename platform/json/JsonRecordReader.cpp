/*
 * Converts single JSON values to field types and words the errors for those that do not fit. The
 * header's visitor operators fetch a value with present(), hand it to a read function and report a
 * failure through fail(), which fills m_error. From then on present() answers null, so later
 * fields are skipped and the first error is the one returned.
 */
#include "platform/json/JsonRecordReader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {

namespace {

template <class Number>
Result<Number> numberFromText(const std::string& text, const char* expected)
{
    Number number{};
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [stop, error] = std::from_chars(begin, end, number);
    if (error == std::errc::result_out_of_range)
        return makeError("the number in string \"" + text + "\" is out of range");
    // The whole string must be the number: "12px" stops early, and from_chars takes neither a
    // leading space nor a plus sign. Read as an integer, "3.0" stops at the point and is refused,
    // although the JSON number 3.0 is accepted.
    if (error != std::errc() || stop != end || text.empty())
        return makeError(std::string("expected ") + expected + ", got string \"" + text + "\"");
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars also reads "inf" and "nan", which no sender means.
        if (!std::isfinite(number))
            return makeError(std::string("expected ") + expected + ", got string \"" + text + "\"");
    }
    return number;
}

template <class Integer>
Result<Integer> integerFrom(const nlohmann::json& value)
{
    constexpr auto low = std::numeric_limits<Integer>::min();
    constexpr auto high = std::numeric_limits<Integer>::max();
    const char* expected = "an integer";
    // Must come before the signed test, since is_number_integer() is also true for unsigned
    // values: 18446744073709551615 read as int64 would turn into -1 and pass the range check.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(high))
            return makeError("the integer " + std::to_string(number) + " is out of range");
        return static_cast<Integer>(number);
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < low || number > high)
            return makeError("the integer " + std::to_string(number) + " is out of range");
        return static_cast<Integer>(number);
    }
    // The parser stores 1e3 as a float too, so it arrives here and gives 1000. For int the upper
    // bound is 2147483648: 2147483647.0 passes and 2147483648.0 is refused.
    if (value.is_number_float()) {
        // A number with no fraction, such as 3.0, is still an integer.
        double number = value.get<double>();
        if (std::trunc(number) != number)
            return makeError("expected an integer, got number " + value.dump());
        // low and high + 1 are powers of two, so both are exact as doubles.
        if (number < static_cast<double>(low) || number >= -static_cast<double>(low))
            return makeError("the integer " + value.dump() + " is out of range");
        return static_cast<Integer>(number);
    }
    if (value.is_string())
        return numberFromText<Integer>(value.get_ref<const std::string&>(), expected);
    return makeError(std::string("expected ") + expected + ", got " + JsonRecordReader::describe(value));
}

} // namespace

Result<int> JsonRecordReader::readInt(const nlohmann::json& value)
{
    return integerFrom<int>(value);
}

Result<std::int64_t> JsonRecordReader::readInt64(const nlohmann::json& value)
{
    return integerFrom<std::int64_t>(value);
}

Result<double> JsonRecordReader::readDouble(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return numberFromText<double>(value.get_ref<const std::string&>(), "a number");
    return makeError("expected a number, got " + describe(value));
}

Result<float> JsonRecordReader::readFloat(const nlohmann::json& value)
{
    // Strings are parsed straight to float; going through double would round twice and could land
    // on a neighbouring float.
    if (value.is_string())
        return numberFromText<float>(value.get_ref<const std::string&>(), "a number");
    auto number = readDouble(value);
    if (!number)
        return number.error();
    // Converting a double beyond float's range is undefined, so refuse it.
    if (std::fabs(*number) > static_cast<double>(std::numeric_limits<float>::max()))
        return makeError("the number " + value.dump() + " is out of range");
    return static_cast<float>(*number);
}

Result<std::string> JsonRecordReader::readText(const nlohmann::json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return makeError("expected a string, got " + describe(value));
}

std::string JsonRecordReader::describe(const nlohmann::json& value)
{
    constexpr std::size_t limit = 40;
    // Containers are named by type alone, which keeps their contents out of the message.
    if (value.is_object() || value.is_array() || value.is_discarded())
        return value.type_name();
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > limit)
        text = text.substr(0, limit) + "...";
    return std::string(value.type_name()) + " " + text;
}

const nlohmann::json* JsonRecordReader::present(const char* name) const
{
    if (m_error)
        return nullptr;
    auto found = m_object.find(name);
    if (found == m_object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string JsonRecordReader::fieldPath(const char* name) const
{
    // In the third element of "items" m_path is "items[2]", so "value" becomes "items[2].value";
    // at the top level m_path is empty and no dot is added.
    return m_path.empty() ? std::string(name) : m_path + "." + name;
}

std::string JsonRecordReader::describePath(const std::string& path)
{
    return path.empty() ? std::string() : "field \"" + path + "\": ";
}

void JsonRecordReader::fail(const char* name, const std::string& reason)
{
    // Errors from list elements are stored without passing through here, because they already
    // carry their full path.
    m_error = makeError("field \"" + fieldPath(name) + "\": " + reason);
}

} // namespace platform
