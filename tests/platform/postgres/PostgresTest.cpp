/*
 * Runs the connection, transaction, migration and pool classes against a live PostgreSQL server.
 * The fixture starts one cluster for the suite and gives each test a database named after it,
 * which connect() opens as often as a test needs separate sessions. Errors come back as values, so
 * tests check a result before they use it and look at its unavailable flag to tell a lost database
 * from a refused statement. The pool test that stops the shared cluster has to stay behind the
 * others. The time-out test at the end needs no cluster, just a port that does not answer.
 */
#include "platform/postgres/PostgresConnection.h"
#include "platform/postgres/PostgresMigrations.h"
#include "platform/postgres/PostgresPool.h"
#include "platform/postgres/PostgresTransaction.h"
#include "tests/support/postgres/SilentPort.h"
#include "tests/support/postgres/TestPostgresServer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using platform::PostgresConnection;
using platform::PostgresMigration;
using platform::PostgresMigrations;
using platform::PostgresSchemaTrack;
using platform::PostgresPool;
using platform::PostgresTransaction;

namespace {

// One cluster for the whole suite (initdb takes a second or two); each test
// works in a database of its own.
class PostgresTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves this function with server still null, which SetUp() then reports for
    // each test instead of using it.
    static void SetUpTestSuite()
    {
        auto started = brazzly::testing::TestPostgresServer::start();
        ASSERT_TRUE(started) << started.errorText();
        // Ownership passes to the raw static pointer, and TearDownTestSuite() deletes it.
        server = std::move(*started).release();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        // Test names are unique within a suite, so the databases do not collide. PostgreSQL cuts
        // identifiers at 63 bytes; the longest name here has 59.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // PostgreSQL folds unquoted names to lower case, so a lower-case name means the same
        // quoted or not. The cast to unsigned char is needed because tolower() is undefined for
        // negative values.
        for (char& letter : name)
            letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        ASSERT_TRUE(server->createDatabase(name));
        databaseUrl = server->url(name);
    }

    // Each call opens a new session on the test's database. It uses EXPECT because ASSERT returns
    // without a value and so works in void functions only.
    PostgresConnection connect()
    {
        auto connection = PostgresConnection::open(databaseUrl);
        EXPECT_TRUE(connection) << connection.errorText();
        return std::move(*connection);
    }

    // Static, as gtest makes a new fixture object for each test while the cluster is shared.
    static inline brazzly::testing::TestPostgresServer* server = nullptr;
    std::string databaseUrl;
};

TEST_F(PostgresTest, ValuesTravelAsParametersAndComeBackExactly)
{
    PostgresConnection connection = connect();
    ASSERT_TRUE(connection.execute("CREATE TABLE note (id integer PRIMARY KEY, body text)"));

    // Text that would go wrong if pasted into the statement: a closing quote with a second
    // command, the empty string, multi-byte characters with quotes, and something that looks like
    // a parameter.
    const std::array<std::string, 4> bodies = {"Robert'); DROP TABLE note; --", "", "pâté \"crème\" ☺", "$1 \\ ?"};
    for (std::size_t index = 0; index < bodies.size(); ++index)
        ASSERT_TRUE(connection.run("INSERT INTO note (id, body) VALUES ($1, $2)", static_cast<int>(index), bodies[index]));
    // A nullptr argument is sent as SQL NULL; the id 9 sorts it behind the four texts, as row 4.
    ASSERT_TRUE(connection.run("INSERT INTO note (id, body) VALUES ($1, $2)", 9, nullptr));

    auto rows = connection.execute("SELECT id, body FROM note ORDER BY id");
    ASSERT_TRUE(rows) << rows.errorText();
    ASSERT_EQ(rows->rowCount(), 5);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(rows->integer(row, rows->column("id")), row);
        EXPECT_EQ(rows->text(row, rows->column("body")), bodies[row]);
        EXPECT_FALSE(rows->isNull(row, 1));
    }
    // NULL is not the empty text.
    EXPECT_TRUE(rows->isNull(4, 1));
    // An unknown column name gives -1 and no error, so a caller has to check before using the
    // index.
    EXPECT_EQ(rows->column("missing"), -1);
}

