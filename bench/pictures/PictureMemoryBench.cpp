// The app's resident memory while lists of pictures show, against
// brazzly-server on a catalogue of its own: a category of twenty recipes
// whose list pictures are 4096 x 4096, and one of 10,000 recipes. Each tour
// is a run of its own, so each peak (VmHWM) is that tour's alone; the
// baseline is the same run's memory on the settled categories before the
// list opens.

#include "bench/support/BenchApp.h"
#include "bench/support/BenchCatalogue.h"
#include "bench/support/JsonFile.h"
#include "bench/support/BenchServer.h"
#include "bench/support/FigureCounters.h"
#include "bench/support/ProcessMemory.h"
#include "tests/platform/files/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace brazzly::bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same number sizes the catalogue and the scrolling tour, which works out its flicks and the
// last recipe to wait for from it.
constexpr int longList = 10000;
constexpr int largeRecipes = 20;
constexpr int largeSide = 4096;
constexpr int firstLargeId = 30001;
const char* const largeCategory = "Large Pictures";
constexpr double goalMegabytes = 200;

// Two digits keep one name from being the start of another: unpadded, "Large Picture 1" would also
// begin "Large Picture 10".
std::string largeName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Large Picture %02d", n);
    return name;
}

// The benchmarks' catalogue with 10,000 recipes, whose recipe pages get
// small pictures (only their 512 x 384 list pictures are measured, and the
// server draws every picture at its first start), and a first category of
// twenty recipes with 4096 x 4096 list pictures.
platform::Status writeCatalogue(const fs::path& folder)
{
    // This comes first because the steps below read back and rewrite files of the catalogue it
    // makes.
    if (auto written = BenchCatalogue::write(folder.string(), longList); !written)
        return written;
    auto recipes = JsonFile::read(folder / "recipes/zz-bench.json");
    if (!recipes)
        return recipes.error();
    for (json& recipe : *recipes)
        recipe["picture"]["width"] = 64, recipe["picture"]["height"] = 48;
    json large = json::array();
    json members = json::array();
    for (int n = 1; n <= largeRecipes; ++n) {
        // Each large recipe starts as a copy of the nth ordinary one, so the catalogue needs at
        // least twenty; at() throws if there are fewer.
        json recipe = recipes->at(static_cast<std::size_t>(n - 1));
        char file[32];
        std::snprintf(file, sizeof file, "large-%02d.jpg", n);
        recipe["id"] = firstLargeId + n - 1;
        recipe["name"] = largeName(n);
        recipe["picture"] = {{"file", file}, {"width", 64}, {"height", 48}};
        // Picture and thumbnail name the same file but differ in size, so the list picture is 4096
        // pixels a side while the recipe page's stays at 64 x 48.
        recipe["thumbnail"] = {{"file", file}, {"width", largeSide}, {"height", largeSide}};
        large.push_back(recipe);
        members.push_back({{"id", firstLargeId + n - 1}, {"recorder", n}});
    }
    if (auto written = JsonFile::write(folder / "recipes/zz-bench.json", *recipes); !written)
        return written;
    if (auto written = JsonFile::write(folder / "recipes/zz-large.json", large); !written)
        return written;
    auto categories = JsonFile::read(folder / "recipe_categories.json");
    if (!categories)
        return categories.error();
    // One above the highest id in use, so the new category cannot clash: ids 1 to 12 give 13, and
    // an empty list gives 1.
    int categoryId = 1;
    for (const json& category : *categories)
        categoryId = std::max(categoryId, category["id"].get<int>() + 1);
    categories->insert(categories->begin(), json{{"id", categoryId},
                                                 {"category", largeCategory},
                                                 {"image", "large-pictures.png"},
                                                 {"catorder", 0},
                                                 {"recipes", members}});
    return JsonFile::write(folder / "recipe_categories.json", *categories);
}

// Owns the folder, the server that runs on it and the app launcher, shared by the tours in this
// process. Members are destroyed in reverse order, so the launcher, which was made from the
// server, goes first and the folder last; keep the declarations in this order.
class PictureWorld {
public:
    // The first call builds the world and later calls return the same one. A failure is kept as
    // text, so the slow set-up is not tried again and each later benchmark is skipped with the
    // same message. The result is null when there is no world, with the error already set on the
    // state.
    static PictureWorld* get(benchmark::State& state)
    {
        static std::unique_ptr<PictureWorld> world;
        static std::string failure;
        if (!world && failure.empty()) {
            auto made = std::make_unique<PictureWorld>();
            if (platform::Status status = made->make(); status.ok())
                world = std::move(made);
            else
                failure = status.errorText();
        }
        if (!world)
            state.SkipWithError(failure.c_str());
        return world.get();
    }

    const BenchApp& app() const { return *m_app; }

