#pragma once
// One value to bind into a statement: null, an integer, a real, a text or a
// blob. It converts implicitly from the usual C++ types so a call can read
// `store.select<Row>("SELECT * FROM t WHERE id = ? AND name = ?", 7, name)`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

using SqliteBlob = std::vector<std::uint8_t>;

class SqliteValue {
public:
    using Storage = std::variant<std::nullptr_t, std::int64_t, double, std::string, SqliteBlob>;

    SqliteValue() : m_value(nullptr) {}
    SqliteValue(std::nullptr_t) : m_value(nullptr) {}
    SqliteValue(int value) : m_value(std::int64_t{value}) {}
    SqliteValue(long value) : m_value(std::int64_t{value}) {}
    SqliteValue(long long value) : m_value(std::int64_t{value}) {}
    SqliteValue(float value) : m_value(double{value}) {}
    SqliteValue(double value) : m_value(value) {}
    SqliteValue(const char* text) : m_value(std::string(text)) {}
    SqliteValue(std::string_view text) : m_value(std::string(text)) {}
    SqliteValue(std::string text) : m_value(std::move(text)) {}
    SqliteValue(SqliteBlob blob) : m_value(std::move(blob)) {}

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }
    const Storage& storage() const { return m_value; }

private:
    Storage m_value;
};

} // namespace platform
