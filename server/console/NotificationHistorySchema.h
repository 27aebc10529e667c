#pragma once
// The table of sent notifications, on either database. On PostgreSQL it
// is a step of the console's schema track; on SQLite it is made where it
// is missing when the history opens.

namespace server::console {

class NotificationHistorySchema {
public:
    static constexpr const char* sqlite =
        "CREATE TABLE IF NOT EXISTS console_notification ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " sent_by TEXT NOT NULL,"
        " sent_at INTEGER NOT NULL,"
        " title TEXT NOT NULL,"
        " body TEXT NOT NULL,"
        " topic TEXT NOT NULL,"
        " recipe_id INTEGER,"
        " recipe_name TEXT NOT NULL DEFAULT '',"
        " devices INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS console_notification_sent ON console_notification (sent_at)";

    static constexpr const char* postgres =
        "CREATE TABLE console_notification ("
        " id BIGSERIAL PRIMARY KEY,"
        " sent_by TEXT NOT NULL,"
        " sent_at BIGINT NOT NULL,"
        " title TEXT NOT NULL,"
        " body TEXT NOT NULL,"
        " topic TEXT NOT NULL,"
        " recipe_id INTEGER,"
        " recipe_name TEXT NOT NULL DEFAULT '',"
        " devices BIGINT NOT NULL);"
        "CREATE INDEX console_notification_sent ON console_notification (sent_at)";
};

} // namespace server::console