    // The counter gives each tour its own folder (app-1, app-2), so the thumbnails counted after
    // one tour are not those of another. An empty string means failure, already reported on the
    // state.
    std::string freshAppFolder(benchmark::State& state)
    {
        std::string folder = m_folder / ("app-" + std::to_string(++m_folders));
        if (platform::Status prepared = m_app->prepareSignedIn(folder); !prepared) {
            state.SkipWithError(prepared.errorText().c_str());
            return "";
        }
        return folder;
    }

private:
    // The order matters: the server starts on the finished catalogue, and the launcher needs both
    // the running server and the runs folder.
    platform::Status make()
    {
        std::cerr << "bench: making a catalogue of " << longList << " recipes and " << largeRecipes
                  << " with 4096 x 4096 list pictures, and starting the server on it\n";
        if (auto written = writeCatalogue(m_folder / "catalogue"); !written)
            return written;
        auto server = BenchServer::start(m_folder / "server", m_folder / "catalogue", m_folder / "server.log");
        if (!server)
            return server.error();
        m_server = std::move(*server);
        fs::create_directories(m_folder / "runs");
        m_app = std::make_unique<BenchApp>(*m_server, m_folder / "runs");
        return platform::Status::success();
    }

    platform::testing::TemporaryFolder m_folder;
    std::unique_ptr<BenchServer> m_server;
    std::unique_ptr<BenchApp> m_app;
    int m_folders = 0;
};

// The markers are ordinary waits that double as labels: measure() looks for their text in the
// lines a tour reports. Their odd lengths must differ from the other waits in the tours, or a
// reading would be taken at the wrong moment.
const char* const startMarker = "wait 1.01 seconds";
const char* const endMarker = "wait 1.02 seconds";
// After the list is placed, before its pictures come in or it scrolls: what
// the cells themselves take, pictures apart.
const char* const placedMarker = "wait 1.03 seconds";

// The start marker stands before the tap, after a second's rest on the categories, so the baseline
// holds nothing of the list.
std::string opening(const std::string& category, const std::string& firstRecipe)
{
    return "wait until \"" + category + "\" timeout 30\nwait 1 seconds\n" + startMarker + "\n" + "tap \"" +
           category + "\"\nwait until \"" + firstRecipe + "\" timeout 60\n" + placedMarker + "\n";
}

// The twenty cells of 4096 x 4096 pictures, shown a screen at a time.
std::string largePicturesTour()
{
    std::string tour = opening(largeCategory, largeName(1)) + "wait 4 seconds\n";
    for (int i = 0; i < 3; ++i)
        tour += "scroll down 1500\nwait 3 seconds\n";
    // Waiting for the last name makes the tour depend on having really reached the twentieth cell
    // before the end marker.
    return tour + "wait until \"" + largeName(largeRecipes) + "\"\n" + endMarker + "\n";
}

// Down the whole 10,000-recipe list and back to its top, a flick at a time,
// with a moment after each for the pictures near the screen to come in.
std::string longListTour()
{
    // Two cards to a row of about 430 pixels.
    const int flicks = longList / 2 * 430 / 2000 + 20;
    std::string tour = opening(BenchCatalogue::categoryName, BenchCatalogue::recipeName(1));
    // For 10,000 recipes this is 5,000 rows x 430 / 2,000 = 1,075 flicks, plus 20 to spare: 1,095
    // each way, with about 55 seconds of waits.
    for (int i = 0; i < flicks; ++i)
        tour += "scroll down 2000\nwait 0.05 seconds\n";
    // The last recipe must show before the way back begins, so a tour that stops short of the
    // bottom does not count as a full one.
    tour += "wait until \"" + BenchCatalogue::recipeName(longList) + "\" timeout 30\n";
    for (int i = 0; i < flicks; ++i)
        tour += "scroll up 2000\nwait 0.05 seconds\n";
    return tour + "wait until \"" + BenchCatalogue::recipeName(1) + "\" timeout 30\n" + endMarker + "\n";
}

struct MemoryFigures {
    double start = 0;
    double placed = 0;
    double peak = 0;
    // Files in the app's thumbnail cache after the tour, and their bytes:
    // the pictures did come in.
    int cachedPictures = 0;
    double cachedMegabytes = 0;
};

// Adds to the figures it is given, so they must start at zero. A folder that cannot be opened ends
// the loop at once and leaves the count at zero, which measure() treats as a failed tour.
void countCache(const fs::path& folder, MemoryFigures& figures)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file()) {
            ++figures.cachedPictures;
            figures.cachedMegabytes += static_cast<double>(it->file_size()) / (1024.0 * 1024.0);
        }
    }
}