TEST_F(PostgresTest, RefusedStatementKeepsTheConnectionAndSaysWhy)
{
    PostgresConnection connection = connect();
    ASSERT_TRUE(connection.execute("CREATE TABLE account (email text PRIMARY KEY)"));
    ASSERT_TRUE(connection.run("INSERT INTO account VALUES ($1)", "a@example.org"));

    // The same key again breaks the primary key; 23505 is PostgreSQL's code for a unique
    // violation.
    auto twice = connection.run("INSERT INTO account VALUES ($1)", "a@example.org");
    ASSERT_FALSE(twice);
    EXPECT_EQ(connection.lastSqlState(), "23505");
    EXPECT_FALSE(connection.isBroken());
    // Our own statement's fault: not something a retry later mends.
    EXPECT_FALSE(twice.error().unavailable);

    auto next = connection.execute("SELECT count(*) FROM account");
    ASSERT_TRUE(next) << next.errorText();
    EXPECT_EQ(next->integer(0, 0), 1);
    // The state belongs to the latest statement: a success clears the 23505 left by the refused
    // one.
    EXPECT_EQ(connection.lastSqlState(), "");
}

TEST_F(PostgresTest, TransactionRollsBackUnlessCommitted)
{
    PostgresConnection connection = connect();
    ASSERT_TRUE(connection.execute("CREATE TABLE item (id integer PRIMARY KEY)"));
    {
        // The transaction object ends with this block. As nothing commits it, its destruction
        // rolls back the first insert too.
        auto transaction = PostgresTransaction::begin(connection);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(connection.run("INSERT INTO item VALUES ($1)", 1));
        // A failed statement in the middle: the early return rolls back.
        ASSERT_FALSE(connection.run("INSERT INTO item VALUES ($1)", 1));
    }
    {
        // Begins on the same connection, which shows that the rollback left it usable after a
        // failed statement.
        auto transaction = PostgresTransaction::begin(connection);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(connection.run("INSERT INTO item VALUES ($1)", 2));
        ASSERT_TRUE(transaction->commit());
    }
    auto rows = connection.execute("SELECT id FROM item");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->rowCount(), 1);
    // Row 2 alone remains: row 1 went with the rollback although its own insert had succeeded.
    EXPECT_EQ(rows->integer(0, 0), 2);
}

// The server's count of statements this connection has prepared.
std::int64_t preparedOnServer(PostgresConnection& connection)
{
    // This view lists the statements of the asking session, so it has to be read through the very
    // connection under test. The query goes through execute(), which adds no prepared statement to
    // the count.
    auto rows = connection.execute("SELECT count(*) FROM pg_prepared_statements");
    EXPECT_TRUE(rows) << rows.errorText();
    // Returns -1 on failure, a value no real count can have.
    return rows ? rows->integer(0, 0).value_or(-1) : -1;
}

TEST_F(PostgresTest, StatementsArePreparedOnceAndStillRunWhenThePreparedFormGoes)
{
    PostgresConnection connection = connect();
    ASSERT_TRUE(connection.execute("CREATE TABLE dish (id integer PRIMARY KEY, name text)"));
    // The statement text is the same each time and just the values differ, so three runs leave one
    // prepared statement.
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(connection.run("INSERT INTO dish (id, name) VALUES ($1, $2)", id, "brisket"));
    EXPECT_EQ(connection.preparedStatements(), 1u);
    EXPECT_EQ(preparedOnServer(connection), 1);

    // Dropped behind the connection's back: prepared again on the next run.
    ASSERT_TRUE(connection.executeScript("DEALLOCATE ALL"));
    // The connection still believes the statement is prepared while the server has dropped it. The
    // run has to succeed all the same and leave one on the server again.
    ASSERT_TRUE(connection.run("INSERT INTO dish (id, name) VALUES ($1, $2)", 4, "ribs"));
    EXPECT_EQ(preparedOnServer(connection), 1);

    // A table that changed under a prepared SELECT * gives its new columns.
    const std::string byId = "SELECT * FROM dish WHERE id = $1";
    auto before = connection.run(byId, 1);
    ASSERT_TRUE(before) << before.errorText();
    EXPECT_EQ(before->columnCount(), 2);
    // The change comes from a second session, so the first has no way of noticing it beforehand.
    PostgresConnection other = connect();
    ASSERT_TRUE(other.execute("ALTER TABLE dish ADD COLUMN smoked boolean NOT NULL DEFAULT true"));
    // PostgreSQL refuses to run a prepared statement whose result columns have changed. The caller
    // must not see that refusal, but get the row with its third column.
    auto after = connection.run(byId, 1);
    ASSERT_TRUE(after) << after.errorText();
    EXPECT_EQ(after->columnCount(), 3);
    EXPECT_EQ(after->text(0, after->column("smoked")), "t");

    // A refused statement is not kept, and the connection goes on.
    EXPECT_FALSE(connection.run("SELECT missing FROM dish WHERE id = $1", 1));
    auto rows = connection.run("SELECT name FROM dish WHERE id = $1", 4);
    ASSERT_TRUE(rows) << rows.errorText();
    EXPECT_EQ(rows->text(0, 0), "ribs");
    // Compares the connection's own list with the server's, so a refused statement left in either
    // one would show.
    EXPECT_EQ(preparedOnServer(connection), static_cast<std::int64_t>(connection.preparedStatements()));
}

