// Costs of the app's backbone: reading a recipe list answer, handling it in
// the running app (push, sort, placing the cells), and a push and back step.

#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "api/recipeRows.h"
#include "app/dinevoManager.h"
#include "platform/json/JsonRecord.h"

#include <benchmark/benchmark.h>

#include <string>

namespace brazzly {
namespace {

// Builds a synthetic answer whose rows are not in recorder order, since that value comes from
// (count - i) % 13. With count 20, recipe 0 gets 7, recipe 7 gets 0 and recipe 8 jumps to 12.
// Every eleventh recipe from 0 on is marked hidden, here 0 and 11.
std::string recipeList(int count)
{
    std::string json = R"({"recipes":[)";
    for (int i = 0; i < count; ++i) {
        json += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"Recipe number )" +
                std::to_string(i) + R"(","image":"http://127.0.0.1/images/)" + std::to_string(i) +
                R"(.jpg","thumbnail":"http://127.0.0.1/thumbs/)" + std::to_string(i) +
                R"(.jpg","combolist":"1,beef,smoked","cat_id":)" + std::to_string(i % 7) + R"(,"recorder":)" +
                std::to_string((count - i) % 13) + R"(,"hidden":)" + std::to_string(i % 11 == 0 ? 1 : 0) + "}";
    }
    return json + "]}";
}

void BM_ReadRecipeList(benchmark::State& state)
{
    // Built once before the loop, so that making the text is not part of the measured time.
    std::string answer = recipeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto rows = platform::readRecord<recipeRows>(answer);
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_ReadRecipeList)->Arg(20)->Arg(200)->Arg(2000);

void BM_RecipeListAnswerInTheApp(benchmark::State& state)
{
    AppHarness app;
    app.markOnboardingSeen();
    // The path must match the one given to getRecipes in the loop. The one canned reply serves all
    // iterations.
    app.backend().on("/getRecipesCatListOrder.php").reply(recipeList(static_cast<int>(state.range(0))));
    app.start();
    for (auto _ : state) {
        app.manager().home();
        app.client().startSequence(app.client().getRecipes(3, "/getRecipesCatListOrder.php"));
        // Steps the app until no sequence runs, so an iteration covers the whole handling and not
        // just the start of the request. A sequence that never ended would keep the benchmark
        // here.
        while (app.client().runningSequenceCount() > 0)
            app.step();
        // The log and the recorded requests would otherwise pile up over the iterations. They are
        // emptied with the clock stopped.
        state.PauseTiming();
        app.log().clear();
        app.backend().clearRequests();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecipeListAnswerInTheApp)->Arg(20)->Arg(200);

void BM_PushAndBack(benchmark::State& state)
{
    AppHarness app;
    app.markOnboardingSeen();
    app.start();
    for (auto _ : state) {
        app.manager().addFavs();
        app.manager().back();
        state.PauseTiming();
        app.log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PushAndBack);

} // namespace
} // namespace brazzly
