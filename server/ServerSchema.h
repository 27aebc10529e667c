#pragma once
// The tables of the server's database. The catalogue tables are filled once
// at first start and only read afterwards; the user, survey and usage
// tables change with requests. PRAGMA user_version says whether the
// schema and the catalogue are complete: it is set in the same
// transaction that loads the catalogue, so a start that was cut short
// simply loads again.
//
// The catalogue tables may still be edited by hand (sqlite3 on the file);
// triggers count every change in catalogue_version and write in
// catalogue_change, under the new version, which table changed and the
// recipe and category the row belongs to, so the server builds again only
// the answers that row touches.

#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"

namespace server {

class ServerSchema {
public:
    static constexpr int version = 1;

    // True when the database holds a complete schema and catalogue.
    static platform::Result<bool> isReady(platform::RecordStore& store);
    // Makes every table; run inside the loading transaction.
    static platform::Status create(platform::RecordStore& store);
    // Marks the database complete; run as the last step of that transaction.
    static platform::Status markReady(platform::RecordStore& store);
    // Settings that must be made outside a transaction (WAL journal).
    static platform::Status prepareFile(platform::RecordStore& store);
    // Makes catalogue_version, catalogue_change and their triggers where
    // they are missing; run after the catalogue is loaded, on old files too.
    static platform::Status watchCatalogue(platform::RecordStore& store);
    // Makes the per-day usage counts and the surveys' saved day where they
    // are missing (files made before they were kept start counting days
    // from then on; their surveys stay undated until saved again).
    static platform::Status countUsageByDay(platform::RecordStore& store);

    // The tables whose changes the catalogue's answers follow.
    static constexpr const char* catalogueTables[] = {"shopping_category", "ingredient",     "recipe",
                                                      "recipe_line",       "recipe_link",    "recipe_category",
                                                      "category_recipe",   "cooking_time",   "content_row",
                                                      "picture"};
};

} // namespace server
