/*
 * Keeps devices, their topics, the messages and one inbox row per device and message in PostgreSQL
 * tables. Each database call leases a pooled connection, and those that change several tables work
 * in a transaction and return before its commit on failure, so nothing half done is kept. send
 * fills the inboxes of a topic and notifies the channel; startPoll deletes what a device already
 * has before reading the rest. Locks on the push_totals row, on a device's row and on one advisory
 * key put competing instances in order. The listener for notifications lives apart from the pool,
 * guarded by m_watchMutex.
 */
#include "server/push/PostgresPushStore.h"

#include "platform/postgres/PostgresPool.h"
#include "platform/postgres/PostgresTransaction.h"

namespace server::push {

namespace {

using platform::PostgresConnection;

// A released step never changes: a change is a new step.
constexpr const char* firstStep = R"(
CREATE TABLE push_device (
    id bigserial PRIMARY KEY,
    token_digest text NOT NULL UNIQUE,
    last_seen bigint NOT NULL
);
CREATE INDEX push_device_last_seen ON push_device (last_seen);
CREATE TABLE push_subscription (
    device bigint NOT NULL REFERENCES push_device (id) ON DELETE CASCADE,
    topic text NOT NULL,
    PRIMARY KEY (device, topic)
);
CREATE INDEX push_subscription_topic ON push_subscription (topic, device);
CREATE TABLE push_message (
    id bigserial PRIMARY KEY,
    topic text NOT NULL,
    body text NOT NULL,
    sent_at bigint NOT NULL
);
CREATE INDEX push_message_topic ON push_message (topic, id);
CREATE TABLE push_inbox (
    device bigint NOT NULL REFERENCES push_device (id) ON DELETE CASCADE,
    message bigint NOT NULL REFERENCES push_message (id) ON DELETE CASCADE,
    PRIMARY KEY (device, message)
);
CREATE INDEX push_inbox_message ON push_inbox (message);
CREATE TABLE push_registration (
    source text PRIMARY KEY,
    hour_start bigint NOT NULL,
    made integer NOT NULL
);
CREATE TABLE push_totals (
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    devices bigint NOT NULL
);
INSERT INTO push_totals (devices) VALUES (0);
)";

// The first step also inserts the single row of push_totals. registerNew and dropIdleDevices only
// update that row; without it, every new registration would be answered with tooManyDevices.
constexpr platform::PostgresMigration steps[] = {{1, firstStep}};

constexpr std::int64_t secondsPerHour = 3600;
// Held by a send until it commits, so ids commit in order.
constexpr std::int64_t sendLockKey = 0x70757368736e64;

// A text[] literal of digests (hex only, so nothing needs quoting).
std::string textArray(const std::vector<std::string>& values)
{
    // Two digests give {"ab12","cd34"}, and an empty vector gives {}, a valid empty array.
    std::string array = "{";
    for (std::size_t at = 0; at < values.size(); ++at) {
        if (at)
            array.push_back(',');
        array += '"' + values[at] + '"';
    }
    array.push_back('}');
    return array;
}

// Held makes sense only inside a transaction, since otherwise the lock ends with the statement.
enum class RowLock { none, held };

// The device's id, its last sight moved on when that is old enough. With
// the row held, it stays locked until the transaction ends.
platform::Result<std::optional<std::int64_t>> touchDevice(PostgresConnection& connection, const std::string& key,
                                                          std::int64_t now, std::int64_t every,
                                                          RowLock lock = RowLock::none)
{
    // The id comes from found, not from touched, so a device seen a moment ago is still answered
    // although its row is not rewritten. With every at 600 and last_seen at 1000, a call at 1500
    // writes nothing and one at 1600 stores 1600. PostgreSQL runs the UPDATE even though the final
    // SELECT does not read it.
    auto rows = connection.run(lock == RowLock::held ? "WITH found AS (SELECT id, last_seen FROM push_device "
                                                       "WHERE token_digest = $1 FOR UPDATE), "
                                                       "touched AS (UPDATE push_device d SET last_seen = $2 FROM found "
                                                       "WHERE d.id = found.id AND found.last_seen <= $2::bigint - $3::bigint) "
                                                       "SELECT id FROM found"
                                                     : "WITH found AS (SELECT id, last_seen FROM push_device "
                                                       "WHERE token_digest = $1), "
                                                       "touched AS (UPDATE push_device d SET last_seen = $2 FROM found "
                                                       "WHERE d.id = found.id AND found.last_seen <= $2::bigint - $3::bigint) "
                                                       "SELECT id FROM found",
                               key, now, every);
    if (!rows)
        return rows.error();
    // An empty optional says that no device has this key; it is not an error.
    if (rows->rowCount() == 0)
        return std::optional<std::int64_t>{};
    return rows->integer(0, 0);
}

platform::Result<PushStore::Registration> registerNew(PostgresConnection& connection,
                                                      const PushStore::NewDevice& device,
                                                      const PushStore::Limits& limits)
{
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // Holds the total's row until the commit: registrations everywhere
    // count one after another.
    auto room = connection.run("UPDATE push_totals SET devices = devices + 1 WHERE devices < $1 RETURNING devices",
                               static_cast<std::int64_t>(limits.mostDevices));
    if (!room)
        return room.error();
    // The cap is tested and the total raised in one statement. With a cap of 1000, a total of 999
    // becomes 1000 and the next registration matches no row.
    if (room->rowCount() == 0)
        return PushStore::Registration::tooManyDevices;
    // Counts registrations per source in an hour that starts with the source's first one, not on
    // the clock. With hour_start 1000, a call at 2000 adds one to made, while a call at 4600
    // starts again with made 1 and hour_start 4600. Both CASEs see the old row, so their order
    // does not matter. At the limit within the hour the WHERE fails and no row comes back.
    auto counted = connection.run(
        "INSERT INTO push_registration AS r (source, hour_start, made) VALUES ($1, $2, 1) "
        "ON CONFLICT (source) DO UPDATE SET "
        "made = CASE WHEN $2 - r.hour_start >= $3 THEN 1 ELSE r.made + 1 END, "
        "hour_start = CASE WHEN $2 - r.hour_start >= $3 THEN $2 ELSE r.hour_start END "
        "WHERE $2 - r.hour_start >= $3 OR r.made < $4 "
        "RETURNING made",
        device.source, device.now, secondsPerHour, static_cast<std::int64_t>(limits.registrationsPerHour));
    if (!counted)
        return counted.error();
    // A source's first row is inserted without looking at the limit, so a limit of 0 needs its own
    // test. Returning here without a commit also takes back the raised total.
    if (counted->rowCount() == 0 || limits.registrationsPerHour == 0)
        return PushStore::Registration::tooManyRegistrations;
    // token_digest is unique, so a key already in the table ends here as an error, again with
    // nothing counted.
    if (auto made = connection.run("INSERT INTO push_device (token_digest, last_seen) VALUES ($1, $2)", device.newKey,
                                   device.now);
        !made)
        return made.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return PushStore::Registration::made;
}

platform::Result<std::vector<std::string>> inboxOf(PostgresConnection& connection, std::int64_t device,
                                                   std::size_t largest)
{
    // The inner query picks the newest messages, the outer one puts them back in ascending order.
    // With ids 3, 5, 8, 9 and a limit of 3, it picks 9, 8, 5 and answers 5, 8, 9.
    auto rows = connection.run("SELECT body FROM (SELECT m.id, m.body FROM push_inbox i "
                               "JOIN push_message m ON m.id = i.message WHERE i.device = $1 "
                               "ORDER BY i.message DESC LIMIT $2) newest ORDER BY id",
                               device, static_cast<std::int64_t>(largest));
    if (!rows)
        return rows.error();
    std::vector<std::string> messages;
    for (int row = 0; row < rows->rowCount(); ++row)
        messages.emplace_back(rows->text(row, 0));
    return messages;
}

} // namespace

