#pragma once
// A content page answer: {"thecontent": [...]}.

#include "api/contentRow.h"

#include <optional>
#include <vector>

namespace brazzly {

struct contentRows {
    std::optional<std::vector<contentRow>> thecontent;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("thecontent", thecontent);
    }
};

} // namespace brazzly
