// Reading a recipe list answer of 500 recipes into records, the largest
// answer the app reads on a panel change.

#include "platform/json/JsonRecord.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The reader binds by the key names passed to the visitor in fields(), not by member order. The
// generated text also holds a "created" key that has no field here, so the read includes passing
// over a value nobody wants.
struct RecipeSummary {
    int id = 0;
    std::string name;
    std::string image;
    std::string thumbnail;
    std::string combolist;
    int cat_id = 0;
    int recorder = 0;
    int hidden = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("name", name);
        v("image", image);
        v("thumbnail", thumbnail);
        v("combolist", combolist);
        v("cat_id", cat_id);
        v("recorder", recorder);
        v("hidden", hidden);
    }
};

struct RecipeList {
    std::optional<std::vector<RecipeSummary>> recipes;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("recipes", recipes);
    }
};

// Half the numbers come as numeric strings, as some servers write them.
std::string recipeListText(int count)
{
    // The counts follow from the index: with 500 recipes, ids run from 1000 to 1499 and recorder
    // falls from 500 to 1.
    std::string text = R"({"status":"ok","recipes":[)";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ",";
        std::string id = std::to_string(1000 + i);
        bool quoted = i % 2 == 0;
        // Writes a value bare or in quotes depending on the recipe's index. Recipe 0 gets
        // "id":"1000" and recipe 1 gets "id":1001, so both forms pass through the same int fields.
        // Within a recipe, id, cat_id and recorder share one form, while hidden is a bare 0
        // throughout.
        auto number = [&](int value) { return quoted ? "\"" + std::to_string(value) + "\"" : std::to_string(value); };
        text += R"({"id":)" + number(1000 + i) + R"(,"name":"Smoked Brisket With Coffee Rub )" + id
            + R"(","image":"https://127.0.0.1/media/recipes/)" + id + R"(/full.jpg","thumbnail":"https://127.0.0.1/media/recipes/)"
            + id + R"(/thumb.jpg","combolist":"brisket,coffee,rub,smoked","cat_id":)" + number(i % 12)
            + R"(,"recorder":)" + number(count - i) + R"(,"hidden":0,"created":"2023-05-01 10:00:00"})";
    }
    text += "]}";
    return text;
}

void readRecipeList(benchmark::State& state)
{
    const std::string text = recipeListText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = platform::readRecord<RecipeList>(text);
        // Checks the count as well as the result, so a read that lost records is reported as an
        // error and not as a fast time.
        if (!list || list->recipes->size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the recipe list did not read");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["recipes"] = static_cast<double>(state.range(0));
}
BENCHMARK(readRecipeList)->Arg(500)->Unit(benchmark::kMicrosecond);

// The JSON parse alone, to show what the mapping onto records adds.
void parseRecipeListOnly(benchmark::State& state)
{
    // The same text as in readRecipeList, so the difference between the two times is the cost of
    // filling the records.
    const std::string text = recipeListText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto json = platform::parseJson(text);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parseRecipeListOnly)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
