/*
 * Checks a database file made by the build and the command line tool that makes such files from an
 * SQL schema. The tool runs as a separate process through the shell and is judged by its exit
 * status and by the files it leaves, which are then opened and their tables listed. The paths of
 * the tool, the built database and the source folder come in as macros.
 */
#include "platform/sqlite/SqliteDatabase.h"
#include "tests/platform/sqlite/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using platform::SqliteDatabase;
using platform::SqliteOpenMode;
using platform::SqliteStep;

namespace {

std::vector<std::string> tableNames(SqliteDatabase& database)
{
    auto statement = database.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    EXPECT_TRUE(statement.ok());
    std::vector<std::string> names;
    while (*statement->step() == SqliteStep::row)
        names.push_back(statement->columnText(0));
    return names;
}

// The quotes keep paths with blanks in one piece, and the tool's error output is discarded because
// some tests make it fail on purpose. The result is the raw status from std::system(), so only
// compare it with 0, which means success.
int runTool(const std::string& schema, const std::string& output)
{
    std::string command = "\"";
    command += PREPARE_DATABASE_TOOL;
    command += "\" \"" + schema + "\" \"" + output + "\" 2>/dev/null";
    return std::system(command.c_str());
}

} // namespace

TEST(PreparedDatabase, BuildMakesAnEmptyDatabaseWithTheSchemasTables)
{
    ASSERT_TRUE(std::filesystem::exists(PREPARED_TEST_DATABASE)) << PREPARED_TEST_DATABASE;
    // Read only, so that the test cannot alter the file the build made.
    auto database = SqliteDatabase::open(PREPARED_TEST_DATABASE, {SqliteOpenMode::readOnly, {}});
    ASSERT_TRUE(database.ok()) << database.errorText();
    EXPECT_EQ(tableNames(*database), (std::vector<std::string>{"test_notes", "test_tags"}));

    for (const char* table : {"test_notes", "test_tags"}) {
        auto count = database->prepare(std::string("SELECT count(*) FROM ") + table);
        ASSERT_TRUE(count.ok());
        // count(*) gives one row even for an empty table, so a row is expected here and the zero
        // is in its column.
        ASSERT_EQ(*count->step(), SqliteStep::row);
        EXPECT_EQ(count->columnInt(0), 0) << table;
    }
}

TEST(PreparedDatabase, ToolFailsOnABrokenSchemaAndLeavesNoFile)
{
    TemporaryFolder folder;
    std::string output = folder.file("broken.db");
    EXPECT_NE(runTool(BRAZZLY_SOURCE_DIR "/tests/platform/sqlite/BrokenSchema.sql", output), 0);
    EXPECT_FALSE(std::filesystem::exists(output));
    // Neither the final name nor the ".partial" one may be left behind after a failure.
    EXPECT_FALSE(std::filesystem::exists(output + ".partial"));

    EXPECT_NE(runTool(folder.file("no-such-schema.sql"), output), 0);
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(PreparedDatabase, ToolReplacesAnOlderFileWhole)
{
    TemporaryFolder folder;
    std::string output = folder.file("sub/folder/made.db");
    ASSERT_EQ(runTool(BRAZZLY_SOURCE_DIR "/tests/platform/sqlite/TestSchema.sql", output), 0);
    {
        // The inner block closes this connection before the tool writes to the same path again.
        auto database = SqliteDatabase::open(output);
        ASSERT_TRUE(database.ok());
        // Marks the old file. If the tool added to the existing database instead of replacing it,
        // this table would turn up in the final list.
        ASSERT_TRUE(database->exec("CREATE TABLE leftover (id INTEGER)").ok());
    }
    ASSERT_EQ(runTool(BRAZZLY_SOURCE_DIR "/tests/platform/sqlite/TestSchema.sql", output), 0);
    auto database = SqliteDatabase::open(output);
    ASSERT_TRUE(database.ok());
    EXPECT_EQ(tableNames(*database), (std::vector<std::string>{"test_notes", "test_tags"}));
}
