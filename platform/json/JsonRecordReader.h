#pragma once
// Reads one JSON object into a record (see RecordFields.h), field by field:
//
// - keys match field names exactly, letter case included; other keys are
//   ignored;
// - an absent key, or a null, leaves the field as it was;
// - int fields take JSON integers (also a number with no fraction, such as
//   3.0) and decimal integer strings such as "12";
// - float fields take JSON numbers and numeric strings such as "1.5";
// - text fields take JSON strings only;
// - list fields take arrays of objects, each read the same way; an empty
//   array gives an empty list, which differs from an absent one.
//
// Any other value fails the read with a message naming the field's path
// ("items[2].value"). Most callers want readRecord() in JsonRecord.h.

#include "platform/base/Result.h"
#include "platform/json/RecordFields.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class JsonRecordReader : public FieldVisitor<JsonRecordReader> {
public:
    // `object` must be a JSON object and outlive the reader; `path` names it
    // in error messages.
    JsonRecordReader(const nlohmann::json& object, std::string path)
        : m_object(object)
        , m_path(std::move(path))
    {
    }

    template <class Record>
    static Result<Record> read(const nlohmann::json& value, const std::string& path)
    {
        if (!value.is_object())
            return makeError(describePath(path) + "expected a JSON object, got " + describe(value));
        Record record;
        JsonRecordReader reader(value, path);
        visitFields(record, reader);
        if (reader.m_error)
            return *reader.m_error;
        return record;
    }

    void operator()(const char* name, int& field) { readWith(name, field, &readInt); }
    void operator()(const char* name, std::int64_t& field) { readWith(name, field, &readInt64); }
    void operator()(const char* name, float& field) { readWith(name, field, &readFloat); }
    void operator()(const char* name, double& field) { readWith(name, field, &readDouble); }
    void operator()(const char* name, std::string& field) { readWith(name, field, &readText); }

    void operator()(const char* name, std::optional<std::string>& field)
    {
        std::string text;
        if (readWith(name, text, &readText))
            field = std::move(text);
    }

    template <class Record>
    void operator()(const char* name, std::optional<std::vector<Record>>& field)
    {
        const nlohmann::json* value = present(name);
        if (!value)
            return;
        if (!value->is_array()) {
            fail(name, "expected an array of objects, got " + describe(*value));
            return;
        }
        std::vector<Record> list;
        list.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i) {
            auto element = read<Record>((*value)[i], fieldPath(name) + "[" + std::to_string(i) + "]");
            if (!element) {
                m_error = element.error();
                return;
            }
            list.push_back(std::move(element).value());
        }
        field = std::move(list);
    }

    template <class Field>
    void operator()(const char*, Field&)
    {
        static_assert(sizeof(Field) == 0,
            "a JSON record field must be int, std::int64_t, float, double, std::string, "
            "std::optional<std::string> or std::optional<std::vector<Record>>");
    }

    // The conversions, one JSON value to one field type; an error text
    // (without the field's name) when the value does not fit.
    static Result<int> readInt(const nlohmann::json& value);
    static Result<std::int64_t> readInt64(const nlohmann::json& value);
    static Result<float> readFloat(const nlohmann::json& value);
    static Result<double> readDouble(const nlohmann::json& value);
    static Result<std::string> readText(const nlohmann::json& value);

    // "string \"abc\"", "object", "boolean true": for error messages.
    static std::string describe(const nlohmann::json& value);

private:
    // The field's value, or null when the key is absent, null, or an
    // earlier field already failed.
    const nlohmann::json* present(const char* name) const;
    std::string fieldPath(const char* name) const;
    static std::string describePath(const std::string& path);
    void fail(const char* name, const std::string& reason);

    template <class Field, class Value>
    bool readWith(const char* name, Field& field, Result<Value> (*convert)(const nlohmann::json&))
    {
        const nlohmann::json* value = present(name);
        if (!value)
            return false;
        auto converted = convert(*value);
        if (!converted) {
            fail(name, converted.errorText());
            return false;
        }
        field = std::move(converted).value();
        return true;
    }

    const nlohmann::json& m_object;
    std::string m_path;
    std::optional<Error> m_error;
};

} // namespace platform
