/*
 * Sends BEGIN, then either COMMIT or, from the destructor, ROLLBACK on a borrowed connection that
 * must outlive the object. A non-null m_connection marks the transaction as not yet ended.
 */
#include "platform/postgres/PostgresTransaction.h"

namespace platform {

Result<PostgresTransaction> PostgresTransaction::begin(PostgresConnection& connection)
{
    auto started = connection.execute("BEGIN");
    if (!started)
        return started.error();
    return PostgresTransaction(connection);
}

PostgresTransaction::~PostgresTransaction()
{
    // A broken connection has no transaction left to end.
    if (m_connection && !m_connection->isBroken())
        (void)m_connection->execute("ROLLBACK");
}

Status PostgresTransaction::commit()
{
    PostgresConnection* connection = m_connection;
    // Cleared before COMMIT is sent, so the destructor sends no ROLLBACK even if it fails.
    m_connection = nullptr;
    if (!connection)
        return makeError("postgres: commit of a transaction that already ended");
    auto committed = connection->execute("COMMIT");
    if (!committed)
        return committed.error();
    return Status::success();
}

} // namespace platform
