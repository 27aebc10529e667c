#pragma once
// A content page with its rows in the order the app reads them.

#include <string>
#include <vector>

namespace server::console {

struct ContentPageRecord {
    struct Row {
        std::string tag; // "url" for a link; "heading" or "text" for a text
        std::string content;
        bool operator==(const Row&) const = default;
    };
    std::string page;
    std::vector<Row> rows;
};

} // namespace server::console
