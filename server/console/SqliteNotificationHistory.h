#pragma once
// The notification history in the server's SQLite database.

#include "server/ConnectionPool.h"
#include "server/console/NotificationHistory.h"

namespace server::console {

class SqliteNotificationHistory : public NotificationHistory {
public:
    explicit SqliteNotificationHistory(ConnectionPool& pool) : m_pool(pool) {}

    // Makes the table where it is missing; run once before use.
    platform::Status prepare();

    platform::Result<std::int64_t> add(const SentNotification& sent) override;
    platform::Result<std::vector<SentNotification>> latest(std::size_t limit) override;

private:
    ConnectionPool& m_pool;
};

} // namespace server::console
