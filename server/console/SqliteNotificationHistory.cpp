/*
 * Stores sent notifications in one SQLite table and reads them back newest first. Both directions
 * lease a connection for the call and need the table that prepare makes. A notification without a
 * recipe is stored as NULL, travels through Row as noRecipe and comes out as an empty optional.
 */
#include "server/console/SqliteNotificationHistory.h"

#include "server/console/NotificationHistorySchema.h"

namespace server::console {

namespace {

// Must equal the -1 in the IFNULL of latest, or notifications without a recipe would come back
// with a recipe id of -1.
constexpr int noRecipe = -1;

struct Row {
    std::int64_t id = 0;
    std::string sent_by;
    std::int64_t sent_at = 0;
    std::string title;
    std::string body;
    std::string topic;
    int recipe_id = noRecipe;
    std::string recipe_name;
    std::int64_t devices = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("id", id);
        v("sent_by", sent_by);
        v("sent_at", sent_at);
        v("title", title);
        v("body", body);
        v("topic", topic);
        v("recipe_id", recipe_id);
        v("recipe_name", recipe_name);
        v("devices", devices);
    }
};

} // namespace

platform::Status SqliteNotificationHistory::prepare()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    return lease->store().database().exec(NotificationHistorySchema::sqlite);
}

platform::Result<std::int64_t> SqliteNotificationHistory::add(const SentNotification& sent)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    platform::RecordStore& store = lease->store();
    std::vector<platform::SqliteValue> values = {sent.sentBy, sent.sentAt, sent.title, sent.text, sent.topic};
    // A NULL holds the sixth place and is overwritten if there is a recipe id, so the values keep
    // the order of the question marks either way.
    values.emplace_back(nullptr);
    if (sent.recipeId)
        values.back() = platform::SqliteValue(*sent.recipeId);
    values.emplace_back(sent.recipeName);
    values.emplace_back(sent.devices);
    auto status = store.execute("INSERT INTO console_notification "
                                "(sent_by, sent_at, title, body, topic, recipe_id, recipe_name, devices) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                values);
    if (!status)
        return status.error();
    // The last row id belongs to the connection, so it has to be read on the lease that did the
    // insert.
    return store.database().lastInsertRowId();
}

platform::Result<std::vector<SentNotification>> SqliteNotificationHistory::latest(std::size_t limit)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    auto rows = lease->store().select<Row>(
        "SELECT id, sent_by, sent_at, title, body, topic, IFNULL(recipe_id, -1) AS recipe_id, recipe_name, devices "
        "FROM console_notification ORDER BY sent_at DESC, id DESC LIMIT ?",
        static_cast<std::int64_t>(limit));
    if (!rows)
        return rows.error();
    std::vector<SentNotification> sent;
    sent.reserve(rows->size());
    for (Row& row : *rows) {
        // The values are matched to SentNotification by position, so their order must follow its
        // members.
        sent.push_back({row.id, std::move(row.sent_by), row.sent_at, std::move(row.title), std::move(row.body),
                        std::move(row.topic),
                        row.recipe_id == noRecipe ? std::nullopt : std::optional<int>(row.recipe_id),
                        std::move(row.recipe_name), row.devices});
    }
    return sent;
}

} // namespace server::console
