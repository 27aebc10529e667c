#pragma once
// How a record type describes its fields, once, for every mapper: the JSON
// reader and writer (platform/json) and the SQLite record store
// (platform/sqlite).
//
// A record is a plain struct with a member function template `fields` that
// names each field, in order, to a visitor:
//
//     struct itemsMap {
//         std::string heading;
//         int item = 0;
//         float value = 0;
//
//         template <class Visitor>
//         void fields(Visitor& v)
//         {
//             v("heading", heading);
//             v("item", item);
//             v("value", value);
//         }
//     };
//
//     struct recipeDetailsRows {
//         int id = 0;
//         std::string name;
//         std::optional<std::vector<itemsMap>> items; // absent list != empty list
//
//         template <class Visitor>
//         void fields(Visitor& v)
//         {
//             v("id", id);
//             v("name", name);
//             v("items", items);
//         }
//     };
//
// A record kept in a table also names its table and marks its key field
// with `v.key` instead of `v`:
//
//     struct bz_favs {
//         static constexpr const char* tableName = "bz_favs";
//         int id = 0;
//         std::string name;
//         std::string image;
//
//         template <class Visitor>
//         void fields(Visitor& v)
//         {
//             v.key("id", id);
//             v("name", name);
//             v("image", image);
//         }
//     };
//
// Field types: int, std::int64_t, float, double, std::string,
// std::optional<std::string> (absent or NULL is nullopt) and, for JSON only,
// std::optional<std::vector<Record>> for lists of records. A mapper that
// meets a type it cannot handle fails to compile with a message.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

// Runs a visitor over a record's fields.
template <class Record, class Visitor>
void visitFields(Record& record, Visitor& visitor)
{
    record.fields(visitor);
}

// Runs a read-only visitor (a writer or a binder) over a const record.
// `fields` is one non-const template so that each record names its fields
// once; visitors given a const record only read the fields, which keeps
// this cast sound.
template <class Record, class Visitor>
void visitFields(const Record& record, Visitor& visitor)
{
    const_cast<Record&>(record).fields(visitor);
}

template <class T>
struct IsRecordList : std::false_type {};

template <class Record>
struct IsRecordList<std::optional<std::vector<Record>>> : std::true_type {
    using Element = Record;
};

template <class T>
struct IsOptionalText : std::false_type {};

template <>
struct IsOptionalText<std::optional<std::string>> : std::true_type {};

// Every visitor answers `key` the same way as an ordinary field unless it
// cares about keys; mappers derive from this to inherit that.
template <class Visitor>
struct FieldVisitor {
    template <class Field>
    void key(const char* name, Field& field)
    {
        static_cast<Visitor&>(*this)(name, field);
    }
};

} // namespace platform