// The pool is held by reference and must outlive the store. No listener exists until watch is
// called.
PostgresPushStore::PostgresPushStore(platform::PostgresPool& pool, Options options, Limits limits)
    : m_pool(pool), m_options(std::move(options)), m_limits(limits)
{
}

PostgresPushStore::~PostgresPushStore()
{
    stopWatching();
}

std::span<const platform::PostgresMigration> PostgresPushStore::migrations()
{
    return steps;
}

platform::Result<PushStore::Registration> PostgresPushStore::registerDevice(const NewDevice& device)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    // A known device only has its last sight moved on and counts against no limit. A key that is
    // no longer found, perhaps dropped as idle, falls through to a new registration under newKey.
    if (!device.knownKey.empty()) {
        auto known = touchDevice(connection, device.knownKey, device.now, m_limits.seenEverySeconds);
        if (!known)
            return known.error();
        if (*known)
            return Registration::kept;
    }
    return registerNew(connection, device, m_limits);
}

platform::Result<PushStore::Subscription> PostgresPushStore::subscribe(const std::string& key,
                                                                       const std::string& topic, std::int64_t now)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // The device's row stays locked until the commit, so two instances
    // subscribing it at once count its topics one after the other.
    auto device = touchDevice(connection, key, now, m_limits.seenEverySeconds, RowLock::held);
    if (!device)
        return device.error();
    if (!*device)
        return Subscription::unknownDevice;
    // Fetches the count and whether the topic is already there in one row. bool_or over no rows is
    // null, hence the coalesce.
    auto topics = connection.run("SELECT count(*), coalesce(bool_or(topic = $2), false) FROM push_subscription "
                                 "WHERE device = $1",
                                 **device, topic);
    if (!topics)
        return topics.error();
    Subscription outcome = Subscription::subscribed;
    // PostgreSQL writes a true boolean as "t" in its text form.
    const bool has = topics->text(0, 1) == "t";
    // A topic the device already has is answered as subscribed, even when the device is at its
    // cap.
    if (!has) {
        // With a cap of 20, a device with 19 topics gets its twentieth and one with 20 is refused.
        // The refusal still goes on to the commit, which keeps the refreshed last_seen.
        if (static_cast<std::size_t>(topics->integer(0, 0).value_or(0)) >= m_limits.mostTopicsPerDevice) {
            outcome = Subscription::tooManyTopics;
        } else if (auto added = connection.run("INSERT INTO push_subscription (device, topic) VALUES ($1, $2) "
                                               "ON CONFLICT DO NOTHING",
                                               **device, topic);
                   !added) {
            return added.error();
        }
    }
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return outcome;
}

