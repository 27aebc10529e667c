/*
 * Chooses the folder that holds the app's data and prepares it on disk. standard() gathers the
 * environment's values and passes them to fromEnvironment(), which decides from plain strings
 * alone. Neither they nor at() touch the folder itself, so create() has to run before the first
 * write below a path from pathOf(), unless the folder is already there.
 */
#include "platform/files/DataFolder.h"

#include "platform/files/Files.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view appFolderName = "brazzly";

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, so unset and empty look the same to the callers.
    return value ? std::string(value) : std::string();
}

// HOME can be missing under some service managers; the password database
// still knows the account's home folder then.
std::string homeFromPasswordDatabase()
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no figure to suggest; 16384 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // An account without an entry returns 0 but leaves found null, hence both tests. The strings
    // of entry point into buffer, so the folder is copied out before buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_dir ? std::string(found->pw_dir) : std::string();
}

} // namespace

DataFolder DataFolder::at(std::string path)
{
    return DataFolder(std::move(path));
}

Result<DataFolder> DataFolder::standard()
{
    std::string home = environmentValue("HOME");
    if (home.empty())
        home = homeFromPasswordDatabase();
    return fromEnvironment(environmentValue("XDG_DATA_HOME"), home);
}

Result<DataFolder> DataFolder::fromEnvironment(std::string_view xdgDataHome, std::string_view home)
{
    // "/srv/data" gives "/srv/data/brazzly", while "data" falls through to the home folder.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return DataFolder(joinPath(xdgDataHome, appFolderName));
    if (home.empty())
        return makeError("no data folder: neither XDG_DATA_HOME nor a home folder is known; "
                         "pass --data-dir");
    return DataFolder(joinPath(joinPath(home, ".local/share"), appFolderName));
}

std::string DataFolder::pathOf(std::string_view relative) const
{
    return joinPath(m_path, relative);
}

Status DataFolder::create() const
{
    if (!folderExists(m_path))
        return createFolders(m_path, Access::OwnerOnly);
    // A folder named on the command line may be a shared one (/tmp, a
    // team's folder): only one of our own is tightened.
    struct stat info {};
    // The effective user id is compared because that is the one chmod checks.
    if (::stat(m_path.c_str(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & S_ISVTX) != 0)
        return Status::success();
    if ((info.st_mode & 0777) != 0700 && ::chmod(m_path.c_str(), 0700) != 0)
        return makeError("cannot make " + m_path + " the owner's only");
    return Status::success();
}

} // namespace platform
