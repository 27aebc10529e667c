#pragma once
// JSON text to and from records (see RecordFields.h for how a record names
// its fields):
//
//     auto rows = platform::readRecord<recipeRows>(answerText);
//     if (!rows)
//         return log(rows.errorText());
//     std::string text = platform::writeRecord(*rows);
//
// The text must hold one JSON object; a bare array, a number, an empty text
// or invalid JSON cannot be read. The field rules are in JsonRecordReader.h.
// Nothing here throws.

#include "platform/base/Result.h"
#include "platform/json/JsonRecordReader.h"
#include "platform/json/JsonRecordWriter.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace platform {

// Parses the text as JSON; an error when it is empty or not valid JSON.
Result<nlohmann::json> parseJson(std::string_view text);

// Writes JSON as compact text; bytes that are not UTF-8 become U+FFFD.
std::string jsonText(const nlohmann::ordered_json& value);

template <class Record>
Result<Record> readRecord(std::string_view text)
{
    auto json = parseJson(text);
    if (!json)
        return json.error();
    try {
        return JsonRecordReader::read<Record>(*json, "");
    } catch (const nlohmann::json::exception& error) {
        // The reader checks every type before it reads, so this is only a
        // last guard that keeps exceptions inside this library.
        return makeError(std::string("cannot read JSON: ") + error.what());
    }
}

template <class Record>
std::string writeRecord(const Record& record)
{
    return jsonText(JsonRecordWriter::write(record));
}

} // namespace platform