platform::Result<std::optional<std::vector<std::string>>> PostgresPushStore::startPoll(const std::string& key,
                                                                                       std::int64_t after,
                                                                                       std::int64_t now)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    auto device = touchDevice(connection, key, now, m_limits.seenEverySeconds);
    if (!device)
        return device.error();
    // An unknown device gets an empty optional, a known one with nothing waiting an empty vector;
    // callers can tell the two apart.
    if (!*device)
        return std::optional<std::vector<std::string>>{};
    // Deleting everything up to after relies on sends committing in id order. If 8 could commit
    // after 9, a device that had read 9 would lose 8 unseen.
    if (auto dropped = connection.run("DELETE FROM push_inbox WHERE device = $1 AND message <= $2", **device, after);
        !dropped)
        return dropped.error();
    auto messages = inboxOf(connection, **device, m_limits.largestInbox);
    if (!messages)
        return messages.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return std::optional<std::vector<std::string>>{std::move(*messages)};
}

// Stores the message, fills the inboxes, trims the topic and notifies, all in one transaction. The
// trim finds the first message beyond the limit: with largestInbox 3 and ids 4, 6, 7, 9, OFFSET 3
// lands on 4, so ids up to 4 go and the cascade clears their inbox rows. With three or fewer
// messages the subquery is null and nothing is deleted.
platform::Result<PushStore::Sent> PostgresPushStore::send(const PushMessage& message, std::int64_t now)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // Must come before nextval: otherwise two sends could draw 7 and 8 and commit 8 first. The
    // lock goes by itself when the transaction ends.
    if (auto locked = connection.run("SELECT pg_advisory_xact_lock($1)", sendLockKey); !locked)
        return locked.error();
    // The id is drawn ahead of the insert because messageJson builds the stored body from the
    // numbered message. A sequence is not rolled back, so a failed send leaves a gap in the ids.
    auto next = connection.execute("SELECT nextval(pg_get_serial_sequence('push_message', 'id'))");
    if (!next)
        return next.error();
    PushMessage numbered = message;
    numbered.id = next->integer(0, 0).value_or(0);
    if (auto added = connection.run("INSERT INTO push_message (id, topic, body, sent_at) VALUES ($1, $2, $3, $4)",
                                    numbered.id, numbered.topic, messageJson(numbered), now);
        !added)
        return added.error();
    // Every device of the topic in one statement, however many there are.
    auto reached = connection.run("INSERT INTO push_inbox (device, message) "
                                  "SELECT device, $1 FROM push_subscription WHERE topic = $2",
                                  numbered.id, numbered.topic);
    if (!reached)
        return reached.error();
    // A topic keeps its newest messages; older ones leave every inbox.
    if (auto trimmed = connection.run("DELETE FROM push_message WHERE topic = $1 AND id <= (SELECT id FROM "
                                      "push_message WHERE topic = $1 ORDER BY id DESC OFFSET $2 LIMIT 1)",
                                      numbered.topic, static_cast<std::int64_t>(m_limits.largestInbox));
        !trimmed)
        return trimmed.error();
    // PostgreSQL delivers a notification only at commit, so whoever hears it can already read the
    // message and its inbox rows.
    if (auto told = connection.notify(channel, std::to_string(numbered.id)); !told)
        return told.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    // Counts the inbox rows inserted, thus the devices reached; it is 0 for a topic without
    // subscribers, whose message is stored all the same.
    return Sent{numbered.id, static_cast<std::size_t>(reached->changedRows())};
}

