/*
 * Checks the SQLite connection wrapper and the transaction object that works on it. SQL goes in
 * through exec() for whole scripts or through prepare() and step() for single statements, and the
 * tests compare row counts and parts of the error text. Tests that need a bad path, a second
 * connection or several threads use files in a temporary folder; the others use an in-memory
 * database. A transaction is begun on an open connection and ends by commit, by rollback or by
 * leaving its scope.
 */
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteTransaction.h"
#include "tests/platform/sqlite/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <thread>
#include <vector>

using platform::SqliteDatabase;
using platform::SqliteOpenMode;
using platform::SqliteStep;
using platform::SqliteTransaction;

namespace {

// Each call gives a separate, empty database that lasts as long as the returned connection, so
// tests cannot see each other's tables.
SqliteDatabase openMemory()
{
    auto database = SqliteDatabase::open(":memory:");
    EXPECT_TRUE(database.ok()) << (database ? "" : database.errorText());
    return std::move(database).value();
}

// A table name cannot be bound as a value, so it is joined to the SQL. A count gives one row even
// for an empty table, and a missing table makes prepare() fail and so marks the test failed.
int countRows(SqliteDatabase& database, const std::string& table)
{
    auto statement = database.prepare("SELECT count(*) FROM " + table);
    EXPECT_TRUE(statement.ok()) << (statement ? "" : statement.errorText());
    EXPECT_EQ(*statement->step(), SqliteStep::row);
    return statement->columnInt(0);
}

void writeFile(const std::string& path, const std::string& content)
{
    // The stream is closed at the end of this function, so the content is in the file before a
    // test opens it.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

} // namespace

TEST(SqliteDatabase, OpeningSomethingThatIsNoDatabaseFailsWithSqlitesReason)
{
    TemporaryFolder folder;
    writeFile(folder.file("notes.txt"), "This is a plain text file and certainly no SQLite database at all.\n");

    struct Case {
        const char* what;
        std::string path;
        SqliteOpenMode mode;
        const char* reason;
    };
    // SQLite puts off reading a file until it is first used, so the text file is refused here only
    // if open() itself makes SQLite look at the content. The missing file is tried in the two
    // modes that may not create it.
    const Case cases[] = {
        {"a text file", folder.file("notes.txt"), SqliteOpenMode::readWriteCreate, "file is not a database"},
        {"a missing file, not to be made", folder.file("missing.db"), SqliteOpenMode::readWrite, "unable to open"},
        {"a missing file, read only", folder.file("missing.db"), SqliteOpenMode::readOnly, "unable to open"},
        {"a folder", folder.path().string(), SqliteOpenMode::readWriteCreate, "unable to open"},
    };
    for (const auto& c : cases) {
        auto database = SqliteDatabase::open(c.path, {c.mode, {}});
        ASSERT_FALSE(database.ok()) << c.what;
        EXPECT_NE(database.errorText().find(c.reason), std::string::npos) << c.what << ": " << database.errorText();
    }
    // The failed attempts must not have left an empty file behind either.
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing.db")));
}

TEST(SqliteDatabase, BadSqlGivesSqlitesErrorTextAndTheConnectionStaysUsable)
{
    auto database = openMemory();
    ASSERT_TRUE(database.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)").ok());

    struct Case {
        const char* sql;
        const char* reason;
    };
    // The first three are errors SQLite itself reports. The last three are not: SQLite accepts an
    // empty text and hands back no statement, and it compiles only the first of several
    // statements, so the wrapper has to notice these cases itself.
    const Case cases[] = {
        {"SELEC * FROM t", "syntax error"},
        {"SELECT * FROM missing_table", "no such table: missing_table"},
        {"SELECT nope FROM t", "no such column: nope"},
        {"", "no SQL statement"},
        {"  -- only a comment", "no SQL statement"},
        {"SELECT 1; DROP TABLE t", "more than one SQL statement"},
    };
    for (const auto& c : cases) {
        auto statement = database.prepare(c.sql);
        ASSERT_FALSE(statement.ok()) << c.sql;
        EXPECT_NE(statement.errorText().find(c.reason), std::string::npos) << c.sql << ": " << statement.errorText();
    }

    // The rejected second statement must not have run.
    EXPECT_EQ(countRows(database, "t"), 0);
    // A trailing semicolon, blanks or comment is still one statement.
    EXPECT_TRUE(database.prepare("SELECT 1; -- done\n  ").ok());
}

TEST(SqliteDatabase, ExecRunsAWholeScriptAndReportsWhereItFails)
{
    auto database = openMemory();
    ASSERT_TRUE(database
                    .exec("CREATE TABLE a (id INTEGER PRIMARY KEY);\n"
                          "CREATE TABLE b (id INTEGER PRIMARY KEY);\n"
                          "INSERT INTO a VALUES (1);")
                    .ok());
    EXPECT_EQ(countRows(database, "a"), 1);

    // Both statements are valid on their own. The second repeats the key 1 and fails only when it
    // runs, after the first has already succeeded.
    auto status = database.exec("INSERT INTO b VALUES (1); INSERT INTO b VALUES (1);");
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.errorText().find("UNIQUE constraint failed: b.id"), std::string::npos) << status.errorText();
    // This is one of SQLite's extended codes, which says which kind of constraint failed, not the
    // general SQLITE_CONSTRAINT.
    EXPECT_EQ(database.lastErrorCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST(SqliteDatabase, ReadOnlyConnectionRefusesWrites)
{
    TemporaryFolder folder;
    std::string path = folder.file("store.db");
    {
        // The writer makes the file and its table and is closed by the end of the block, because a
        // read-only open cannot create anything.
        auto writer = SqliteDatabase::open(path);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->exec("CREATE TABLE t (id INTEGER)").ok());
    }
    auto reader = SqliteDatabase::open(path, {SqliteOpenMode::readOnly, {}});
    ASSERT_TRUE(reader.ok()) << reader.errorText();
    // Opening succeeds, and the refusal comes only with the first write.
    auto status = reader->exec("INSERT INTO t VALUES (1)");
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.errorText().find("readonly"), std::string::npos) << status.errorText();
}

