// What a failed sign-in costs the limiter now that its counts are kept in
// the database (so that every instance counts the same failures): a check
// and a recorded failure, each one write transaction, for a guesser
// cycling through typed addresses, on the SQLite back-end; and the heap
// the limiter keeps meanwhile, which no longer grows with the failures.
// The baseline is the least such a count could cost, one row inserted per
// failure in one write transaction on the same kind of file, measured in
// the same run; "ratio" is the limiter's time over it.

#include "platform/files/Files.h"
#include "platform/sqlite/RecordStore.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "server/accounts/SignInLimiter.h"
#include "server/accounts/SqliteLimitStore.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using server::accounts::SignInLimiter;
using server::accounts::SqliteLimitStore;

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

std::string typedAddress(int i)
{
    return "guess" + std::to_string(i) + "@example.org";
}

class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-limiter-bench-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

double secondsOf(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double baselineSeconds(const std::string& path, int failures)
{
    auto store = platform::RecordStore::open(path);
    if (!store || !store->database().exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                          "CREATE TABLE failures (key TEXT, at INTEGER)"))
        return 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < failures; ++i) {
        auto transaction = platform::SqliteTransaction::beginImmediate(store->database());
        if (!transaction || !store->execute("INSERT INTO failures (key, at) VALUES (?, ?)", {typedAddress(i), 1000 + i / 100}) ||
            !transaction->commit())
            return 0;
    }
    return secondsOf(std::chrono::steady_clock::now() - start);
}

void BM_SignInLimiterFailureOnSqlite(benchmark::State& state)
{
    const int failures = static_cast<int>(state.range(0));
    const std::string source = "203.0.113.9";
    double limiterSeconds = 0, baseline = 0, heapBytes = 0;
    for (auto _ : state) {
        BenchFolder folder;
        baseline = baselineSeconds(folder.file("baseline.sqlite"), failures);
        const std::string path = folder.file("accounts.sqlite");
        if (!platform::createOwnerOnlyFile(path)) {
            state.SkipWithError("cannot make the database file");
            return;
        }
        {
            auto made = platform::RecordStore::open(path);
            if (!made || !made->database().exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;")) {
                state.SkipWithError("cannot prepare the database file");
                return;
            }
        }
        auto store = SqliteLimitStore::open(path);
        if (!store) {
            state.SkipWithError(store.errorText().c_str());
            return;
        }
        SignInLimiter limiter(**store, SignInLimiter::Limits{});
        const std::size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < failures; ++i) {
            const std::int64_t now = 1000 + i / 100;
            benchmark::DoNotOptimize(limiter.check(typedAddress(i), source, now));
            (void)limiter.recordFailure(typedAddress(i), source, now);
        }
        limiterSeconds = secondsOf(std::chrono::steady_clock::now() - start);
        heapBytes = static_cast<double>(heapInUse()) - static_cast<double>(before);
    }
    state.counters["microsecondsPerFailure"] = limiterSeconds * 1e6 / failures;
    state.counters["baselineMicrosecondsPerFailure"] = baseline * 1e6 / failures;
    state.counters["ratio"] = baseline > 0 ? limiterSeconds / baseline : 0;
    state.counters["heapBytesPerFailure"] = heapBytes / failures;
}
BENCHMARK(BM_SignInLimiterFailureOnSqlite)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
