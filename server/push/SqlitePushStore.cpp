/*
 * Keeps push devices, their topic subscriptions and their waiting messages behind one SQLite
 * connection, which m_mutex gives to one caller at a time. A send stores the message once and adds
 * a push_inbox row per subscribed device; polls read those rows and delete them when the device
 * confirms their ids. Work that must succeed as a whole runs in an immediate transaction, and a
 * return before commit counts on the transaction object to undo it. The private helpers take no
 * lock, so their callers must already hold m_mutex.
 */
#include "server/push/SqlitePushStore.h"

#include "platform/sqlite/SqliteTransaction.h"

#include <algorithm>

namespace server::push {

namespace {

using platform::SqliteStep;
using platform::SqliteValue;

// Each statement tolerates what already exists, so the whole script can run at every open.
// Deleting a device takes its subscriptions and inbox rows along, and deleting a message takes its
// inbox rows, but only while foreign keys are enforced on the connection. AUTOINCREMENT never
// hands out a deleted message's id again, which lets a device confirm everything up to an id. The
// CHECK holds push_totals to a single row.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS push_device (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    token_digest TEXT NOT NULL UNIQUE,
    last_seen INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS push_device_last_seen ON push_device (last_seen);
CREATE TABLE IF NOT EXISTS push_subscription (
    device INTEGER NOT NULL REFERENCES push_device (id) ON DELETE CASCADE,
    topic TEXT NOT NULL,
    PRIMARY KEY (device, topic)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS push_subscription_topic ON push_subscription (topic, device);
CREATE TABLE IF NOT EXISTS push_message (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    topic TEXT NOT NULL,
    body TEXT NOT NULL,
    sent_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS push_message_topic ON push_message (topic, id);
CREATE TABLE IF NOT EXISTS push_inbox (
    device INTEGER NOT NULL REFERENCES push_device (id) ON DELETE CASCADE,
    message INTEGER NOT NULL REFERENCES push_message (id) ON DELETE CASCADE,
    PRIMARY KEY (device, message)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS push_inbox_message ON push_inbox (message);
CREATE TABLE IF NOT EXISTS push_registration (
    source TEXT PRIMARY KEY,
    hour_start INTEGER NOT NULL,
    made INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS push_totals (
    only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
    devices INTEGER NOT NULL
);
INSERT OR IGNORE INTO push_totals (only_row, devices) VALUES (1, 0);
)";

constexpr std::int64_t secondsPerHour = 3600;

// A prepared statement with its values bound.
platform::Result<platform::SqliteStatement> bound(platform::SqliteDatabase& database, std::string_view sql,
                                                  const std::vector<SqliteValue>& values)
{
    auto statement = database.prepare(sql);
    if (!statement)
        return statement.error();
    // SQLite numbers parameters from 1, so values[0] goes to ?1. A numbered parameter used several
    // times in the SQL still takes one value.
    for (std::size_t at = 0; at < values.size(); ++at) {
        if (auto status = statement->bind(static_cast<int>(at + 1), values[at]); !status)
            return status.error();
    }
    return statement;
}

platform::Status run(platform::SqliteDatabase& database, std::string_view sql, const std::vector<SqliteValue>& values)
{
    auto statement = bound(database, sql, values);
    if (!statement)
        return statement.error();
    return statement->run();
}

// The first column of the first row, if there is one.
platform::Result<std::optional<std::int64_t>> integerOf(platform::SqliteDatabase& database, std::string_view sql,
                                                        const std::vector<SqliteValue>& values)
{
    // A single step is enough even for an INSERT with RETURNING, as SQLite makes all the changes
    // before it gives out the first row.
    auto statement = bound(database, sql, values);
    if (!statement)
        return statement.error();
    auto step = statement->step();
    if (!step)
        return step.error();
    if (*step == SqliteStep::done)
        return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{statement->columnInt64(0)};
}

} // namespace

platform::Result<std::unique_ptr<SqlitePushStore>> SqlitePushStore::open(const std::string& path, Limits limits)
{
    auto database = platform::SqliteDatabase::open(path);
    if (!database)
        return database.error();
    if (auto status = database->exec("PRAGMA foreign_keys = ON;"); !status)
        return status.error();
    if (path != ":memory:") {
        // A commit outlives a killed process; only a power cut may take
        // the last few, as with the accounts' file.
        if (auto status = database->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"); !status)
            return status.error();
    }
    // A new file reports 0, so 0 and 1 both go on to the schema while a file marked 2 is refused
    // before anything is created in it.
    auto version = integerOf(*database, "PRAGMA user_version", {});
    if (!version)
        return version.error();
    if (version->value_or(0) > schemaVersion)
        return platform::makeError("the push database " + path + " was made by a newer program (version " +
                                   std::to_string(version->value_or(0)) + ")");
    // The tables and the version number are committed together, so a failure between them cannot
    // leave a file marked with a version whose tables are absent.
    auto transaction = platform::SqliteTransaction::beginImmediate(*database);
    if (!transaction)
        return transaction.error();
    if (auto status = database->exec(schema); !status)
        return status.error();
    if (auto status = database->exec("PRAGMA user_version = " + std::to_string(schemaVersion) + ";"); !status)
        return status.error();
    if (auto status = transaction->commit(); !status)
        return status.error();
    return std::make_unique<SqlitePushStore>(std::move(*database), limits);
}

// Takes the connection as it is: foreign keys, journal mode and tables are set up by open, not
// here.
SqlitePushStore::SqlitePushStore(platform::SqliteDatabase database, Limits limits)
    : m_database(std::move(database)), m_limits(limits)
{
}

// Gives the device's id, or an empty optional when no device has this key. The stored last_seen
// may lag behind the real last contact: with seenEverySeconds at 600 and now at 10000, a value of
// 9500 stays and one of 9400 is rewritten.
platform::Result<std::optional<std::int64_t>> SqlitePushStore::touchDevice(const std::string& key, std::int64_t now)
{
    auto device = integerOf(m_database, "SELECT id FROM push_device WHERE token_digest = ?", {key});
    if (!device || !*device)
        return device;
    // Written again only once old enough: most polls then write nothing.
    if (auto status = run(m_database, "UPDATE push_device SET last_seen = ?1 WHERE id = ?2 AND last_seen <= ?1 - ?3",
                          {now, **device, m_limits.seenEverySeconds});
        !status)
        return status.error();
    return device;
}

platform::Result<PushStore::Registration> SqlitePushStore::registerDevice(const NewDevice& device)
{
    std::lock_guard lock(m_mutex);
    // A key the store no longer knows is no error: the caller falls through and is registered as
    // new, under newKey. A kept device uses up neither the total nor its source's hourly count.
    if (!device.knownKey.empty()) {
        auto known = touchDevice(device.knownKey, device.now);
        if (!known)
            return known.error();
        if (*known)
            return Registration::kept;
    }
    auto transaction = platform::SqliteTransaction::beginImmediate(m_database);
    if (!transaction)
        return transaction.error();
    auto made = registerNew(device);
    // A refusal must leave without commit too, because registerNew may already have raised the
    // device total or the source's count by then.
    if (!made || *made != Registration::made)
        return made;
    if (auto status = transaction->commit(); !status)
        return status.error();
    return made;
}

platform::Result<PushStore::Registration> SqlitePushStore::registerNew(const NewDevice& device)
{
    // Test and increment are one statement. With mostDevices at 2, a total of 1 becomes 2, and the
    // next call matches no row.
    if (auto status = run(m_database, "UPDATE push_totals SET devices = devices + 1 WHERE devices < ?",
                          {static_cast<std::int64_t>(m_limits.mostDevices)});
        !status)
        return status.error();
    // Has to directly follow the update, since the next writing statement replaces the count of
    // changed rows.
    if (m_database.changes() == 0)
        return Registration::tooManyDevices;
    // One statement: a new hour starts the count again, a full hour refuses.
    auto counted = integerOf(m_database,
                             "INSERT INTO push_registration (source, hour_start, made) VALUES (?1, ?2, 1) "
                             "ON CONFLICT (source) DO UPDATE SET "
                             "made = CASE WHEN ?2 - hour_start >= ?3 THEN 1 ELSE made + 1 END, "
                             "hour_start = CASE WHEN ?2 - hour_start >= ?3 THEN ?2 ELSE hour_start END "
                             "WHERE ?2 - hour_start >= ?3 OR made < ?4 "
                             "RETURNING made",
                             {device.source, device.now, secondsPerHour,
                              static_cast<std::int64_t>(m_limits.registrationsPerHour)});
    if (!counted)
        return counted.error();
    // No row comes back when the upsert's WHERE refuses. With a limit of 3 and a first
    // registration at 1000, a fourth at 4599 is refused (3599 seconds, 3 made), while one at 4600
    // starts a new count at 1. The hour therefore runs from a source's registration, not from the
    // clock. A limit of 0 needs its own test because a source's first insert meets no conflict and
    // so skips the WHERE.
    if (!*counted || m_limits.registrationsPerHour == 0)
        return Registration::tooManyRegistrations;
    // token_digest is unique, so a newKey already in use fails here and the counts raised above
    // are not committed.
    if (auto status = run(m_database, "INSERT INTO push_device (token_digest, last_seen) VALUES (?, ?)",
                          {device.newKey, device.now});
        !status)
        return status.error();
    return Registration::made;
}

platform::Result<PushStore::Subscription> SqlitePushStore::subscribe(const std::string& key, const std::string& topic,
                                                                     std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_database);
    if (!transaction)
        return transaction.error();
    auto device = touchDevice(key, now);
    if (!device)
        return device.error();
    if (!*device)
        return Subscription::unknownDevice;
    // Looked up before the limit is applied, so subscribing again to a topic succeeds even for a
    // device that is already full.
    auto has = integerOf(m_database, "SELECT 1 FROM push_subscription WHERE device = ? AND topic = ?", {**device, topic});
    if (!has)
        return has.error();
    Subscription outcome = Subscription::subscribed;
    if (!*has) {
        auto topics = integerOf(m_database, "SELECT count(*) FROM push_subscription WHERE device = ?", {**device});
        if (!topics)
            return topics.error();
        if (static_cast<std::size_t>(topics->value_or(0)) >= m_limits.mostTopicsPerDevice) {
            // Falls through to the commit instead of returning, so the refreshed last_seen is kept
            // although the topic is refused.
            outcome = Subscription::tooManyTopics;
        } else if (auto status = run(m_database, "INSERT INTO push_subscription (device, topic) VALUES (?, ?)",
                                     {**device, topic});
                   !status) {
            return status.error();
        }
    }
    if (auto status = transaction->commit(); !status)
        return status.error();
    return outcome;
}

// Reads newest first so that LIMIT cuts off the oldest, then reverses into sending order. With
// largestInbox at 3 and messages 4 to 8 waiting, the query gives 8, 7, 6 and the caller gets 6, 7,
// 8. Such an overflow is possible because sends trim per topic, while an inbox collects several
// topics.
platform::Result<std::vector<std::string>> SqlitePushStore::inboxOf(std::int64_t device)
{
    auto statement = bound(m_database,
                           "SELECT m.body FROM push_inbox i JOIN push_message m ON m.id = i.message "
                           "WHERE i.device = ? ORDER BY i.message DESC LIMIT ?",
                           {device, static_cast<std::int64_t>(m_limits.largestInbox)});
    if (!statement)
        return statement.error();
    std::vector<std::string> messages;
    while (true) {
        auto step = statement->step();
        if (!step)
            return step.error();
        if (*step == SqliteStep::done)
            break;
        messages.push_back(statement->columnText(0));
    }
    std::reverse(messages.begin(), messages.end());
    return messages;
}

platform::Result<std::optional<std::vector<std::string>>> SqlitePushStore::startPoll(const std::string& key,
                                                                                     std::int64_t after,
                                                                                     std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_database);
    if (!transaction)
        return transaction.error();
    auto device = touchDevice(key, now);
    if (!device)
        return device.error();
    // An empty optional means the key is unknown; a known device with nothing waiting gets an
    // empty vector instead.
    if (!*device)
        return std::optional<std::vector<std::string>>{};
    // `after` is the device's receipt: with 3, 4 and 5 waiting, an `after` of 4 deletes 3 and 4
    // and returns 5. Reading alone deletes nothing, so an answer lost on the way is given again at
    // the next poll with the same `after`.
    if (auto status = run(m_database, "DELETE FROM push_inbox WHERE device = ? AND message <= ?", {**device, after});
        !status)
        return status.error();
    auto messages = inboxOf(**device);
    if (!messages)
        return messages.error();
    if (auto status = transaction->commit(); !status)
        return status.error();
    return std::optional<std::vector<std::string>>{std::move(*messages)};
}

platform::Result<PushStore::Sent> SqlitePushStore::sendLocked(const PushMessage& message, std::int64_t now)
{
    auto transaction = platform::SqliteTransaction::beginImmediate(m_database);
    if (!transaction)
        return transaction.error();
    // The body's JSON is built from a message that carries its id, and the id exists only after
    // the insert. The empty body is replaced within the same transaction, so it is never
    // committed.
    if (auto status = run(m_database, "INSERT INTO push_message (topic, body, sent_at) VALUES (?, '', ?)",
                          {message.topic, now});
        !status)
        return status.error();
    PushMessage numbered = message;
    numbered.id = m_database.lastInsertRowId();
    if (auto status = run(m_database, "UPDATE push_message SET body = ? WHERE id = ?", {messageJson(numbered), numbered.id});
        !status)
        return status.error();
    if (auto status = run(m_database,
                          "INSERT INTO push_inbox (device, message) SELECT device, ? FROM push_subscription WHERE topic = ?",
                          {numbered.id, message.topic});
        !status)
        return status.error();
    // Read before the trim below overwrites it; it is 0 when the topic has no subscribers, and the
    // message is stored all the same. The trim looks for the newest message beyond the limit: with
    // largestInbox at 3 and ids 1 to 4 in the topic, OFFSET 3 finds 1 and only that goes. With
    // three or fewer the subquery is NULL and nothing is deleted.
    const auto reached = static_cast<std::size_t>(m_database.changes());
    // A topic keeps its newest messages; older ones leave every inbox.
    if (auto status = run(m_database,
                          "DELETE FROM push_message WHERE topic = ?1 AND id <= (SELECT id FROM push_message "
                          "WHERE topic = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)",
                          {message.topic, static_cast<std::int64_t>(m_limits.largestInbox)});
        !status)
        return status.error();
    if (auto status = transaction->commit(); !status)
        return status.error();
    return Sent{numbered.id, reached};
}

platform::Result<PushStore::Sent> SqlitePushStore::send(const PushMessage& message, std::int64_t now)
{
    // The lambda's scope releases m_mutex before the watcher runs; a callback that calls inboxesOf
    // would otherwise block on it.
    platform::Result<Sent> sent = [&] {
        std::lock_guard lock(m_mutex);
        return sendLocked(message, now);
    }();
    // Outside the lock: the watcher reads inboxes.
    if (sent) {
        // Held while the callback runs, so the callback must not call watch, stopWatching or send,
        // which would lock this mutex again. The order is m_watchMutex first, then m_mutex through
        // the callback, so m_watchMutex must not be taken while m_mutex is held.
        std::lock_guard lock(m_watchMutex);
        if (m_changed)
            m_changed();
    }
    return sent;
}

// Unknown keys and empty inboxes are left out, so results must be matched by their key and not by
// position. Looking does not refresh last_seen or confirm any message.
platform::Result<std::vector<PushStore::Inbox>> SqlitePushStore::inboxesOf(const std::vector<std::string>& keys)
{
    std::lock_guard lock(m_mutex);
    std::vector<Inbox> inboxes;
    for (const std::string& key : keys) {
        auto device = integerOf(m_database, "SELECT id FROM push_device WHERE token_digest = ?", {key});
        if (!device)
            return device.error();
        if (!*device)
            continue;
        auto messages = inboxOf(**device);
        if (!messages)
            return messages.error();
        if (!messages->empty())
            inboxes.push_back({key, std::move(*messages)});
    }
    return inboxes;
}

// A device last seen exactly at seenBefore stays. As last_seen is refreshed only every
// seenEverySeconds, seenBefore should lie further back than that, or devices still polling could
// be dropped.
platform::Result<std::size_t> SqlitePushStore::dropIdleDevices(std::int64_t seenBefore, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto transaction = platform::SqliteTransaction::beginImmediate(m_database);
    if (!transaction)
        return transaction.error();
    if (auto status = run(m_database, "DELETE FROM push_device WHERE last_seen < ?", {seenBefore}); !status)
        return status.error();
    // Counts devices alone, as SQLite leaves rows removed by foreign key cascades out of this
    // number.
    const auto dropped = static_cast<std::size_t>(m_database.changes());
    // Removing these rows loosens no limit: a source whose hour is over would start again at 1
    // anyway.
    if (auto status = run(m_database, "DELETE FROM push_registration WHERE ? - hour_start >= ?", {now, secondsPerHour});
        !status)
        return status.error();
    // Counted again, so the total never drifts from the devices there are.
    if (auto status = run(m_database, "UPDATE push_totals SET devices = (SELECT count(*) FROM push_device)", {});
        !status)
        return status.error();
    if (auto status = transaction->commit(); !status)
        return status.error();
    return dropped;
}

platform::Result<std::size_t> SqlitePushStore::deviceCount()
{
    std::lock_guard lock(m_mutex);
    // Counts the rows themselves rather than reading push_totals, which serves the limit in
    // registerNew.
    auto count = integerOf(m_database, "SELECT count(*) FROM push_device", {});
    if (!count)
        return count.error();
    return static_cast<std::size_t>(count->value_or(0));
}

// Replaces any earlier callback; there is room for one.
void SqlitePushStore::watch(std::function<void()> changed)
{
    std::lock_guard lock(m_watchMutex);
    m_changed = std::move(changed);
}

// Waits for a callback that is still running, so once this returns the watcher is not called again
// unless watch sets a new one.
void SqlitePushStore::stopWatching()
{
    std::lock_guard lock(m_watchMutex);
    m_changed = nullptr;
}

} // namespace server::push
