#include "server/ConnectionPool.h"

namespace server {

platform::Result<ConnectionPool::Lease> ConnectionPool::lease()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            auto store = std::move(m_free.back());
            m_free.pop_back();
            return Lease(*this, std::move(store));
        }
    }
    auto database = platform::SqliteDatabase::open(m_path);
    if (!database)
        return database.error();
    auto store = std::make_unique<platform::RecordStore>(std::move(*database));
    if (auto status = store->database().exec("PRAGMA foreign_keys = ON;"); !status)
        return status.error();
    return Lease(*this, std::move(store));
}

void ConnectionPool::giveBack(std::unique_ptr<platform::RecordStore> store)
{
    // A connection left inside a transaction by a failed handler would
    // hold the write lock for whoever leases it next.
    if (store->database().inTransaction())
        return;
    std::lock_guard lock(m_mutex);
    if (m_free.size() < keptConnections)
        m_free.push_back(std::move(store));
}

} // namespace server
