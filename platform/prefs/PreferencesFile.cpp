/*
 * Converts between a map of typed values and versioned JSON text. parse() checks from the outside
 * in (syntax, root object, version, "values") and then reads the entries one by one; the first bad
 * one fails the whole parse, so a caller gets every value or an error. format() writes the same
 * shape, with the type named beside each value so that an int and a float stay distinct.
 */
#include "platform/prefs/PreferencesFile.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace platform {

namespace {

using Json = nlohmann::json;

constexpr const char* formatKey = "brazzly-preferences";
constexpr int formatVersion = 1;

Json floatToJson(float value)
{
    // The library would write a non-finite number as null, which floatFromJson refuses, so these
    // become texts.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Widening to double is exact, so a finite float comes back unchanged.
    return static_cast<double>(value);
}

Result<float> floatFromJson(const Json& json)
{
    // Integers count as numbers here, so {"float": 2} reads as 2.0.
    if (json.is_number())
        return static_cast<float>(json.get<double>());
    if (json == "nan")
        return std::numeric_limits<float>::quiet_NaN();
    if (json == "inf")
        return std::numeric_limits<float>::infinity();
    if (json == "-inf")
        return -std::numeric_limits<float>::infinity();
    return makeError("not a float");
}

Result<int> intFromJson(const Json& json)
{
    // Must come before the signed branch, whose test is also true for unsigned numbers. There
    // 18446744073709551615 would turn into -1 and pass the range check.
    if (json.is_number_unsigned()) {
        auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return makeError("int out of range");
        return static_cast<int>(value);
    }
    // Negative integers arrive here. A number written as 1.0 is stored as floating point and falls
    // through to the error.
    if (json.is_number_integer()) {
        auto value = json.get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return makeError("int out of range");
        return static_cast<int>(value);
    }
    return makeError("not an int");
}

// One entry is an object with exactly one member: "int", "float" or "text".
Result<PreferencesFile::Value> valueFromJson(const Json& entry)
{
    using Value = PreferencesFile::Value;
    if (!entry.is_object() || entry.size() != 1)
        return makeError("an entry is not a one-member object");
    auto member = entry.begin();
    const std::string& type = member.key();
    const Json& json = member.value();
    if (type == "int") {
        auto value = intFromJson(json);
        if (!value)
            return value.error();
        return Value(*value);
    }
    if (type == "float") {
        auto value = floatFromJson(json);
        if (!value)
            return value.error();
        return Value(*value);
    }
    if (type == "text" && json.is_string())
        return Value(json.get<std::string>());
    return makeError("an entry has the unknown type or wrong value \"" + type + "\"");
}

} // namespace

Result<PreferencesFile::Values> PreferencesFile::parse(std::string_view text)
{
    // With exceptions off, bad syntax yields a discarded value instead of a throw.
    Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return makeError("not valid JSON");
    if (!document.is_object())
        return makeError("not a JSON object");
    auto version = document.find(formatKey);
    if (version == document.end() || *version != formatVersion)
        return makeError("missing or unknown format version");
    auto entries = document.find("values");
    if (entries == document.end() || !entries->is_object())
        return makeError("no \"values\" object");
    Values values;
    for (const auto& [key, entry] : entries->items()) {
        auto value = valueFromJson(entry);
        if (!value)
            return makeError(value.errorText() + " (key \"" + key + "\")");
        // The parser has already merged repeated keys, so emplace does not meet an existing one.
        values.emplace(key, std::move(*value));
    }
    return values;
}

std::string PreferencesFile::format(const Values& values)
{
    // Made an object explicitly so that an empty map is written as {} and not null, which parse()
    // would reject.
    Json entries = Json::object();
    for (const auto& [key, value] : values) {
        // The doubled braces below make a one-member object: the library reads a list of pairs
        // that start with a string as an object.
        if (auto* number = std::get_if<int>(&value))
            entries[key] = {{"int", *number}};
        else if (auto* real = std::get_if<float>(&value))
            entries[key] = {{"float", floatToJson(*real)}};
        else
            entries[key] = {{"text", std::get<std::string>(value)}};
    }
    Json document = {{formatKey, formatVersion}, {"values", std::move(entries)}};
    // The replace handler matters because the default one throws on invalid UTF-8.
    return document.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace platform
