#pragma once
// The tables of the server's database. The catalogue tables are filled once
// at first start and only read afterwards; the user, survey and usage
// tables change with requests. PRAGMA user_version says whether the
// schema and the catalogue are complete: it is set in the same
// transaction that loads the catalogue, so a start that was cut short
// simply loads again.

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
};

} // namespace server