TEST(SqliteDatabase, LastInsertRowIdAndChangesFollowTheLastStatement)
{
    auto database = openMemory();
    ASSERT_TRUE(database.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)").ok());
    ASSERT_TRUE(database.exec("INSERT INTO t (n) VALUES (10), (20), (30)").ok());
    // The three rows get the ids 1, 2 and 3, so the last is 3 and the change count covers the
    // whole statement.
    EXPECT_EQ(database.lastInsertRowId(), 3);
    EXPECT_EQ(database.changes(), 3);

    ASSERT_TRUE(database.exec("UPDATE t SET n = n + 1 WHERE n >= 20").ok());
    // Only 20 and 30 meet the condition; 10 is left alone.
    EXPECT_EQ(database.changes(), 2);
    ASSERT_TRUE(database.exec("DELETE FROM t WHERE n = 999").ok());
    // A delete that matches nothing sets the count to 0 instead of leaving the 2 from the update.
    EXPECT_EQ(database.changes(), 0);
}

TEST(SqliteTransaction, RollsBackUnlessCommitted)
{
    auto database = openMemory();
    ASSERT_TRUE(database.exec("CREATE TABLE t (id INTEGER PRIMARY KEY)").ok());

    {
        auto transaction = SqliteTransaction::begin(database);
        ASSERT_TRUE(transaction.ok()) << transaction.errorText();
        ASSERT_TRUE(database.exec("INSERT INTO t VALUES (1)").ok());
        EXPECT_TRUE(database.inTransaction());
        // Leaving the scope without commit, as an early error return would.
    }
    // The transaction's destructor has rolled back, so row 1 is gone and the connection is free
    // for the next transaction.
    EXPECT_FALSE(database.inTransaction());
    EXPECT_EQ(countRows(database, "t"), 0);

    {
        // The immediate kind takes SQLite's write lock at the start instead of at the first write.
        // Commit and rollback work the same for both kinds.
        auto transaction = SqliteTransaction::beginImmediate(database);
        ASSERT_TRUE(transaction.ok()) << transaction.errorText();
        ASSERT_TRUE(database.exec("INSERT INTO t VALUES (2)").ok());
        ASSERT_TRUE(transaction->commit().ok());
        EXPECT_FALSE(transaction->isActive());
        EXPECT_FALSE(transaction->commit().ok()) << "a second commit has nothing to commit";
    }
    EXPECT_EQ(countRows(database, "t"), 1);

    // A transaction cannot be nested inside another.
    auto outer = SqliteTransaction::begin(database);
    ASSERT_TRUE(outer.ok());
    auto inner = SqliteTransaction::begin(database);
    ASSERT_FALSE(inner.ok());
    EXPECT_NE(inner.errorText().find("within a transaction"), std::string::npos) << inner.errorText();
    EXPECT_TRUE(database.inTransaction()) << "the failed inner begin must not end the outer one";
}

