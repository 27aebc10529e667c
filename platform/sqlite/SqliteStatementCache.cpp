/*
 * A lease either borrows a kept entry, marked busy by a flag inside it, or owns a statement
 * itself. Its destructor writes through pointers into the entry, so the cache must outlive leases
 * on kept statements.
 */
#include "platform/sqlite/SqliteStatementCache.h"

namespace platform {

SqliteStatementCache::Lease::Lease(SqliteStatement own) : m_own(std::move(own))
{
    m_statement = &*m_own;
}

SqliteStatementCache::Lease::Lease(Lease&& other) noexcept
    : m_own(std::move(other.m_own)), m_statement(other.m_statement), m_inUse(other.m_inUse)
{
    // An owned statement now lives inside this object, so the pointer must follow it; a kept one
    // has not moved.
    if (m_own)
        m_statement = &*m_own;
    other.m_statement = nullptr;
    other.m_inUse = nullptr;
}

SqliteStatementCache::Lease::~Lease()
{
    // A moved-from lease has nothing to return, and an owned statement is finalized with m_own.
    if (!m_statement || m_own)
        return;
    m_statement->reset();
    m_statement->clearBindings();
    if (m_inUse)
        *m_inUse = false;
}

Result<SqliteStatementCache::Lease> SqliteStatementCache::prepare(SqliteDatabase& database, std::string_view sql)
{
    auto found = m_entries.find(std::string(sql));
    if (found != m_entries.end() && !found->second->inUse) {
        Entry& entry = *found->second;
        entry.inUse = true;
        return Lease(&entry.statement, &entry.inUse);
    }
    auto prepared = database.prepare(sql);
    if (!prepared)
        return prepared.error();
    // A match here is still leased; replacing it would destroy the statement under its holder.
    if (found != m_entries.end() || m_entries.size() >= capacity)
        return Lease(std::move(prepared).value());
    auto& entry = m_entries[std::string(sql)];
    entry = std::make_unique<Entry>(std::move(prepared).value());
    entry->inUse = true;
    return Lease(&entry->statement, &entry->inUse);
}

} // namespace platform