// Step 1 also inserts a row, so running it twice could not pass unnoticed.
constexpr std::array<PostgresMigration, 2> steps = {{
    {1, "CREATE TABLE recipe (id integer PRIMARY KEY, name text NOT NULL);"
        "INSERT INTO recipe VALUES (1, 'Ribs');"},
    {2, "ALTER TABLE recipe ADD COLUMN hidden boolean NOT NULL DEFAULT false;"},
}};
constexpr std::int64_t lockKey = 0x627a7a;
const std::array<PostgresSchemaTrack, 1> tracks = {{{"recipes", steps}}};

TEST_F(PostgresTest, ServersStartingTogetherMigrateOnce)
{
    // Counted from several threads at once, hence atomic. Failures are checked after the join, on
    // the test's own thread.
    std::atomic<int> applied{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> starting;
    for (int server = 0; server < 4; ++server)
        starting.emplace_back([&] {
            // Each thread opens its own connection, as separate servers would; one session cannot
            // be shared between threads at the same time.
            auto connection = PostgresConnection::open(databaseUrl);
            if (!connection) {
                ++failures;
                return;
            }
            auto ran = PostgresMigrations::apply(*connection, tracks, lockKey);
            if (!ran)
                ++failures;
            else
                applied += *ran;
        });
    for (std::thread& thread : starting)
        thread.join();
    EXPECT_EQ(failures, 0);
    // apply() returns how many steps it ran. One thread ran both and the others none, 2 + 0 + 0 +
    // 0, or they shared them out, but no step ran twice.
    EXPECT_EQ(applied, 2);

    PostgresConnection connection = connect();
    auto rows = connection.execute("SELECT count(*) FROM recipe");
    ASSERT_TRUE(rows) << rows.errorText();
    EXPECT_EQ(rows->integer(0, 0), 1);
    EXPECT_EQ(PostgresMigrations::currentVersion(connection, "recipes").valueOr(-1), 2);
    // With the schema up to date, another apply() succeeds and runs 0 steps.
    EXPECT_EQ(PostgresMigrations::apply(connection, tracks, lockKey).valueOr(-1), 0);
}

TEST_F(PostgresTest, DatabaseNewerThanTheProgramIsRefused)
{
    PostgresConnection connection = connect();
    ASSERT_TRUE(PostgresMigrations::apply(connection, tracks, lockKey));
    // A track the older program does not know yet is made, the known one refused.
    const std::array<PostgresMigration, 1> pushSteps = {{{1, "CREATE TABLE device (token text);"}}};
    // The span covers the first step alone, so this program knows recipes up to version 1 while
    // the database is at 2. The push track stands first, so it is reached before the refused one.
    const std::array<PostgresSchemaTrack, 2> older = {{{"push", pushSteps}, {"recipes", std::span(steps.data(), 1)}}};
    auto refused = PostgresMigrations::apply(connection, older, lockKey);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.errorText().find("recipes schema is version 2, newer than this program's 1"), std::string::npos)
        << refused.errorText();
    // Nothing was changed by the refusal, not even the other track.
    EXPECT_EQ(PostgresMigrations::currentVersion(connection, "recipes").valueOr(-1), 2);
    // Version 0 stands for a track with no step applied. If push had been kept from the refused
    // call, this would be 1.
    EXPECT_EQ(PostgresMigrations::currentVersion(connection, "push").valueOr(-1), 0);
}

