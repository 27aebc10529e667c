// One search of a megabyte of 150,000 different words against the sample
// catalogue's recipes, the answer a hostile client asks for. The baseline
// reads the same text once, cutting it at its blanks: no search can do with
// less. The ratio printed at the end says how many such reads the search
// costs.
//
// Then a search of 20 common words through the index, against the walk over
// every recipe, on the catalogue in BRAZZLY_BENCH_CATALOGUE (a folder that
// bench_make_catalogue wrote; the sample catalogue without it).

#include "bench/support/BaselineRatio.h"
#include "server/CatalogueLoader.h"
#include "server/SearchIndex.h"

#include <cstdlib>
#include <map>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string hugeSearch()
{
    std::string text = "P\xC3\x82T\xC3\x89";
    for (int n = 0; n < 150'000; ++n) {
        text += " x";
        for (int k = 0, rest = n; k < 4; ++k, rest /= 26)
            text += static_cast<char>('a' + rest % 26);
    }
    return text;
}

server::SearchIndex sampleIndex()
{
    std::vector<server::SearchIndex::Recipe> recipes;
    const char* names[] = {"Sticky Chicken Wings", "Dad's Beer Can Chicken", "Salt & Pepper Pork Bites",
                           "Smoked Beef Brisket", "Smoky Baked Beans", "Smoked Mackerel P\xC3\xA2t\xC3\xA9"};
    int id = 1;
    for (const char* name : names)
        recipes.push_back({id++, name, "", "", 1, {"sea salt flakes", "black pepper", "chicken stock", "honey"}, "", ""});
    return server::SearchIndex(std::move(recipes));
}

void BM_ReadTheTextOnce(benchmark::State& state)
{
    const std::string text = hugeSearch();
    for (auto _ : state) {
        std::vector<std::string_view> words;
        std::string_view rest = text;
        while (!rest.empty()) {
            auto blank = rest.find(' ');
            words.push_back(rest.substr(0, blank));
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadTheTextOnce)->Unit(benchmark::kMillisecond);

void BM_SearchOf150000Words(benchmark::State& state)
{
    const std::string text = hugeSearch();
    const server::SearchIndex index = sampleIndex();
    for (auto _ : state) {
        auto results = index.search(text);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SearchOf150000Words)->Unit(benchmark::kMillisecond);

} // namespace

// The recipes of a catalogue as the server's index holds them: those
// shown in some category, with their ingredients' names.
const server::SearchIndex& catalogueIndex()
{
    static const server::SearchIndex index = [] {
        const char* folder = std::getenv("BRAZZLY_BENCH_CATALOGUE");
        auto catalogue = server::CatalogueLoader::load(folder ? folder : BRAZZLY_SOURCE_DIR "/server/catalogue");
        if (!catalogue)
            std::abort();
        std::map<int, std::pair<std::string, std::string>> ingredients;
        for (const auto& ingredient : catalogue->ingredients)
            ingredients[ingredient.id] = {ingredient.name, ingredient.plural};
        std::map<int, int> shownIn;
        for (const auto& category : catalogue->recipeCategories) {
            for (const auto& member : category.recipes) {
                if (!member.hidden)
                    shownIn.emplace(member.recipeId, category.id);
            }
        }
        std::vector<server::SearchIndex::Recipe> recipes;
        for (const auto& recipe : catalogue->recipes) {
            auto shown = shownIn.find(recipe.id);
            if (shown == shownIn.end())
                continue;
            std::vector<std::string> names;
            for (const auto& line : recipe.lines) {
                const auto& [name, plural] = ingredients[line.item];
                names.push_back(name);
                if (!plural.empty())
                    names.push_back(plural);
            }
            recipes.push_back({recipe.id, recipe.name, "", "", shown->second, std::move(names), "", ""});
        }
        return server::SearchIndex(std::move(recipes));
    }();
    return index;
}

constexpr const char* twentyWords = "smoked sticky pork ribs honey garlic salt pepper lemon lime chicken beef tacos "
                                    "wraps crispy fiery sweet tangy bourbon maple";

void BM_ScanOf20Words(benchmark::State& state)
{
    const server::SearchIndex& index = catalogueIndex();
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = index.scan(twentyWords);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["recipes"] = static_cast<double>(index.size());
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanOf20Words)->Unit(benchmark::kMillisecond);

void BM_IndexOf20Words(benchmark::State& state)
{
    const server::SearchIndex& index = catalogueIndex();
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = index.search(twentyWords);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["recipes"] = static_cast<double>(index.size());
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(BM_IndexOf20Words)->Unit(benchmark::kMillisecond);

BRAZZLY_BENCH_MAIN_WITH_RATIOS({{"BM_SearchOf150000Words", "BM_ReadTheTextOnce"},
                                {"BM_IndexOf20Words", "BM_ScanOf20Words"}})
