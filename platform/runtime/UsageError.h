#pragma once
// Stops the program on a programmer mistake. The message says how to fix it;
// these are never used for bad input or failed I/O, which return errors.

#include <string_view>

namespace platform {

[[noreturn]] void usageError(std::string_view howToFix);

} // namespace platform
