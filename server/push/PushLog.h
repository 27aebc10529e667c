#pragma once
// One line on stderr per event of the push service. libpq's messages span
// lines; the log keeps one line each, and no bound value is ever in them.

#include <cstdio>
#include <string>

namespace server::push {

inline void pushLog(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\t')
            c = ' ';
    }
    std::fprintf(stderr, "brazzly-server: push: %s\n", text.c_str());
}

} // namespace server::push
