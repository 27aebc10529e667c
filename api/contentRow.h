#pragma once
// One row of a content page.

#include <string>

namespace brazzly {

struct contentRow {
    int id = 0;
    std::string page;
    std::string tag;      // "url" marks a link row
    std::string content;  // the row's text or link address
    int contorder = 0;    // not read by the app

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("page", page);
        v("tag", tag);
        v("content", content);
        v("contorder", contorder);
    }
};

} // namespace brazzly
