#pragma once
// One connection to a PostgreSQL server through libpq, for the server's
// stores. Every value travels as a bound parameter ($1, $2, ...) in text
// form, never inside the SQL text, so no value can change what a
// statement does.
//
//     auto connection = PostgresConnection::open("postgresql://app@/brazzly?host=/run/postgresql");
//     auto rows = connection->run("SELECT name FROM recipe WHERE id = $1", 12);
//
// A failed call says why in its error; isBroken() then tells a connection
// that went away (the server stopped, the network failed) from a statement
// the server refused, and lastSqlState() gives the server's error code.
// A statement with parameters is prepared on the connection the first time
// it runs and executed by name after, so the server parses and plans it
// once per connection; a fresh connection prepares its own again.
// Like a SQLite connection, it belongs to one thread at a time.

#include "platform/base/Result.h"
#include "platform/postgres/PostgresRows.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace platform {

struct PostgresNotification {
    std::string channel;
    std::string payload;
};

class PostgresConnection {
public:
    using Parameter = std::optional<std::string>;

    // A connectTimeout above zero bounds how long connecting may take (a
    // host that does not answer would otherwise hold the caller for the
    // system's TCP timeout, minutes); a connect_timeout in the URL wins.
    static Result<PostgresConnection> open(const std::string& url, std::chrono::seconds connectTimeout = {});

    // One statement with its parameters; std::nullopt is NULL.
    Result<PostgresRows> execute(std::string_view sql, const std::vector<Parameter>& parameters);
    Result<PostgresRows> execute(std::string_view sql) { return execute(sql, {}); }

    template <class... Values>
    Result<PostgresRows> run(std::string_view sql, const Values&... values)
    {
        return execute(sql, std::vector<Parameter>{parameter(values)...});
    }

    // Several statements separated by semicolons, without parameters
    // (schema scripts of our own only).
    Status executeScript(std::string_view script);

    // Asks the server for this channel's notifications (LISTEN).
    Status listen(std::string_view channel);
    // Sends a notification on a channel, seen by every connection that
    // listens, when the current transaction commits (at once outside one).
    Status notify(std::string_view channel, std::string_view payload);
    // Notifications that arrived, waiting up to `wait` for the first one.
    Result<std::vector<PostgresNotification>> waitForNotifications(std::chrono::milliseconds wait);

    bool isBroken() const;
    // Reads whatever the server sent without waiting, so an idle connection
    // the server has closed is seen as broken before a statement fails on it.
    bool checkAlive();
    const std::string& lastSqlState() const { return m_lastSqlState; }
    // Statements prepared on this connection so far.
    std::size_t preparedStatements() const { return m_prepared.size(); }
    // The connection's socket, for waiting on it alongside other work.
    int socket() const;

    static Parameter parameter(std::nullptr_t) { return std::nullopt; }
    static Parameter parameter(const std::string& value) { return value; }
    static Parameter parameter(std::string_view value) { return std::string(value); }
    static Parameter parameter(const char* value) { return std::string(value); }
    static Parameter parameter(bool value) { return std::string(value ? "true" : "false"); }
    template <class Number>
        requires std::is_arithmetic_v<Number>
    static Parameter parameter(Number value)
    {
        return std::to_string(value);
    }
    template <class Value>
    static Parameter parameter(const std::optional<Value>& value)
    {
        return value ? parameter(*value) : std::nullopt;
    }

private:
    struct Finish {
        void operator()(pg_conn* connection) const;
    };
    explicit PostgresConnection(pg_conn* connection);
    Error failure(std::string_view what, pg_result* result);
    std::vector<PostgresNotification> takeNotifications();
    Result<const std::string*> prepared(const std::string& sql, int parameterCount);
    pg_result* executePrepared(const std::string& name, const std::vector<const char*>& values);
    Status runAgainIfPlanLost(const std::string& sql, const std::vector<const char*>& values, PostgresRows& rows);

    std::unique_ptr<pg_conn, Finish> m_connection;
    std::string m_lastSqlState;
    // Statement text to the name it was prepared under.
    std::unordered_map<std::string, std::string> m_prepared;
    std::uint64_t m_statementsNamed = 0;
};

} // namespace platform
