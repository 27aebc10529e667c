#pragma once
// A record read from a table row by its plain fields only. A record that
// carries lists of records (a recipe and its ingredient lines) cannot be
// selected as it is, since no column holds a list; wrapped in PlainFields
// it can, and its lists stay absent for their own queries to fill. (A
// record that marks a key field with `v.key` is not meant for this.)
//
//     auto rows = store.select<PlainFields<recipeDetailsRows>>("SELECT * FROM recipe WHERE id = ?", id);
//     recipeDetailsRows details = std::move(rows->front().record);

#include "platform/json/RecordFields.h"

#include <type_traits>

namespace server {

template <class Record>
struct PlainFields {
    Record record;

    template <class Visitor>
    void fields(Visitor& v)
    {
        auto plainOnly = [&v](const char* name, auto& field) {
            if constexpr (!platform::IsRecordList<std::remove_cvref_t<decltype(field)>>::value)
                v(name, field);
        };
        record.fields(plainOnly);
    }
};

} // namespace server