// Answers only devices that have messages waiting, sorted by key and not in the order asked.
// Unknown keys and empty inboxes are left out, so the result may be shorter than keys.
platform::Result<std::vector<PushStore::Inbox>> PostgresPushStore::inboxesOf(const std::vector<std::string>& keys)
{
    std::vector<Inbox> inboxes;
    if (keys.empty())
        return inboxes;
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // The LATERAL subquery runs for each device, so the limit holds per inbox and not for the
    // whole answer.
    auto rows = lease->connection().run(
        "SELECT d.token_digest, m.body FROM push_device d "
        "CROSS JOIN LATERAL (SELECT i.message FROM push_inbox i WHERE i.device = d.id "
        "ORDER BY i.message DESC LIMIT $2) newest "
        "JOIN push_message m ON m.id = newest.message "
        "WHERE d.token_digest = ANY ($1::text[]) ORDER BY d.token_digest, m.id",
        textArray(keys), static_cast<std::int64_t>(m_limits.largestInbox));
    if (!rows)
        return rows.error();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const std::string_view key = rows->text(row, 0);
        // Rows arrive sorted by key, so a device's messages are adjacent and a changed key starts
        // the next inbox.
        if (inboxes.empty() || inboxes.back().key != key)
            inboxes.push_back({std::string(key), {}});
        inboxes.back().messages.emplace_back(rows->text(row, 1));
    }
    return inboxes;
}

platform::Result<std::size_t> PostgresPushStore::dropIdleDevices(std::int64_t seenBefore, std::int64_t now)
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    PostgresConnection& connection = lease->connection();
    auto transaction = platform::PostgresTransaction::begin(connection);
    if (!transaction)
        return transaction.error();
    // First the total's row, so the count below sees every registration
    // that committed before it.
    if (auto locked = connection.execute("SELECT devices FROM push_totals FOR UPDATE"); !locked)
        return locked.error();
    // A device last seen exactly at seenBefore stays. The cascades take the subscriptions and
    // inbox rows of those that go.
    auto dropped = connection.run("DELETE FROM push_device WHERE last_seen < $1", seenBefore);
    if (!dropped)
        return dropped.error();
    // Uses the same test by which registerNew starts a new hour, so removing these rows loosens no
    // limit.
    if (auto old = connection.run("DELETE FROM push_registration WHERE $1 - hour_start >= $2", now, secondsPerHour);
        !old)
        return old.error();
    // Recounts after the delete instead of subtracting, which also corrects a total that had
    // drifted. The row lock taken above keeps registrations from changing it meanwhile.
    if (auto counted = connection.execute("UPDATE push_totals SET devices = (SELECT count(*) FROM push_device)");
        !counted)
        return counted.error();
    if (auto committed = transaction->commit(); !committed)
        return committed.error();
    return static_cast<std::size_t>(dropped->changedRows());
}

platform::Result<std::size_t> PostgresPushStore::deviceCount()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Counts the rows themselves, so it neither reads nor waits for push_totals.
    auto rows = lease->connection().execute("SELECT count(*) FROM push_device");
    if (!rows)
        return rows.error();
    return static_cast<std::size_t>(rows->integer(0, 0).value_or(0));
}

platform::Result<std::map<std::string, std::size_t>> PostgresPushStore::devicesPerTopic()
{
    auto lease = m_pool.lease();
    if (!lease)
        return lease.error();
    // Topics without a subscriber have no rows and are missing from the map, not listed with 0.
    auto rows = lease->connection().execute("SELECT topic, count(*) FROM push_subscription GROUP BY topic");
    if (!rows)
        return rows.error();
    std::map<std::string, std::size_t> counts;
    for (int row = 0; row < rows->rowCount(); ++row)
        counts[std::string(rows->text(row, 0))] = static_cast<std::size_t>(rows->integer(row, 1).value_or(0));
    return counts;
}

void PostgresPushStore::watch(std::function<void()> changed)
{
    std::lock_guard lock(m_watchMutex);
    // LISTEN belongs to one database session, so the listener gets the URL for a connection of its
    // own instead of a pool lease. The channel is the constant that send notifies on; the two must
    // stay the same. An earlier listener is replaced, and destroyed under the lock.
    m_listener = std::make_unique<PushNotificationListener>(
        PushNotificationListener::Options{.url = m_options.url,
                                          .connectTimeout = m_options.connectTimeout,
                                          .channel = channel,
                                          .reconnectDelay = m_options.reconnectDelay},
        std::move(changed));
}

void PostgresPushStore::stopWatching()
{
    std::unique_ptr<PushNotificationListener> listener;
    {
        std::lock_guard lock(m_watchMutex);
        // Only the hand-over happens under the mutex. Stopping comes after its release, so a watch
        // or stopWatching call from elsewhere need not wait for a slow stop.
        listener = std::move(m_listener);
    }
    // A second call finds no listener and does nothing, so the destructor may follow an explicit
    // stopWatching.
    if (listener)
        listener->stop();
}

} // namespace server::push
