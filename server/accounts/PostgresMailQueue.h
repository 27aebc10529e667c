#pragma once
// The mail queue in the PostgreSQL database every instance shares
// (account_mail_queue). A claim is one UPDATE of the row a sub-select
// picks with FOR UPDATE SKIP LOCKED: two senders claiming at once, in one
// instance or in several, lock different rows, and the one that finds a
// row locked passes it by instead of waiting, so no mail is held twice.
//
// Every value is bound; no SQL text is built from input.

#include "platform/postgres/PostgresPool.h"
#include "server/accounts/MailQueue.h"

namespace server::accounts {

class PostgresMailQueue : public MailQueue {
public:
    explicit PostgresMailQueue(platform::PostgresPool& pool) : m_pool(pool) {}

    platform::Result<std::int64_t> enqueue(const QueuedMail& mail, std::int64_t now) override;
    platform::Result<std::optional<QueuedMail>> claimNextDue(const std::string& owner, std::int64_t now,
                                                             std::int64_t lease) override;
    platform::Status remove(std::int64_t id, const std::string& owner) override;
    platform::Status retryAt(std::int64_t id, const std::string& owner, std::int64_t at) override;
    platform::Result<std::optional<std::int64_t>> nextWake() override;
    platform::Result<std::int64_t> size() override;

private:
    template <class... Values>
    platform::Result<platform::PostgresRows> run(std::string_view sql, const Values&... values);

    platform::PostgresPool& m_pool;
};

} // namespace server::accounts
