#pragma once
// The mail queue as a table of the account service's SQLite file, on a
// connection of its own (WAL lets it write beside the account store's).
// A claim is one UPDATE of the row a sub-select picks, inside a write
// transaction: SQLite lets one writer in at a time, so two senders, in one
// process or in two, never claim the same row.
//
// Every value is bound; no SQL text is built from input.

#include "platform/sqlite/RecordStore.h"
#include "server/accounts/MailQueue.h"

#include <memory>
#include <mutex>

namespace server::accounts {

class SqliteMailQueue : public MailQueue {
public:
    // `path` is an existing database file (made owner-only by its owner).
    static platform::Result<std::unique_ptr<SqliteMailQueue>> open(const std::string& path);

    explicit SqliteMailQueue(platform::RecordStore store) : m_store(std::move(store)) {}

    platform::Result<std::int64_t> enqueue(const QueuedMail& mail, std::int64_t now) override;
    platform::Result<std::optional<QueuedMail>> claimNextDue(const std::string& owner, std::int64_t now,
                                                             std::int64_t lease) override;
    platform::Status remove(std::int64_t id, const std::string& owner) override;
    platform::Status retryAt(std::int64_t id, const std::string& owner, std::int64_t at) override;
    platform::Result<std::optional<std::int64_t>> nextWake() override;
    platform::Result<std::int64_t> size() override;

private:
    std::mutex m_mutex;
    platform::RecordStore m_store;
};

} // namespace server::accounts
