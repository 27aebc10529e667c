#pragma once
// A cooking-time entry: the recipes whose total time lies in
// fromMinutes..toMinutes, both included.

#include <string>

namespace server::console {

struct CookingTimeRecord {
    int id = 0;
    std::string title;
    int position = 0;
    int fromMinutes = 0;
    int toMinutes = 0;
};

} // namespace server::console