TEST_F(PostgresTest, FailedStepLeavesTheSchemaAsItWas)
{
    PostgresConnection connection = connect();
    // Step 1 is valid and step 2 fails in its second command, after its own table has been
    // created.
    const std::array<PostgresMigration, 2> broken = {{
        {1, "CREATE TABLE first_table (id integer);"},
        {2, "CREATE TABLE second_table (id integer); SELECT no_such_function();"},
    }};
    const std::array<PostgresSchemaTrack, 1> brokenTracks = {{{"recipes", broken}}};
    ASSERT_FALSE(PostgresMigrations::apply(connection, brokenTracks, lockKey));
    // Back to 0, not 1: the steps of one apply() stand or fall together, so the valid first step
    // is undone as well.
    EXPECT_EQ(PostgresMigrations::currentVersion(connection, "recipes").valueOr(-1), 0);
    // to_regclass() gives NULL for a table that does not exist, where naming it in a query would
    // be an error. A boolean comes back as the text "t" or "f".
    auto exists = connection.execute("SELECT to_regclass('first_table') IS NULL");
    ASSERT_TRUE(exists);
    EXPECT_EQ(exists->text(0, 0), "t");
}

TEST_F(PostgresTest, NotificationsArriveAfterCommit)
{
    PostgresConnection listener = connect();
    PostgresConnection sender = connect();
    // The space in the channel name makes it invalid as a bare identifier, so it works only if the
    // name is quoted.
    ASSERT_TRUE(listener.listen("catalogue changed"));

    auto transaction = PostgresTransaction::begin(sender);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(sender.notify("catalogue changed", "recipe 12"));
    // PostgreSQL holds back a notification until its transaction commits. Running out of time is a
    // success with an empty list, not an error.
    auto early = listener.waitForNotifications(std::chrono::milliseconds(100));
    ASSERT_TRUE(early);
    EXPECT_TRUE(early->empty());
    ASSERT_TRUE(transaction->commit());

    // The five seconds are an upper limit; the wait can end as soon as the notification is there.
    auto arrived = listener.waitForNotifications(std::chrono::seconds(5));
    ASSERT_TRUE(arrived) << arrived.errorText();
    ASSERT_EQ(arrived->size(), 1u);
    EXPECT_EQ((*arrived)[0].channel, "catalogue changed");
    EXPECT_EQ((*arrived)[0].payload, "recipe 12");
}

TEST_F(PostgresTest, PoolHoldsItsSizeAndWaitsForAFreeConnection)
{
    {
        PostgresPool pool({databaseUrl, 2, std::chrono::milliseconds(200)});
        auto first = pool.lease();
        auto second = pool.lease();
        ASSERT_TRUE(first && second);
        // Both connections are out and nobody returns one, so this lease fails and no third
        // connection is opened.
        EXPECT_FALSE(pool.lease());
        EXPECT_EQ(pool.openConnections(), 2u);
    }
    PostgresPool pool({databaseUrl, 2, std::chrono::seconds(10)});
    // An optional, so that the other thread can end the lease at a chosen moment with reset().
    std::optional<PostgresPool::Lease> first;
    auto firstLease = pool.lease();
    ASSERT_TRUE(firstLease);
    first.emplace(std::move(firstLease.value()));
    auto second = pool.lease();
    ASSERT_TRUE(second);
    // The pause gives the main thread time to reach its own lease() call and wait there.
    std::thread giver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first.reset();
    });
    // Waits for the connection the other thread gives back, opening no third.
    auto third = pool.lease();
    // Joined before the ASSERT below: a failed ASSERT returns from the test, and destroying a
    // thread that has not been joined ends the whole program.
    giver.join();
    ASSERT_TRUE(third) << third.errorText();
    EXPECT_EQ(pool.openConnections(), 2u);
}

