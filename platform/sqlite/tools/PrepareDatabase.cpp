// Build tool: turns a schema script into an empty database file.
//
//     brazzly_prepare_database schema.sql output.db
//
// The file is written under a temporary name and renamed into place, so an
// interrupted or failed build never leaves a half-made database behind.

#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteTransaction.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

namespace {

platform::Result<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Only a failed open is reported here; an empty script passes as an empty string.
    if (!in)
        return platform::makeError("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both locals are destroyed on return, the transaction before the database it was begun on, so
// main renames or deletes the file only after this connection object is gone.
platform::Status writeDatabase(const std::string& schema, const std::filesystem::path& path)
{
    auto database = platform::SqliteDatabase::open(path.string());
    if (!database)
        return database.error();
    auto transaction = platform::SqliteTransaction::begin(*database);
    if (!transaction)
        return transaction.error();
    // A failing schema returns before the commit, and main then deletes the temporary file.
    if (auto status = database->exec(schema); !status)
        return status;
    return transaction->commit();
}

int fail(const std::string& message)
{
    std::cerr << "brazzly_prepare_database: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: brazzly_prepare_database schema.sql output.db");
    std::filesystem::path schemaPath = argv[1];
    std::filesystem::path outputPath = argv[2];

    auto schema = readFile(schemaPath);
    if (!schema)
        return fail(schema.errorText());

    // A failure here is not reported by itself; it shows up when the database cannot be created in
    // the missing folder. A bare name such as "output.db" has no parent, so nothing is created for
    // it.
    std::error_code ignored;
    if (outputPath.has_parent_path())
        std::filesystem::create_directories(outputPath.parent_path(), ignored);
    std::filesystem::path temporary = outputPath;
    // Plain concatenation, without a separator: "out/app.db" becomes "out/app.db.partial". Staying
    // in the same folder lets the rename below work within one file system.
    temporary += ".partial";
    // A file left by an interrupted run would otherwise be opened again, and the schema would run
    // against the tables already in it.
    std::filesystem::remove(temporary, ignored);

    if (auto status = writeDatabase(*schema, temporary); !status) {
        std::filesystem::remove(temporary, ignored);
        return fail(schemaPath.string() + ": " + status.errorText());
    }
    std::error_code error;
    // Only this step touches the output path itself, so an earlier database there survives any
    // failure above.
    std::filesystem::rename(temporary, outputPath, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return fail("cannot write " + outputPath.string() + ": " + error.message());
    }
    return 0;
}
