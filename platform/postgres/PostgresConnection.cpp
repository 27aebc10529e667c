/*
 * Runs SQL over one libpq connection and turns each outcome into a Result or Status. Statements
 * with parameters go through a table of prepared names that lives as long as the connection; those
 * without go straight to the server. Failures after opening meet in failure(), which keeps the
 * SQLSTATE and decides between "unavailable" and a plain error, and the next successful statement
 * clears that code. Notifications come in over the same socket and are collected from libpq's
 * queue.
 */
#include "platform/postgres/PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

// libpq ends its messages with a line break; log lines have their own.
std::string trimmedMessage(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The server's notices ("table already exists, skipping") are not ours to print.
void ignoreNotice(void*, const char*) {}

// A null result, which libpq gives when it cannot even build one, reads as PGRES_FATAL_ERROR and
// so counts as failed. An empty statement has a status of its own and fails here too.
bool succeeded(pg_result* result)
{
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

} // namespace

void PostgresConnection::Finish::operator()(pg_conn* connection) const { PQfinish(connection); }

PostgresConnection::PostgresConnection(pg_conn* connection) : m_connection(connection) {}

Result<PostgresConnection> PostgresConnection::open(const std::string& url, std::chrono::seconds connectTimeout)
{
    // libpq reads its parameters in order and the URL, expanded from
    // dbname, comes last: its own connect_timeout overrides ours.
    const std::string timeout = std::to_string(std::max<std::int64_t>(connectTimeout.count(), 0));
    const char* keywords[] = {"connect_timeout", "dbname", nullptr};
    // A null value makes libpq pass over its keyword, so a timeout of zero or less leaves libpq's
    // own default in force.
    const char* values[] = {connectTimeout.count() > 0 ? timeout.c_str() : nullptr, url.c_str(), nullptr};
    PostgresConnection connection(PQconnectdbParams(keywords, values, 1));
    if (!connection.m_connection)
        return makeError("postgres: out of memory opening a connection");
    // A failed attempt still yields a connection object, which holds the message and must be
    // closed like a good one; the owner made above does that on return.
    if (PQstatus(connection.m_connection.get()) != CONNECTION_OK)
        return makeUnavailable("postgres: cannot connect: " + trimmedMessage(PQerrorMessage(connection.m_connection.get())));
    PQsetNoticeProcessor(connection.m_connection.get(), ignoreNotice, nullptr);
    // Our texts are UTF-8 whatever the server's default is.
    if (PQsetClientEncoding(connection.m_connection.get(), "UTF8") != 0)
        return makeError("postgres: cannot set the client encoding to UTF8");
    return connection;
}

Error PostgresConnection::failure(std::string_view what, pg_result* result)
{
    // Errors libpq raises itself, such as a dropped socket, carry no SQLSTATE; the stored code is
    // then empty and isBroken() has to tell them apart.
    const char* sqlState = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    m_lastSqlState = sqlState ? sqlState : "";
    std::string detail = trimmedMessage(result ? PQresultErrorMessage(result) : PQerrorMessage(m_connection.get()));
    if (detail.empty())
        detail = trimmedMessage(PQerrorMessage(m_connection.get()));
    std::string message = "postgres: " + std::string(what);
    if (!detail.empty())
        message += ": " + detail;
    // Lost connections (08), a server shutting down or starting (57P0x)
    // and one out of resources (53) pass; anything else is our statement's.
    const bool away = isBroken() || m_lastSqlState.starts_with("08") || m_lastSqlState.starts_with("57P0") ||
                      m_lastSqlState.starts_with("53");
    // On a live connection 23505 (duplicate key) gives a plain error, while 57P01 (administrator
    // shutdown) gives unavailable.
    return away ? makeUnavailable(std::move(message)) : makeError(std::move(message));
}

// The pointer returned leads into m_prepared. It survives later insertions, since the map never
// moves its elements, but not the erase in runAgainIfPlanLost().
Result<const std::string*> PostgresConnection::prepared(const std::string& sql, int parameterCount)
{
    auto known = m_prepared.find(sql);
    if (known != m_prepared.end())
        return &known->second;
    // The counter rises even if preparing fails, so names run s1, s2, s3 and none is used twice on
    // a connection. A statement prepared again therefore cannot clash with its old name.
    std::string name = "s" + std::to_string(++m_statementsNamed);
    PostgresRows made(PQprepare(m_connection.get(), name.c_str(), sql.c_str(), parameterCount, nullptr));
    if (!succeeded(made.handle()))
        return failure("statement failed", made.handle());
    return &m_prepared.emplace(sql, std::move(name)).first->second;
}

// Null lengths and formats mean every value is zero-terminated text, and the final 0 asks for text
// results. A null entry in values is sent as NULL.
pg_result* PostgresConnection::executePrepared(const std::string& name, const std::vector<const char*>& values)
{
    return PQexecPrepared(m_connection.get(), name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                          nullptr, 0);
}

// Success here doesn't mean the statement ran: for other codes, or inside a transaction, rows
// keeps the first failure, so the caller must check it again.
Status PostgresConnection::runAgainIfPlanLost(const std::string& sql, const std::vector<const char*>& values,
                                              PostgresRows& rows)
{
    const char* state = PQresultErrorField(rows.handle(), PG_DIAG_SQLSTATE);
    const std::string_view code = state ? state : "";
    // The prepared form is gone (26000) or no longer fits a table that
    // changed under it (0A000): prepare it again, and outside a
    // transaction (which the failure has spoiled) run it once more.
    if (code != "26000" && code != "0A000")
        return Status::success();
    auto known = m_prepared.find(sql);
    // Copied because the erase below destroys the stored name.
    const std::string gone = known->second;
    m_prepared.erase(known);
    // The entry is already erased, so the statement is prepared afresh when the caller retries it
    // after rolling back.
    if (PQtransactionStatus(m_connection.get()) != PQTRANS_IDLE)
        return Status::success();
    // With 26000 the server has no such statement left to drop. After 0A000 the old one still
    // exists and would stay until the connection closes.
    if (code == "0A000") {
        std::string deallocate = "DEALLOCATE " + gone;
        PostgresRows dropped(PQexec(m_connection.get(), deallocate.c_str()));
    }
    auto name = prepared(sql, static_cast<int>(values.size()));
    if (!name)
        return name.error();
    rows = PostgresRows(executePrepared(**name, values));
    return Status::success();
}

Result<PostgresRows> PostgresConnection::execute(std::string_view sql, const std::vector<Parameter>& parameters)
{
    std::vector<const char*> values;
    // These pointers borrow the text inside parameters, which has to stay unchanged until the last
    // execution below, the repeated one included.
    values.reserve(parameters.size());
    for (const Parameter& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    std::string statement(sql);
    // Statements without parameters (BEGIN, COMMIT, LISTEN, a count) cost
    // little to parse and are not worth a name each.
    if (values.empty()) {
        PostgresRows rows(PQexecParams(m_connection.get(), statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
        if (!succeeded(rows.handle()))
            return failure("statement failed", rows.handle());
        m_lastSqlState.clear();
        return rows;
    }
    auto name = prepared(statement, static_cast<int>(values.size()));
    if (!name)
        return name.error();
    PostgresRows rows(executePrepared(**name, values));
    if (!succeeded(rows.handle())) {
        auto again = runAgainIfPlanLost(statement, values, rows);
        if (!again)
            return again.error();
        if (!succeeded(rows.handle()))
            return failure("statement failed", rows.handle());
    }
    m_lastSqlState.clear();
    return rows;
}

Status PostgresConnection::executeScript(std::string_view script)
{
    std::string text(script);
    // PQexec accepts several statements, unlike PQexecParams, and runs them as one transaction
    // unless the script has its own BEGIN or COMMIT. It stops at the first error, and the result
    // is that of the last statement run.
    PostgresRows rows(PQexec(m_connection.get(), text.c_str()));
    if (!succeeded(rows.handle()))
        return failure("script failed", rows.handle());
    m_lastSqlState.clear();
    return Status::success();
}

Status PostgresConnection::listen(std::string_view channel)
{
    std::string name(channel);
    // LISTEN takes an identifier, which cannot be a bound parameter. Quoting also keeps capitals,
    // so the name matches exactly what notify() passes.
    char* quoted = PQescapeIdentifier(m_connection.get(), name.c_str(), name.size());
    if (!quoted)
        return failure("cannot quote a channel name", nullptr);
    std::string statement = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    auto rows = execute(statement);
    if (!rows)
        return rows.error();
    return Status::success();
}

Status PostgresConnection::notify(std::string_view channel, std::string_view payload)
{
    // The function form is used because NOTIFY itself accepts no bound parameters.
    auto rows = run("SELECT pg_notify($1, $2)", channel, payload);
    if (!rows)
        return rows.error();
    return Status::success();
}

std::vector<PostgresNotification> PostgresConnection::takeNotifications()
{
    std::vector<PostgresNotification> notifications;
    // PQnotifies only hands out what has already been read from the socket, and each notification
    // it returns is ours to free.
    while (PGnotify* notification = PQnotifies(m_connection.get())) {
        notifications.push_back({notification->relname ? notification->relname : "",
                                 notification->extra ? notification->extra : ""});
        PQfreemem(notification);
    }
    return notifications;
}

Result<std::vector<PostgresNotification>> PostgresConnection::waitForNotifications(std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    while (true) {
        // Reading comes before the deadline check, so a wait of zero still collects what has
        // arrived.
        if (PQconsumeInput(m_connection.get()) == 0)
            return failure("connection lost while waiting", nullptr);
        auto notifications = takeNotifications();
        if (!notifications.empty())
            return notifications;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Running out of time is no failure: the caller gets an empty list. Less than a whole
        // millisecond left rounds down to 0 and ends the wait as well.
        if (left.count() <= 0)
            return notifications;
        pollfd descriptor{PQsocket(m_connection.get()), POLLIN, 0};
        if (descriptor.fd < 0)
            return failure("connection has no socket", nullptr);
        // Waking proves only that bytes came, perhaps no notification, so the loop reads and looks
        // again. If a signal interrupts a 500 ms wait after 200 ms, the next round waits about
        // 300.
        int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return failure("waiting on the connection failed", nullptr);
    }
}

bool PostgresConnection::isBroken() const
{
    // PQstatus reports what libpq last noticed and does not touch the network, so a connection the
    // server closed can look healthy until something reads from it. A moved-from object counts as
    // broken.
    return !m_connection || PQstatus(m_connection.get()) != CONNECTION_OK;
}

bool PostgresConnection::checkAlive()
{
    if (isBroken())
        return false;
    // A server that shut down sends its goodbye and then closes: the first
    // read takes the message, only a second one sees the end.
    for (int read = 0; read < 2; ++read) {
        // PQconsumeInput does not block when nothing has come. Notifications it reads here stay
        // queued for the next waitForNotifications().
        if (PQconsumeInput(m_connection.get()) == 0 || isBroken())
            return false;
    }
    return true;
}

int PostgresConnection::socket() const { return m_connection ? PQsocket(m_connection.get()) : -1; }

} // namespace platform
