#pragma once
// What every route family whose answers have no error format of their own
// (the recipe API, the console) says while the database is away, so a
// client or operator reads one sentence for one condition.

namespace server::http {

inline constexpr const char* databaseAwayMessage = "the database is unavailable, try again shortly";

} // namespace server::http
