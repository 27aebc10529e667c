/*
 * Writes sent notifications to the console_notification table and reads the newest ones back. Each
 * call leases a connection from the pool, runs one statement with bound parameters and passes a
 * lease or query error on to its caller. The column names in the SQL must match those the row
 * helpers ask for.
 */
#include "server/console/PostgresNotificationHistory.h"

namespace server::console {

namespace {

// An integer the row does not yield becomes 0, so where null and 0 differ the caller tests isNull
// first, as latest does for recipe_id.
std::int64_t integerAt(const platform::PostgresRows& rows, int row, const char* name)
{
    return rows.integer(row, rows.column(name)).value_or(0);
}

std::string textAt(const platform::PostgresRows& rows, int row, const char* name)
{
    return std::string(rows.text(row, rows.column(name)));
}

} // namespace

platform::Result<std::int64_t> PostgresNotificationHistory::add(const SentNotification& sent)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // RETURNING id makes the insert yield a row, so row 0 holds the new id.
    auto rows = lease->connection().run(
        "INSERT INTO console_notification (sent_by, sent_at, title, body, topic, recipe_id, recipe_name, devices) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
        sent.sentBy, sent.sentAt, sent.title, sent.text, sent.topic, sent.recipeId, sent.recipeName, sent.devices);
    if (!rows)
        return rows.error();
    return integerAt(*rows, 0, "id");
}

platform::Result<std::vector<SentNotification>> PostgresNotificationHistory::latest(std::size_t limit)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The id settles ties between notifications with the same sent_at, which keeps the order
    // steady.
    auto rows = lease->connection().run(
        "SELECT id, sent_by, sent_at, title, body, topic, recipe_id, recipe_name, devices FROM console_notification "
        "ORDER BY sent_at DESC, id DESC LIMIT $1",
        static_cast<std::int64_t>(limit));
    if (!rows)
        return rows.error();
    std::vector<SentNotification> sent;
    const int recipeColumn = rows->column("recipe_id");
    for (int row = 0; row < rows->rowCount(); ++row) {
        SentNotification entry;
        entry.id = integerAt(*rows, row, "id");
        entry.sentBy = textAt(*rows, row, "sent_by");
        entry.sentAt = integerAt(*rows, row, "sent_at");
        entry.title = textAt(*rows, row, "title");
        entry.text = textAt(*rows, row, "body");
        entry.topic = textAt(*rows, row, "topic");
        // With a null recipe_id the field keeps its default.
        if (!rows->isNull(row, recipeColumn))
            entry.recipeId = static_cast<int>(rows->integer(row, recipeColumn).value_or(0));
        entry.recipeName = textAt(*rows, row, "recipe_name");
        entry.devices = integerAt(*rows, row, "devices");
        sent.push_back(std::move(entry));
    }
    return sent;
}

} // namespace server::console
