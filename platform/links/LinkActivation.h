#pragma once
// One link the app was opened with: the whole text and its query
// parameters, decoded.

#include <map>
#include <string>

namespace platform {

struct LinkActivation {
    std::string url;
    std::map<std::string, std::string> query;
};

} // namespace platform
