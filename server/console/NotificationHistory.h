#pragma once
// The notifications the console has sent, newest first, kept in the
// server's database (SQLite or PostgreSQL) so every instance shows the
// same history.

#include "platform/base/Result.h"
#include "server/console/SentNotification.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace server::console {

class NotificationHistory {
public:
    virtual ~NotificationHistory() = default;

    // Keeps the notification and answers the id it was given.
    virtual platform::Result<std::int64_t> add(const SentNotification& sent) = 0;
    // At most `limit` notifications, the newest first.
    virtual platform::Result<std::vector<SentNotification>> latest(std::size_t limit) = 0;
};

} // namespace server::console
