// One search of a megabyte of 150,000 different words against the sample
// catalogue's recipes, the answer a hostile client asks for. The baseline
// reads the same text once, cutting it at its blanks: no search can do with
// less. The ratio printed at the end says how many such reads the search
// costs.

#include "bench/support/BaselineRatio.h"
#include "server/SearchIndex.h"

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
        recipes.push_back({id++, name, "", "", 1, {"sea salt flakes", "black pepper", "chicken stock", "honey"}});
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

BRAZZLY_BENCH_MAIN_WITH_RATIOS({{"BM_SearchOf150000Words", "BM_ReadTheTextOnce"}})
