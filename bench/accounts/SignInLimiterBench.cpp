// What the sign-in limiter holds for the failures of one hour: every
// address typed at the sign-in, with an account or not, keeps a table of
// failure times for its window, so a guesser cycling through addresses
// grows it at the rate passwords can be checked. The baseline is the least
// such a table could hold, the same keys each with one time in a plain
// map, measured in the same run; "ratio" is the limiter's bytes over it.

#include "server/accounts/SignInLimiter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

using server::accounts::SignInLimiter;

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

std::string typedAddress(int i)
{
    return "guess" + std::to_string(i) + "@example.org";
}

void BM_SignInLimiterBytesPerFailure(benchmark::State& state)
{
    const int failures = static_cast<int>(state.range(0));
    const std::string source = "203.0.113.9";
    double limiterBytes = 0;
    double baselineBytes = 0;
    for (auto _ : state) {
        std::size_t before = heapInUse();
        {
            // The same two keys the limiter counts under, one time each.
            std::unordered_map<std::string, std::int64_t> least;
            for (int i = 0; i < failures; ++i) {
                least.emplace(typedAddress(i) + '\n' + source, 1000 + i / 100);
                least.emplace(typedAddress(i), 1000 + i / 100);
            }
            baselineBytes = static_cast<double>(heapInUse() - before);
            benchmark::DoNotOptimize(least);
        }
        before = heapInUse();
        {
            SignInLimiter limiter;
            for (int i = 0; i < failures; ++i) {
                const std::int64_t now = 1000 + i / 100;
                benchmark::DoNotOptimize(limiter.check(typedAddress(i), source, now));
                limiter.recordFailure(typedAddress(i), source, now);
            }
            limiterBytes = static_cast<double>(heapInUse() - before);
            benchmark::DoNotOptimize(limiter);
        }
    }
    state.counters["bytesPerFailure"] = limiterBytes / failures;
    state.counters["baselineBytesPerFailure"] = baselineBytes / failures;
    state.counters["ratio"] = limiterBytes / baselineBytes;
}
BENCHMARK(BM_SignInLimiterBytesPerFailure)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