// Runs one tour in a fresh folder and reads the app's memory as the markers go by. Each empty
// result comes with an error already set on the state.
std::optional<MemoryFigures> measure(benchmark::State& state, const std::string& tour)
{
    PictureWorld* world = PictureWorld::get(state);
    if (!world)
        return std::nullopt;
    std::string folder = world->freshAppFolder(state);
    if (folder.empty())
        return std::nullopt;
    MemoryFigures seen;
    bool sawStart = false;
    bool sawEnd = false;
    TourRun run = world->app().runTour(tour, folder, false, [&](const std::string& line, pid_t app) {
        if (line.find(startMarker) != std::string::npos) {
            // The reading is taken from the live process as the marker's line arrives. A failed
            // reading becomes 0, which the check after the tour rejects; that also keeps the later
            // peak / start from dividing by zero.
            seen.start = ProcessMemory::megabytes(app, "VmRSS").value_or(0);
            sawStart = true;
        } else if (line.find(placedMarker) != std::string::npos) {
            seen.placed = ProcessMemory::megabytes(app, "VmRSS").value_or(0);
        } else if (line.find(endMarker) != std::string::npos) {
            // VmHWM is the highest resident size the process has reached, so one reading at the
            // end covers peaks between the markers too.
            seen.peak = ProcessMemory::megabytes(app, "VmHWM").value_or(0);
            sawEnd = true;
        }
    });
    countCache(fs::path(folder) / "thumbnails", seen);
    // A clean exit is not enough: without cached pictures the peak would be low merely because
    // nothing was loaded.
    if (run.exitCode != 0 || !sawStart || !sawEnd || seen.start <= 0 || seen.cachedPictures == 0) {
        state.SkipWithError(("the tour failed:\n" + run.output).c_str());
        return std::nullopt;
    }
    return seen;
}

// Each tour runs once; both of its entries read the same figures.
const MemoryFigures* figuresOf(benchmark::State& state, const std::string& which)
{
    // Keyed by tour name. A map's entries stay put as others are added, so the pointers handed out
    // remain valid.
    static std::map<std::string, std::optional<MemoryFigures>> measured;
    // The entry goes in empty before the tour runs, so a failed tour is remembered as well and not
    // run a second time.
    auto [at, first] = measured.try_emplace(which);
    std::optional<MemoryFigures>& figures = at->second;
    if (first) {
        figures = measure(state, which == "large" ? largePicturesTour() : longListTour());
        if (figures)
            std::cout << "RATIO picture_memory_" << which << " peak " << figures->peak << " MB / start "
                      << figures->start << " MB = " << figures->peak / figures->start
                      << " (list placed: " << figures->placed << " MB)" << std::endl;
    } else if (!figures) {
        // An error belongs to one benchmark's state, so the second entry has to be skipped in its
        // own right.
        state.SkipWithError("the tour failed (see the first entry)");
    }
    return figures ? &*figures : nullptr;
}

void peakMemory(benchmark::State& state, const std::string& which)
{
    const MemoryFigures* figures = nullptr;
    // The time shown is the whole tour for whichever entry runs first, and just a map lookup for
    // the other; the result is in the megabytes.
    for (auto _ : state)
        figures = figuresOf(state, which);
    if (!figures)
        return;
    reportFigure(state, figures->peak, goalMegabytes, "MB");
    state.counters["cached_pictures"] = figures->cachedPictures;
    state.counters["cached_MB"] = figures->cachedMegabytes;
    state.counters["list_placed_MB"] = figures->placed;
}

void peakVsStart(benchmark::State& state, const std::string& which)
{
    const MemoryFigures* figures = nullptr;
    for (auto _ : state)
        figures = figuresOf(state, which);
    // The ratio has no goal to meet, hence the nullopt. On failure the state already carries the
    // error.
    if (figures)
        reportRatio(state, figures->peak, figures->start, std::nullopt, "MB");
}

void BM_PeakMemoryTwentyCellsOf4096Pictures(benchmark::State& state)
{
    peakMemory(state, "large");
}
// One iteration is fixed because the figures are kept: further passes would look up the same
// numbers, not measure again.
BENCHMARK(BM_PeakMemoryTwentyCellsOf4096Pictures)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PeakMemoryTwentyCellsOf4096PicturesVsStart(benchmark::State& state)
{
    peakVsStart(state, "large");
}
BENCHMARK(BM_PeakMemoryTwentyCellsOf4096PicturesVsStart)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PeakMemoryScrolling10000Recipes(benchmark::State& state)
{
    // Any name but "large" selects the long list's tour, and the name is also the key and the
    // label in the printed line.
    peakMemory(state, "scrolled");
}
BENCHMARK(BM_PeakMemoryScrolling10000Recipes)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PeakMemoryScrolling10000RecipesVsStart(benchmark::State& state)
{
    // The key must match the entry above, or the long tour would run again and the ratio would
    // come from another run.
    peakVsStart(state, "scrolled");
}
BENCHMARK(BM_PeakMemoryScrolling10000RecipesVsStart)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace brazzly::bench
