#pragma once
// What the end-to-end benchmarks share, made once per run of the program:
// a catalogue with a 500-recipe category and brazzly-server on it. Each
// measured run gets an app data folder of its own, signed up and verified
// just before (a kept session's token is good for one renewal, so a copied
// folder would find itself signed out).

#include "bench/support/BenchApp.h"
#include "bench/support/BenchServer.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace brazzly::bench {

class BenchWorld {
public:
    static constexpr int listRecipes = 500;

    // The world, made on first use; null (and the benchmark skipped with
    // the reason) when it cannot be made.
    static BenchWorld* get(benchmark::State& state);

    BenchServer& server() { return *m_server; }
    const BenchApp& app() const { return *m_app; }
    // A new app data folder with a new account signed in; empty (and the
    // benchmark skipped with the reason) when that failed.
    std::string freshAppFolder(benchmark::State& state);
    std::string path(const std::string& name) const { return m_folder / name; }

private:
    BenchWorld() = default;
    platform::Status make();

    platform::testing::TemporaryFolder m_folder;
    std::unique_ptr<BenchServer> m_server;
    std::unique_ptr<BenchApp> m_app;
    int m_folders = 0;
};

} // namespace brazzly::bench
