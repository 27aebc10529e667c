#pragma once
// Writes a record (see RecordFields.h) as one JSON object, its fields in the
// order the record names them. Absent texts and absent lists are left out,
// so reading the text back gives the same record. Most callers want
// writeRecord() in JsonRecord.h.

#include "platform/json/RecordFields.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class JsonRecordWriter : public FieldVisitor<JsonRecordWriter> {
public:
    template <class Record>
    static nlohmann::ordered_json write(const Record& record)
    {
        JsonRecordWriter writer;
        visitFields(record, writer);
        return std::move(writer.m_object);
    }

    void operator()(const char* name, int& field) { m_object[name] = field; }
    void operator()(const char* name, std::int64_t& field) { m_object[name] = field; }
    void operator()(const char* name, float& field) { m_object[name] = shortestDouble(field); }
    void operator()(const char* name, double& field) { m_object[name] = field; }
    void operator()(const char* name, std::string& field) { m_object[name] = field; }

    void operator()(const char* name, std::optional<std::string>& field)
    {
        if (field)
            m_object[name] = *field;
    }

    template <class Record>
    void operator()(const char* name, std::optional<std::vector<Record>>& field)
    {
        if (!field)
            return;
        auto list = nlohmann::ordered_json::array();
        for (const auto& element : *field)
            list.push_back(write(element));
        m_object[name] = std::move(list);
    }

    template <class Field>
    void operator()(const char*, Field&)
    {
        static_assert(sizeof(Field) == 0,
            "a JSON record field must be int, std::int64_t, float, double, std::string, "
            "std::optional<std::string> or std::optional<std::vector<Record>>");
    }

    // The double nearest to the float's shortest decimal form, so 0.1f is
    // written as 0.1 rather than 0.10000000149011612; the float's exact
    // value where that double would not read back as the same float.
    static double shortestDouble(float value);

private:
    nlohmann::ordered_json m_object = nlohmann::ordered_json::object();
};

} // namespace platform
