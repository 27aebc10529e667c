#pragma once
// Connections to one PostgreSQL database shared by the server's storage
// threads. A lease gives one thread a connection of its own; at most
// `size` are open at once, and a thread that finds them all leased waits
// up to `leaseWait` for one. A connection that went away is dropped when
// its lease ends, and the next lease opens a fresh one, so the pool comes
// back by itself once the database does.

#include "platform/base/Result.h"
#include "platform/postgres/PostgresConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class PostgresPool {
public:
    struct Options {
        std::string url;
        std::size_t size = 8;
        std::chrono::milliseconds leaseWait{5000};
        // Zero leaves libpq's default: no limit.
        std::chrono::seconds connectTimeout{0};
    };

    class Lease {
    public:
        Lease(PostgresPool& pool, std::unique_ptr<PostgresConnection> connection)
            : m_pool(&pool), m_connection(std::move(connection))
        {
        }
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease()
        {
            if (m_connection)
                m_pool->giveBack(std::move(m_connection));
        }

        PostgresConnection& connection() { return *m_connection; }
        PostgresConnection* operator->() { return m_connection.get(); }

    private:
        PostgresPool* m_pool;
        std::unique_ptr<PostgresConnection> m_connection;
    };

    explicit PostgresPool(Options options) : m_options(std::move(options)) {}

    Result<Lease> lease();

    // Connections open now, leased or free (for tests and the health page).
    std::size_t openConnections() const;

private:
    void giveBack(std::unique_ptr<PostgresConnection> connection);

    Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<PostgresConnection>> m_free;
    std::size_t m_open = 0;
};

} // namespace platform
