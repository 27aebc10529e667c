#pragma once
// A record's id as a page sends it in JSON: a whole number from 1 to the
// largest int. A larger one is refused rather than wrapped into another
// record's id.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace server::console {

inline std::optional<int> recordIdIn(const nlohmann::json& value)
{
    constexpr std::int64_t largest = std::numeric_limits<int>::max();
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(largest)
                   ? std::optional<int>(static_cast<int>(value.get<std::uint64_t>()))
                   : std::nullopt;
    if (value.is_number_integer() && value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= largest)
        return static_cast<int>(value.get<std::int64_t>());
    return std::nullopt;
}

} // namespace server::console