TEST(SqliteTransaction, ANestedOneUndoesOnlyItsOwnStatements)
{
    auto database = openMemory();
    ASSERT_TRUE(database.exec("CREATE TABLE t (id INTEGER PRIMARY KEY)").ok());

    // With no transaction open, a nested one acts as the outermost: its commit further down really
    // ends the transaction.
    auto outer = SqliteTransaction::beginNested(database);
    ASSERT_TRUE(outer.ok()) << outer.errorText();
    ASSERT_TRUE(database.exec("INSERT INTO t VALUES (1)").ok());
    {
        auto undone = SqliteTransaction::beginNested(database);
        ASSERT_TRUE(undone.ok()) << undone.errorText();
        ASSERT_TRUE(database.exec("INSERT INTO t VALUES (2)").ok());
        // Left without commit.
    }
    EXPECT_TRUE(database.inTransaction()) << "the outer transaction goes on";
    {
        auto kept = SqliteTransaction::beginNested(database);
        ASSERT_TRUE(kept.ok()) << kept.errorText();
        ASSERT_TRUE(database.exec("INSERT INTO t VALUES (3)").ok());
        ASSERT_TRUE(kept->commit().ok());
    }
    EXPECT_TRUE(database.inTransaction()) << "a nested commit leaves the outer transaction open";
    ASSERT_TRUE(outer->commit().ok());
    EXPECT_FALSE(database.inTransaction());
    // Rows 1 and 3 remain. Row 2 went with the block that was left without a commit.
    EXPECT_EQ(countRows(database, "t"), 2);

    // A nested commit is undone with the outer transaction.
    auto second = SqliteTransaction::beginNested(database);
    ASSERT_TRUE(second.ok());
    {
        auto inner = SqliteTransaction::beginNested(database);
        ASSERT_TRUE(inner.ok());
        ASSERT_TRUE(database.exec("INSERT INTO t VALUES (4)").ok());
        ASSERT_TRUE(inner->commit().ok());
    }
    // Row 4 was committed only into this outer transaction, so rolling it back removes the row and
    // the count stays at 2.
    ASSERT_TRUE(second->rollback().ok());
    EXPECT_EQ(countRows(database, "t"), 2);
}

TEST(SqliteTransaction, FailedCommitLeavesTheConnectionOutsideATransaction)
{
    auto database = openMemory();
    ASSERT_TRUE(database
                    .exec("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                          "CREATE TABLE child (parent INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
                          "PRAGMA foreign_keys = ON;")
                    .ok());
    auto transaction = SqliteTransaction::begin(database);
    ASSERT_TRUE(transaction.ok());
    // No parent 42 exists, yet the insert succeeds because the check is still to come.
    ASSERT_TRUE(database.exec("INSERT INTO child VALUES (42)").ok());

    auto status = transaction->commit();
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.errorText().find("FOREIGN KEY constraint failed"), std::string::npos) << status.errorText();
    // SQLite itself keeps the transaction open after such a failed commit, so the wrapper has to
    // roll back. Otherwise the connection would be stuck and the next begin would fail.
    EXPECT_FALSE(database.inTransaction());
    EXPECT_EQ(countRows(database, "child"), 0);
}

