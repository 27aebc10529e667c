#pragma once
// The notification history in the shared PostgreSQL database (its table
// is a step of the console's schema track).

#include "platform/postgres/PostgresPool.h"
#include "server/console/NotificationHistory.h"

namespace server::console {

class PostgresNotificationHistory : public NotificationHistory {
public:
    explicit PostgresNotificationHistory(platform::PostgresPool& pool) : m_pool(pool) {}

    platform::Result<std::int64_t> add(const SentNotification& sent) override;
    platform::Result<std::vector<SentNotification>> latest(std::size_t limit) override;

private:
    platform::PostgresPool& m_pool;
};

} // namespace server::console
