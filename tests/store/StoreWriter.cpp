// The child of the kill test: the whole app, headless, on the data folder it
// is given, writing without end through the app's own store and
// preferences, as a user adding recipes does. After each write has returned
// it says so on file descriptor 3 (a pipe to the test), one line per write:
//
//     shop N      a shopping row (item N, recipe 100000 + N) was added
//     fav N       recipe N went into the favourites
//     cook N      recipe N went into the meal planner
//     tick N      the shopping row of item N was ticked off
//     pref N      the preferences were saved with "writes" = N
//
// A line is written with one write(), so the test reads whole lines only,
// and a write the test hears of is one that returned before the kill.
//
//     store_writer DATA_FOLDER FIRST_NUMBER

#include "app/BrazzlyApp.h"
#include "platform/net/ScriptedHttpBackend.h"
#include "platform/prefs/PreferencesStore.h"
#include "store/dvLocalDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void report(const char* what, int number)
{
    char line[64];
    int length = std::snprintf(line, sizeof line, "%s %d\n", what, number);
    if (::write(3, line, static_cast<std::size_t>(length)) != length)
        std::_Exit(3);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_writer DATA_FOLDER FIRST_NUMBER\n");
        return 2;
    }
    const int first = std::atoi(argv[2]);

    platform::ScriptedHttpBackend offline;
    offline.unmatched().failConnection();
    brazzly::BrazzlyAppOptions options;
    options.settings.baseUrl = "http://127.0.0.1:9/api";
    options.settings.dataDir = argv[1];
    options.transport = &offline;
    options.firstScreen = brazzly::BrazzlyApp::mainScreen;
    auto made = brazzly::BrazzlyApp::create(std::move(options));
    if (!made) {
        std::fprintf(stderr, "store_writer: %s\n", made.errorText().c_str());
        return 1;
    }
    brazzly::BrazzlyApp& app = **made;
    app.frame(1.0 / 60.0);
    brazzly::dvLocalDatabase* store = brazzly::dvLocalDatabase::instance;
    if (!store || !store->dynamicDB) {
        std::fprintf(stderr, "store_writer: the app has no database\n");
        return 1;
    }
    if (::write(3, "ready\n", 6) != 6)
        return 3;

    for (int n = first;; ++n) {
        const std::string name = "Recipe " + std::to_string(n);
        switch ((n - first) % 5) {
        case 0:
            store->InsertShoppingRecord(n, 100000 + n, 1.5f, "g", "", "item " + std::to_string(n), "items", "Meat",
                                        -99999999, 0);
            report("shop", n);
            break;
        case 1:
            store->InsertFavRecord(n, name, "t.jpg");
            report("fav", n);
            break;
        case 2:
            store->InsertToCookRecord(n, name, "t.jpg", false);
            report("cook", n);
            break;
        case 3:
            if (store->updateShoppingRecord(100000 + n - 3, n - 3, 1, -1))
                report("tick", n - 3);
            break;
        case 4:
            app.preferences().setInt("writes", n);
            app.preferences().setString("note " + std::to_string(n % 7), "less salt, " + name);
            if (app.preferences().save())
                report("pref", n);
            break;
        }
        app.frame(1.0 / 60.0);
    }
}