TEST(SqliteTransaction, NoticesWhenSqliteHasAlreadyRolledBack)
{
    auto database = openMemory();
    ASSERT_TRUE(database.exec("CREATE TABLE t (id INTEGER PRIMARY KEY)").ok());
    ASSERT_TRUE(database.exec("INSERT INTO t VALUES (1)").ok());

    // Both rounds start from the same state: row 1 is there, and row 2 has been undone by the
    // rollback, so it can be inserted again.
    for (bool commit : {true, false}) {
        auto transaction = SqliteTransaction::begin(database);
        ASSERT_TRUE(transaction.ok());
        ASSERT_TRUE(database.exec("INSERT INTO t VALUES (2)").ok());
        // The conflict makes SQLite itself roll the whole transaction back.
        ASSERT_FALSE(database.exec("INSERT OR ROLLBACK INTO t VALUES (1)").ok());
        ASSERT_FALSE(database.inTransaction());

        // The two calls differ on purpose. A commit has lost the caller's work and must say so,
        // while a rollback finds that what it was asked for has already happened.
        auto status = commit ? transaction->commit() : transaction->rollback();
        if (commit) {
            ASSERT_FALSE(status.ok()) << "a commit must not claim success for undone work";
            EXPECT_NE(status.errorText().find("already rolled back"), std::string::npos) << status.errorText();
        } else {
            EXPECT_TRUE(status.ok()) << status.errorText();
        }
        EXPECT_FALSE(transaction->isActive());
        EXPECT_EQ(countRows(database, "t"), 1);
    }

    // The connection takes a new transaction as usual afterwards.
    auto next = SqliteTransaction::begin(database);
    ASSERT_TRUE(next.ok()) << next.errorText();
    ASSERT_TRUE(database.exec("INSERT INTO t VALUES (3)").ok());
    ASSERT_TRUE(next->commit().ok());
    // Row 1 from the start and row 3 from this transaction; row 2 was undone in both rounds.
    EXPECT_EQ(countRows(database, "t"), 2);
}

TEST(SqliteDatabase, ConnectionsOnSeveralThreadsShareOneFile)
{
    TemporaryFolder folder;
    std::string path = folder.file("shared.db");
    {
        auto database = SqliteDatabase::open(path);
        ASSERT_TRUE(database.ok());
        // WAL mode is recorded in the database file, so the connections opened later by the
        // threads use it without asking. It still allows only one writer at a time.
        ASSERT_TRUE(database->exec("PRAGMA journal_mode = WAL; CREATE TABLE t (thread INTEGER, n INTEGER)").ok());
    }

    constexpr int threadCount = 4;
    constexpr int rowsPerThread = 50;
    // One slot for each thread, made in advance. Each thread writes only its own slot and the test
    // reads them after joining, so no lock is needed.
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The loop counter is captured by value because it changes while the threads run; the rest
        // is shared by reference and outlives them thanks to the join.
        threads.emplace_back([&, t] {
            // Each thread opens its own connection, as the header asks.
            auto database = SqliteDatabase::open(path);
            if (!database) {
                failures[t] = database.errorText();
                return;
            }
            for (int n = 0; n < rowsPerThread; ++n) {
                // Taking the write lock at the start makes the threads compete here and not at the
                // insert. An early return below leaves the transaction uncommitted, which rolls it
                // back.
                auto transaction = SqliteTransaction::beginImmediate(*database);
                // Declared after the transaction, so it is destroyed first and no statement is
                // still open when the transaction ends. Its parameters are numbered from 1, while
                // result columns count from 0.
                auto statement = database->prepare("INSERT INTO t VALUES (?, ?)");
                if (!transaction || !statement) {
                    failures[t] = transaction ? statement.errorText() : transaction.errorText();
                    return;
                }
                (void)statement->bindInt(1, t);
                (void)statement->bindInt(2, n);
                if (auto status = statement->run(); !status) {
                    failures[t] = status.errorText();
                    return;
                }
                if (auto status = transaction->commit(); !status) {
                    failures[t] = status.errorText();
                    return;
                }
            }
        });
    }
    // Every thread must be joined before the failures are read, and before the variables they
    // refer to go away.
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures)
        EXPECT_EQ(failure, "");

    auto database = SqliteDatabase::open(path);
    ASSERT_TRUE(database.ok());
    // Four threads with 50 rows each make 200, so a lost or doubled insert would show.
    EXPECT_EQ(countRows(*database, "t"), threadCount * rowsPerThread);
}
