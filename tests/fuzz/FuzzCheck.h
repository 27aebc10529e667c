#pragma once
// What a fuzz target asserts. A failed check prints what broke and aborts,
// which libFuzzer reports as a crash with the input that caused it, and
// which fails the corpus replay of the normal builds.
//
//     FUZZ_CHECK(again.ok(), "a written record reads back: " + again.errorText());

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brazzly::fuzz {

[[noreturn]] inline void checkFailed(const char* condition, const std::string& message, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, message.c_str());
    std::abort();
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Bytes shown as C string text, for failure messages.
inline std::string shown(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out + "\"";
}

} // namespace brazzly::fuzz

#define FUZZ_CHECK(condition, message)                                                          \
    do {                                                                                        \
        if (!(condition))                                                                       \
            ::brazzly::fuzz::checkFailed(#condition, (message), __FILE__, __LINE__);            \
    } while (false)
