#pragma once
// Prepared statements kept by their SQL text, so a statement run again and
// again (every row of a long shopping list, every insert of a table) is
// parsed once per connection instead of once per call.
//
//     auto statement = cache.prepare(database, "SELECT * FROM bz_favs WHERE id = ?");
//     statement->bindInt(1, 12);
//     ... step ...
//     // the lease's end resets the statement and clears its values
//
// A lease holds its statement until it goes; asking for the same text while
// it is held prepares a statement of its own, not kept. Resetting at the
// lease's end matters: a statement left mid-way keeps its read transaction.
// Statements follow schema changes by themselves (SQLite prepares them
// again). Like its connection, a cache belongs to one thread at a time.

#include "platform/base/Result.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteStatement.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class SqliteStatementCache {
public:
    // More distinct texts than this are prepared without being kept: the
    // app's texts are a fixed few, so only generated SQL would reach it.
    static constexpr std::size_t capacity = 128;

    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        SqliteStatement& operator*() { return *m_statement; }
        SqliteStatement* operator->() { return m_statement; }

    private:
        friend class SqliteStatementCache;
        Lease(SqliteStatement* kept, bool* inUse) : m_statement(kept), m_inUse(inUse) {}
        explicit Lease(SqliteStatement own);

        std::optional<SqliteStatement> m_own; // prepared for this lease alone
        SqliteStatement* m_statement = nullptr;
        bool* m_inUse = nullptr;
    };

    Result<Lease> prepare(SqliteDatabase& database, std::string_view sql);

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        explicit Entry(SqliteStatement prepared) : statement(std::move(prepared)) {}
        SqliteStatement statement;
        bool inUse = false;
    };

    // Entries live on the heap, so a lease's pointers stay put when the map
    // grows or the cache is moved.
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_entries;
};

} // namespace platform
