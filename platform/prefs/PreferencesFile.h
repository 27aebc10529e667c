#pragma once
// The text of the preferences file, without the file: PreferencesStore reads
// and writes it, and the fuzz tests feed it any bytes.
//
//   {"brazzly-preferences": 1,
//    "values": {"brazzly_ratedapp": {"int": 1},
//               "_brazz_email": {"text": "cook@example.org"},
//               "volume": {"float": 0.5}}}
//
// A key holds exactly one typed value. Floats that are not finite are
// written as the texts "nan", "inf" and "-inf", since JSON has no numbers
// for them.

#include "platform/base/Result.h"

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

class PreferencesFile {
public:
    using Value = std::variant<int, float, std::string>;
    using Values = std::map<std::string, Value>;

    // An error, naming what is wrong, for text that is not this format.
    static Result<Values> parse(std::string_view text);
    // Text that is not valid UTF-8 is written with U+FFFD in place of the
    // bad bytes.
    static std::string format(const Values& values);
};

} // namespace platform
