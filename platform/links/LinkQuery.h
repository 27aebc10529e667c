#pragma once
// Reads the query of a link into a map, the way web forms encode it:
//   - the query is what follows the first "?" up to a "#" (the fragment);
//     a "?" inside the fragment starts no query;
//   - parameters are separated by "&"; empty ones are skipped;
//   - "name=value", or "name" alone for an empty value; only the first "="
//     splits, so a value may contain "=";
//   - "%XX" is the byte XX (hex digits in either case); a "%" not followed
//     by two hex digits stays as it is; "+" is a space, "%2B" a plus;
//   - a parameter whose name is empty is skipped;
//   - a name given more than once keeps its last value.

#include <map>
#include <string>
#include <string_view>

namespace platform {

std::map<std::string, std::string> parseLinkQuery(std::string_view url);

// The decoding above for one name or value.
std::string decodeQueryComponent(std::string_view text);

} // namespace platform
