#pragma once
// SQLite connections to the server's database file, one per request thread
// at a time. A connection belongs to one thread while it is leased and goes
// back to the pool when the lease ends, so requests on different threads
// read in parallel (the file is in WAL mode) and never share a connection.

#include "platform/base/Result.h"
#include "platform/sqlite/RecordStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

class ConnectionPool {
public:
    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<platform::RecordStore> store)
            : m_pool(&pool), m_store(std::move(store))
        {
        }
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease()
        {
            if (m_store)
                m_pool->giveBack(std::move(m_store));
        }

        platform::RecordStore& store() { return *m_store; }
        platform::RecordStore* operator->() { return m_store.get(); }

    private:
        ConnectionPool* m_pool;
        std::unique_ptr<platform::RecordStore> m_store;
    };

    explicit ConnectionPool(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    // A free connection, or a new one when all are in use.
    platform::Result<Lease> lease();

    // Connections kept for reuse; more than this are closed on return.
    static constexpr std::size_t keptConnections = 32;

private:
    void giveBack(std::unique_ptr<platform::RecordStore> store);

    std::string m_path;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<platform::RecordStore>> m_free;
};

} // namespace server
