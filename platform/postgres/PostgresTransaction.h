#pragma once
// A transaction that rolls back unless commit() is called, so every early
// return on an error leaves the database as it was.

#include "platform/base/Result.h"
#include "platform/postgres/PostgresConnection.h"

namespace platform {

class PostgresTransaction {
public:
    static Result<PostgresTransaction> begin(PostgresConnection& connection);

    PostgresTransaction(PostgresTransaction&& other) noexcept : m_connection(other.m_connection)
    {
        other.m_connection = nullptr;
    }
    PostgresTransaction& operator=(PostgresTransaction&&) = delete;
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;
    ~PostgresTransaction();

    Status commit();
    bool isActive() const { return m_connection != nullptr; }

private:
    explicit PostgresTransaction(PostgresConnection& connection) : m_connection(&connection) {}

    PostgresConnection* m_connection;
};

} // namespace platform