// Last in the suite's order: it stops and restarts the shared cluster.
TEST_F(PostgresTest, PoolComesBackWhenTheDatabaseDoes)
{
    // The same pool is used through both restarts, so connections left over from before each stop
    // are what is being tested.
    PostgresPool pool({databaseUrl, 4, std::chrono::seconds(1)});
    {
        // The block gives the lease back, so the pool holds an idle connection when the server
        // stops.
        auto lease = pool.lease();
        ASSERT_TRUE(lease);
        ASSERT_TRUE((*lease)->execute("CREATE TABLE survey (rating integer)"));
        ASSERT_TRUE((*lease)->run("INSERT INTO survey VALUES ($1)", 5));
    }
    ASSERT_TRUE(server->stop());
    {
        auto lease = pool.lease();
        // Either no connection can be made, or the kept one fails its
        // statement; both say the database is away, not that we erred.
        if (!lease) {
            EXPECT_TRUE(lease.error().unavailable) << lease.errorText();
        } else {
            auto rows = (*lease)->execute("SELECT 1");
            ASSERT_FALSE(rows);
            EXPECT_TRUE(rows.error().unavailable) << rows.errorText();
        }
        // A fresh connection, made without the pool, has to report the same kind of failure.
        auto opened = PostgresConnection::open(databaseUrl);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().unavailable);
    }
    ASSERT_TRUE(server->restart());
    {
        auto lease = pool.lease();
        ASSERT_TRUE(lease) << lease.errorText();
        auto rows = (*lease)->execute("SELECT count(*) FROM survey");
        EXPECT_TRUE(rows) << rows.errorText();
        // The statement prepared on the lost connection is prepared again
        // on the fresh one.
        auto written = (*lease)->run("INSERT INTO survey VALUES ($1)", 4);
        EXPECT_TRUE(written) << written.errorText();
    }

    // Idle connections of a database that restarted in between are never
    // handed out: the first statement after it works.
    {
        // Holding all three leases at once forces three separate connections. Taken one after
        // another, they could all be the same one. They go back together at the end of the block
        // and are idle during the restart.
        std::vector<PostgresPool::Lease> leases;
        for (int i = 0; i < 3; ++i) {
            auto lease = pool.lease();
            ASSERT_TRUE(lease) << lease.errorText();
            leases.push_back(std::move(*lease));
        }
    }
    ASSERT_TRUE(server->stop());
    ASSERT_TRUE(server->restart());
    // Here each lease goes back before the next is taken. No stale connection may turn up in any
    // round, so each first statement has to work.
    for (int i = 0; i < 3; ++i) {
        auto lease = pool.lease();
        ASSERT_TRUE(lease) << lease.errorText();
        auto rows = (*lease)->execute("SELECT 1");
        EXPECT_TRUE(rows) << "lease " << i << ": " << rows.errorText();
    }
}

} // namespace

TEST(PostgresConnect, HostThatDoesNotAnswerIsGivenUpWithinTheTimeout)
{
    using Clock = std::chrono::steady_clock;
    brazzly::testing::SilentPort silent;
    // Without a real port the attempts would fail at once and say nothing about time-outs.
    ASSERT_GT(silent.port(), 0);
    const std::string url = "postgresql://brazzly@127.0.0.1:" + std::to_string(silent.port()) + "/brazzly";

    // One way of connecting, with the error it ended in and the time it took. Its own thread fills
    // in the last two, and they are read after the join.
    struct Attempt {
        std::function<platform::Error()> connect;
        platform::Error error;
        Clock::duration took{};
    };
    // Filled completely before the first thread starts, since the threads keep references to the
    // elements.
    std::vector<Attempt> attempts;
    attempts.push_back({[&] { return PostgresConnection::open(url, std::chrono::seconds(2)).error(); }, {}, {}});
    // The URL's own connect_timeout wins over the caller's.
    attempts.push_back(
        {[&] { return PostgresConnection::open(url + "?connect_timeout=2", std::chrono::seconds(600)).error(); }, {}, {}});
    // The pool is made inside the attempt, so its first lease() has to open the connection and
    // runs into the same silence.
    attempts.push_back({[&] {
                            PostgresPool pool({.url = url, .size = 1, .connectTimeout = std::chrono::seconds(2)});
                            return pool.lease().error();
                        },
                        {},
                        {}});
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (Attempt& attempt : attempts) {
        threads.emplace_back([&] {
            const Clock::time_point start = Clock::now();
            attempt.error = attempt.connect();
            attempt.took = Clock::now() - start;
            // Counted last, after the error and the time have been stored.
            ++finished;
        });
    }
    // Without a limit the attempts would wait for ever: reset them after a while.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    // Polls instead of joining right away, because join() has no time limit and would hang on an
    // attempt that never gives up.
    while (finished < static_cast<int>(attempts.size()) && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Closing the port frees the attempts still waiting, so the joins below come to an end.
    silent.close();
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(attempts[i].error.unavailable) << attempts[i].error.message;
        // Leaves room above the 2-second limit for a slow machine, yet lies below the 10 seconds
        // after which the port is closed, so an attempt that was freed by the closing fails here.
        EXPECT_LT(attempts[i].took, std::chrono::seconds(8));
    }
}
