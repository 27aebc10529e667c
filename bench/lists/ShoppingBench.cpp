// The shopping list at 1,000 rows, in the running app (on the scripted
// backend, so only the app's own work counts):
//   - storing a recipe's twenty ingredients, as "Add to Shopping List" does
//     before it opens the list, against the very SQL it ran (caught with SQLite's statement trace in an
//     untimed rehearsal of the same add) run through the SQLite C API in one
//     transaction on a copy of the same database. As the app keeps its
//     statements prepared, so does the baseline: they are prepared before
//     its timed run, which only steps them;
//   - opening the shopping panel: the slowest frame's app work (steps +
//     layout) while it opens and settles.

#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "bench/support/FigureCounters.h"
#include "browse/recipeingredient.h"
#include "platform/runtime/Runtime.h"
#include "platform/sqlite/RecordStore.h"
#include "store/dvLocalDatabase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

namespace brazzly {
namespace {

using Clock = std::chrono::steady_clock;

// Also the line between seeded and added rows: removeAddedRows deletes every id above it.
constexpr int listRows = 1000;
constexpr int recipeLines = 20;
const char* const categories[] = {"Meat", "Fish", "Vegetables", "Dairy", "Spices", "Sauces", "Bakery", "Other"};

// Ids count from 1 in array order, so Meat is 1 and Other is 8. The comma goes before each entry
// but the first.
std::string categoriesAnswer()
{
    std::string json = R"({"categories":[)";
    for (std::size_t i = 0; i < std::size(categories); ++i)
        json += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) + R"(,"category":")"
            + categories[i] + "\"}";
    return json + "]}";
}

