#pragma once
// The limits' counts as two tables of the service's SQLite file
// (limit_events, limit_marks), on a connection of their own. A decision is
// one write transaction (BEGIN IMMEDIATE): SQLite lets one writer in at a
// time, so decisions in one process or in several on one file are served
// one after the other, whatever keys they name.
//
// Every value is bound; no SQL text is built from input.

#include "platform/sqlite/RecordStore.h"
#include "server/accounts/LimitStore.h"

#include <memory>
#include <mutex>

namespace server::accounts {

class SqliteLimitStore : public LimitStore {
public:
    // `path` is an existing database file (made owner-only by its owner).
    static platform::Result<std::unique_ptr<SqliteLimitStore>> open(const std::string& path);

    explicit SqliteLimitStore(platform::RecordStore store) : m_store(std::move(store)) {}

    platform::Status transact(const std::vector<std::string>& lockKeys, const Work& work) override;

private:
    std::mutex m_mutex;
    platform::RecordStore m_store;
};

} // namespace server::accounts
