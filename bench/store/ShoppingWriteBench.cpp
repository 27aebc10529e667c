// Adding a 5,000-ingredient recipe to the shopping list: the local store's
// InsertShoppingRecord for each ingredient inside one write batch, as the
// recipe page adds them, on the app's database file. The baseline runs the
// same statements for each row straight through SQLite's C API in one
// transaction, with its statements prepared once, on a copy of the same
// file: what the store costs above SQLite itself is the ratio printed.
// Each iteration starts from an empty list (not timed).

#include "bench/support/BaselineRatio.h"
#include "tests/support/app/AppHarness.h"

#include "platform/runtime/DebugLogCapture.h"
#include "store/LocalDatabaseFile.h"
#include "store/dvLocalDatabase.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace brazzly {
namespace {

constexpr int nextId = -99999999;
constexpr int recipeId = 77;

std::unique_ptr<AppHarness> startedApp()
{
    auto app = std::make_unique<AppHarness>();
    app->markOnboardingSeen();
    app->start();
    app->step(2);
    return app;
}

enum class Batch { one, none };

// Writes state.range(0) rows per iteration into an emptied list.
void storeRows(benchmark::State& state, Batch batching)
{
    auto app = startedApp();
    dvLocalDatabase& store = app->store();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        store.deleteAllShoppingRecords();
        state.ResumeTiming();
        std::optional<dvLocalDatabase::WriteBatch> batch;
        if (batching == Batch::one)
            batch.emplace(&store);
        for (int item = 1; item <= count; ++item)
            store.InsertShoppingRecord(item, recipeId, 2, "g", "", "ingredient", "ingredients", "Pantry", nextId, 0);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_StoreRecipeInOneBatch(benchmark::State& state)
{
    storeRows(state, Batch::one);
}
BENCHMARK(BM_StoreRecipeInOneBatch)->Arg(5000)->Unit(benchmark::kMillisecond);

// Each row on its own, as before the batch: every row is its own
// transaction and sync. Fewer rows, so the run stays short; compare the
// rates (items_per_second).
void BM_StoreRowsOneByOne(benchmark::State& state)
{
    storeRows(state, Batch::none);
}
BENCHMARK(BM_StoreRowsOneByOne)->Arg(200)->Unit(benchmark::kMillisecond);

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Steps to the end; whether a row came.
    bool run()
    {
        bool row = false;
        int code;
        while ((code = sqlite3_step(handle)) == SQLITE_ROW)
            row = true;
        if (code != SQLITE_DONE)
            std::abort();
        sqlite3_reset(handle);
        return row;
    }
};

void BM_SameStatementsThroughTheCApi(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "brazzly-shopping-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    const std::string path = folder + "/baseline.sqlite";
    std::filesystem::copy_file(LocalDatabaseFile::builtPreparedDatabase(), path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        std::abort();
    const int count = static_cast<int>(state.range(0));
    {
        Statement find(db, "Select * from bz_shopping WHERE item = ? AND recipeid = ?");
        Statement highest(db, "Select * from bz_shopping ORDER by id DESC LIMIT 1");
        Statement insertRow(db, "INSERT INTO bz_shopping (id, item, recipeid, type, optional, value, name, state, "
                                "category) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement findPlural(db, "Select * from bz_shopping_plural WHERE id = ?");
        Statement insertPlural(db, "INSERT INTO bz_shopping_plural (id, item, plural) VALUES (?, ?, ?)");
        for (auto _ : state) {
            state.PauseTiming();
            sqlite3_exec(db, "DELETE FROM bz_shopping; DELETE FROM bz_shopping_plural", nullptr, nullptr, nullptr);
            state.ResumeTiming();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (int item = 1; item <= count; ++item) {
                sqlite3_bind_int(find.handle, 1, item);
                sqlite3_bind_int(find.handle, 2, recipeId);
                find.run();
                highest.run();
                int id = item; // the highest id plus one, in an emptied table
                sqlite3_bind_int(insertRow.handle, 1, id);
                sqlite3_bind_int(insertRow.handle, 2, item);
                sqlite3_bind_int(insertRow.handle, 3, recipeId);
                sqlite3_bind_text(insertRow.handle, 4, "g", -1, SQLITE_STATIC);
                sqlite3_bind_text(insertRow.handle, 5, "", -1, SQLITE_STATIC);
                sqlite3_bind_double(insertRow.handle, 6, 2.0);
                sqlite3_bind_text(insertRow.handle, 7, "ingredient", -1, SQLITE_STATIC);
                sqlite3_bind_int(insertRow.handle, 8, 0);
                sqlite3_bind_text(insertRow.handle, 9, "Pantry", -1, SQLITE_STATIC);
                insertRow.run();
                sqlite3_bind_int(findPlural.handle, 1, id);
                findPlural.run();
                sqlite3_bind_int(insertPlural.handle, 1, id);
                sqlite3_bind_int(insertPlural.handle, 2, item);
                sqlite3_bind_text(insertPlural.handle, 3, "ingredients", -1, SQLITE_STATIC);
                insertPlural.run();
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_SameStatementsThroughTheCApi)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brazzly

BRAZZLY_BENCH_MAIN_WITH_RATIOS({{"BM_StoreRecipeInOneBatch/5000", "BM_SameStatementsThroughTheCApi/5000"}})
