#pragma once
// File and folder operations for the app's data: plain functions that
// return Result/Status instead of throwing. Paths are UTF-8 byte strings.

#include "platform/base/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// Who may read what we create. Ordinary follows the process umask
// (usually 0644 files, 0755 folders); OwnerOnly is exactly 0600 / 0700.
enum class Access {
    Ordinary,
    OwnerOnly,
};

// Joins with exactly one "/" between the parts. The name is always taken as
// relative to base: a leading "/" on it does not restart at the root.
// An empty base gives the name alone, an empty name gives the base.
std::string joinPath(std::string_view base, std::string_view name);

// The folder part of a path: "a/b/c.txt" gives "a/b", "c.txt" gives ".",
// "/c.txt" gives "/".
std::string parentFolder(const std::string& path);

bool folderExists(const std::string& path);
bool fileExists(const std::string& path); // a regular file, not a folder

// Makes the folder and any missing parents; an existing folder is fine.
// With OwnerOnly the last folder of the path is set to 0700, also when it
// existed already, so a folder created loosely by hand gets tightened.
Status createFolders(const std::string& path, Access access = Access::Ordinary);

Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path);
Result<std::string> readFileText(const std::string& path);

// Writes a temporary file in the same folder, fsyncs it, renames it over
// path and fsyncs the folder. Readers see the old content or the new one,
// never a mix, and a crash leaves at most a stray temporary file.
Status writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           Access access = Access::Ordinary);
Status writeFileAtomically(const std::string& path, std::string_view text,
                           Access access = Access::Ordinary);

// Makes an empty file of mode 0600 when none is there and sets an existing
// one to 0600, so that a program that opens it afterwards (SQLite, whose
// journal files then take the same mode) never makes it readable to others.
Status createOwnerOnlyFile(const std::string& path);

// Sets an existing file to 0600; a path with nothing there is fine.
Status restrictFileToOwner(const std::string& path);

// Deletes the stray temporary files that writeFileAtomically(path) left
// behind when its process died mid-write; those of a live process, and
// those another machine writes into a shared folder, stay.
void removeStrayTemporaries(const std::string& path);

// Who writes (or wrote) a temporary file of writeFileAtomically, from its
// name ".<name>.tmp-<pid>-<n>@<host>"; nullopt for any other name. A process
// id says nothing about another machine's processes, so callers leave
// those files alone. Names without the host, of older versions, count as
// this machine's.
struct TemporaryFileWriter {
    long processId = 0;
    bool onThisMachine = false;
};
std::optional<TemporaryFileWriter> temporaryFileWriter(std::string_view name);

// This machine's name as temporary file names carry it: letters, digits,
// '-' and '_' only.
const std::string& machineTag();

// Removes a file. A file that is not there counts as removed.
Status deleteFile(const std::string& path);

// Names (not paths) of the entries of a folder, sorted, without "." and "..".
Result<std::vector<std::string>> listFolder(const std::string& path);

} // namespace platform
