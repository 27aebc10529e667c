#pragma once
// What the kill tests share: how many kills, and a seed that can be given
// again to repeat a run.

#include <cstdlib>
#include <iostream>
#include <random>

namespace brazzly::test {

inline int fromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// BRAZZLY_KILL_SEED, else a new one; printed, so a failed run can be repeated.
inline unsigned killSeed()
{
    const unsigned seed = static_cast<unsigned>(fromEnvironment("BRAZZLY_KILL_SEED", static_cast<int>(std::random_device{}())));
    std::cout << "kill seed " << seed << " (BRAZZLY_KILL_SEED)\n";
    return seed;
}

} // namespace brazzly::test
