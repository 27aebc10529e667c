/*
 * Builds the shared setup on first use and hands the same object to later callers. The catalogue
 * is written before the server starts on it, and the app runner comes last because it takes the
 * running server. A failed build is remembered, so later benchmarks are skipped with the same
 * reason instead of trying again.
 */
#include "bench/e2e/BenchWorld.h"

#include "bench/support/BenchCatalogue.h"

#include <filesystem>
#include <iostream>

namespace brazzly::bench {

BenchWorld* BenchWorld::get(benchmark::State& state)
{
    static std::unique_ptr<BenchWorld> world;
    static std::string failure;
    if (!world && failure.empty()) {
        std::unique_ptr<BenchWorld> made(new BenchWorld());
        if (platform::Status status = made->make(); status.ok())
            world = std::move(made);
        else
            failure = status.errorText();
    }
    if (!world)
        state.SkipWithError(failure.c_str());
    return world.get();
}

platform::Status BenchWorld::make()
{
    std::cerr << "bench: making a catalogue of " << listRecipes << " recipes and starting the server on it\n";
    if (auto written = BenchCatalogue::write(path("catalogue"), listRecipes); !written)
        return written;
    auto server = BenchServer::start(path("server"), path("catalogue"), path("server.log"));
    if (!server)
        return server.error();
    m_server = std::move(*server);
    std::filesystem::create_directories(path("runs"));
    m_app = std::make_unique<BenchApp>(*m_server, path("runs"));
    return platform::Status::success();
}

std::string BenchWorld::freshAppFolder(benchmark::State& state)
{
    // Counting up before use gives app-1, app-2 and so on, so no two calls share a folder. A
    // failed preparation uses up its number too.
    std::string folder = path("app-" + std::to_string(++m_folders));
    if (platform::Status prepared = m_app->prepareSignedIn(folder); !prepared) {
        state.SkipWithError(prepared.errorText().c_str());
        return "";
    }
    return folder;
}

} // namespace brazzly::bench
