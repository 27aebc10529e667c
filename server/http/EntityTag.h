#pragma once
// Entity tags for answers that do not change between requests: a strong
// tag from the bytes themselves, and the If-None-Match test that turns a
// repeated request into 304 Not Modified.

#include <string>
#include <string_view>

namespace server::http {

class EntityTag {
public:
    // "\"<32 hex digits>\"": the first 16 bytes of the bytes' BLAKE2b.
    static std::string of(std::string_view bytes);
    // Whether an If-None-Match value ("*", or a list of tags, weak or
    // strong) names the tag. Weak comparison, as If-None-Match asks.
    static bool matches(std::string_view ifNoneMatch, std::string_view tag);
};

} // namespace server::http