bool execute(sqlite3* database, const std::string& sql)
{
    return sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Rows 1 to 1000: twenty ingredients each of fifty recipes, with plurals.
void seedList(AppHarness& app)
{
    // The harness writes row 1, so the loop leaves out that insert but still adds the row's
    // plural. Nothing here creates the tables, so they must exist once this call returns.
    app.seedShoppingRow(bz_shopping{1, 1, 1, "g", "", 100, "ingredient 1", 0, categories[0]});
    sqlite3* database = nullptr;
    sqlite3_open(app.databasePath().c_str(), &database);
    // One transaction for the 1,999 inserts that follow; without it SQLite would commit each of
    // them separately.
    execute(database, "BEGIN");
    for (int id = 1; id <= listRows; ++id) {
        // Row 21 is item 1 of recipe 2, and row 1000 is item 20 of recipe 50.
        int item = (id - 1) % recipeLines + 1;
        int recipe = (id - 1) / recipeLines + 1;
        std::string category = categories[static_cast<std::size_t>(id) % std::size(categories)];
        if (id > 1)
            execute(database, "INSERT INTO bz_shopping (id, item, recipeid, type, optional, value, name, state, category)"
                              " VALUES (" + std::to_string(id) + "," + std::to_string(item) + "," + std::to_string(recipe)
                                  + ",'g','',100,'ingredient " + std::to_string(item) + "',0,'" + category + "')");
        execute(database, "INSERT INTO bz_shopping_plural (id, item, plural) VALUES (" + std::to_string(id) + ","
                              + std::to_string(item) + ",'ingredients " + std::to_string(item) + "')");
    }
    execute(database, "COMMIT");
    sqlite3_close(database);
}

// The scripted replies and the rows are in place before start(), so start-up already meets them.
// The store's static instance is used only after this has returned.
std::unique_ptr<AppHarness> appWithLongList()
{
    auto app = std::make_unique<AppHarness>();
    app->markOnboardingSeen();
    app->backend().on("/getCategories.php").reply(categoriesAnswer());
    app->backend().on("/updateIngredientAdded.php").reply("success");
    seedList(*app);
    app->start();
    app->step(5);
    return app;
}

std::vector<recipeingredient> twentyIngredients()
{
    std::vector<recipeingredient> ingredients;
    for (int line = 1; line <= recipeLines; ++line) {
        recipeingredient ingredient;
        // Items 501 to 520 do not occur in the seeded list, whose items run from 1 to 20, so the
        // add finds no seeded row with the same item.
        ingredient.item = 500 + line;
        ingredient.type = "g";
        ingredient.value = 50.0f * static_cast<float>(line);
        ingredient.ingname = "bench ingredient " + std::to_string(line);
        ingredient.plural = "bench ingredients " + std::to_string(line);
        ingredient.category = categories[static_cast<std::size_t>(line) % std::size(categories)];
        ingredients.push_back(ingredient);
    }
    return ingredients;
}

// The handle belongs to the store: callers trace and delete through it but must not close it. The
// baseline has a connection of its own.
sqlite3* storeConnection() { return dvLocalDatabase::instance->dynamicDB->database().handle(); }

// Takes the added rows away again, so every sample meets the same list.
void removeAddedRows(sqlite3* database)
{
    execute(database, "DELETE FROM bz_shopping WHERE id > " + std::to_string(listRows));
    execute(database, "DELETE FROM bz_shopping_plural WHERE id > " + std::to_string(listRows));
}

// Stores a recipe's twenty ingredients as "Add to Shopping List" does:
// each through the store with the next free row number, all in one batch.
void addRecipe(const std::vector<recipeingredient>& ingredients, int recipeId)
{
    constexpr int nextFreeRow = -99999999;
    // The batch lives until the function returns, so all twenty inserts fall inside it, and its
    // end falls inside the time the caller measures.
    dvLocalDatabase::WriteBatch batch(dvLocalDatabase::instance);
    for (const recipeingredient& ingredient : ingredients)
        dvLocalDatabase::instance->InsertShoppingRecord(ingredient.item, recipeId, ingredient.value, ingredient.type,
                                                        ingredient.optional, ingredient.ingname, ingredient.plural,
                                                        ingredient.category, nextFreeRow, 0);
}

// The replay brings its own BEGIN and COMMIT, and SQLite refuses a BEGIN inside an open
// transaction, so the app's own transaction statements are left out of the trace.
bool isTransactionControl(const std::string& sql)
{
    // Ten characters hold the longest word, SAVEPOINT, with one to spare. Only the start is
    // compared, in upper case, so "commit;" matches too.
    std::string head = sql.substr(0, std::min<std::size_t>(sql.size(), 10));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* word : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"})
        if (head.rfind(word, 0) == 0)
            return true;
    return false;
}

int traceStatement(unsigned, void* context, void* statement, void*)
{
    auto& statements = *static_cast<std::vector<std::string>*>(context);
    // The expanded text has the bound values written in, so it can be replayed later without
    // binding anything. It is null when SQLite cannot build it, and it has to be given back with
    // sqlite3_free.
    if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
        if (!isTransactionControl(sql))
            statements.push_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

// The statements `work` runs on the store's connection.
template <class Work>
std::vector<std::string> statementsOf(Work&& work)
{
    std::vector<std::string> statements;
    sqlite3_trace_v2(storeConnection(), SQLITE_TRACE_STMT, traceStatement, &statements);
    work();
    // The trace must end before the return, since it holds the address of the local vector. Ending
    // it also keeps the cost of tracing out of the timed add.
    sqlite3_trace_v2(storeConnection(), 0, nullptr, nullptr);
    return statements;
}

// The statements prepared once, finalized when it goes.
class PreparedStatements {
public:
    PreparedStatements(sqlite3* database, const std::vector<std::string>& statements)
    {
        for (const std::string& sql : statements) {
            sqlite3_stmt* statement = nullptr;
            m_ok = sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && m_ok;
            if (statement)
                m_statements.push_back(statement);
        }
    }
    ~PreparedStatements()
    {
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
    }
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    bool ok() const { return m_ok; }
    const std::vector<sqlite3_stmt*>& statements() const { return m_statements; }

private:
    std::vector<sqlite3_stmt*> m_statements;
    bool m_ok = true;
};

bool runInOneTransaction(sqlite3* database, const PreparedStatements& prepared)
{
    bool ok = execute(database, "BEGIN");
    for (sqlite3_stmt* statement : prepared.statements()) {
        int step = SQLITE_ROW;
        while (step == SQLITE_ROW)
            step = sqlite3_step(statement);
        ok = step == SQLITE_DONE && ok;
        sqlite3_reset(statement);
    }
    return execute(database, "COMMIT") && ok;
}

void BM_AddRecipeTo1000RowListVsSqliteInOneTransaction(benchmark::State& state)
{
    auto app = appWithLongList();
    const std::vector<recipeingredient> ingredients = twentyIngredients();
    // The baseline's own copy of the same database.
    const std::string copy = app->dataFolder() + "/baseline.db";
    std::filesystem::copy_file(app->databasePath(), copy);
    sqlite3* baseline = nullptr;
    sqlite3_open(copy.c_str(), &baseline);

    std::vector<double> appSamples;
    std::vector<double> sqliteSamples;
    std::size_t statementCount = 0;
    int recipeId = 100000;
    for (auto _ : state) {
        ++recipeId;
        std::vector<std::string> statements = statementsOf([&] { addRecipe(ingredients, recipeId); });
        removeAddedRows(storeConnection());
        statementCount = statements.size();

        auto started = Clock::now();
        addRecipe(ingredients, recipeId);
        appSamples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        removeAddedRows(storeConnection());

        PreparedStatements prepared(baseline, statements);
        started = Clock::now();
        bool ran = prepared.ok() && runInOneTransaction(baseline, prepared);
        sqliteSamples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        removeAddedRows(baseline);
        if (!ran || statements.empty()) {
            state.SkipWithError("the traced statements did not run on the copy");
            break;
        }
    }
    sqlite3_close(baseline);
    bench::reportRatio(state, bench::median(appSamples), bench::median(sqliteSamples), 1.5, "ms");
    state.counters["statements"] = static_cast<double>(statementCount);
}
BENCHMARK(BM_AddRecipeTo1000RowListVsSqliteInOneTransaction)->Iterations(30)->Unit(benchmark::kMillisecond);

// A sample is the worst frame of one opening, not the sum: frames of 3, 12 and 2 ms would give 12.
// The loop's own time also covers going home again, so the figure comes from the samples.
void BM_OpenShoppingPanelWith1000Rows(benchmark::State& state)
{
    auto app = appWithLongList();
    platform::Runtime& runtime = app->app().runtime();
    std::vector<double> slowestFrames;
    for (auto _ : state) {
        double slowest = 0;
        runtime.setFrameObserver([&](const platform::FrameTiming& timing) {
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(timing.appWork()).count());
        });
        // As a tap on "List" does, in the next frame's input step.
        runtime.post([] { dinevoManager::instance->addShopping(); });
        app->step(10);
        // The observer refers to this pass's local variable, so it is taken off before that goes
        // out of scope. The frames of the way home then stay out of the sample as well.
        runtime.setFrameObserver({});
        if (app->shownPanel() != shoppinglist) {
            state.SkipWithError("the shopping panel did not open");
            return;
        }
        slowestFrames.push_back(slowest);
        // Back to the home panel, with three frames to get there, so that the next pass opens the
        // list from the same place.
        app->manager().home();
        app->step(3);
        // Log and recorded requests are emptied so that they do not pile up from one pass to the
        // next.
        app->log().clear();
        app->backend().clearRequests();
    }
    bench::reportFigure(state, bench::median(slowestFrames), 16.7, "ms");
}
BENCHMARK(BM_OpenShoppingPanelWith1000Rows)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brazzly
