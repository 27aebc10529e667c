#pragma once
// The rows the sample catalogue puts into an empty database, table by
// table in an order the foreign keys accept, the same for every back-end:
// each store writes them with its own placeholders. Picture addresses are
// stored as paths below the server ("/media/...").

#include "server/Catalogue.h"

#include <string>
#include <variant>
#include <vector>

namespace server {

class CatalogueImport {
public:
    using Value = std::variant<int, double, std::string>;

    struct Row {
        const char* table;
        // Column names as written in SQL (quoted where they are keywords).
        std::vector<const char*> columns;
        std::vector<Value> values;
        // What a failure names, e.g. the recipe the row belongs to.
        std::string owner;
    };

    static std::vector<Row> rowsOf(const Catalogue& catalogue);
};

} // namespace server
