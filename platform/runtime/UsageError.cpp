/*
 * Writes the message to stderr, then aborts without unwinding the stack.
 */
#include "platform/runtime/UsageError.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void usageError(std::string_view howToFix)
{
    // The precision bounds the read, since a string_view need not end in NUL.
    std::fprintf(stderr, "brazzly: usage error: %.*s\n", static_cast<int>(howToFix.size()), howToFix.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
