/*
 * Wraps POSIX calls and std::filesystem so that a failure comes back as an Error naming the
 * action, the path and usually the system's reason. Content is written in two stages: a uniquely
 * named neighbour of the target is created, filled, synced and closed, then renamed over the
 * target, after which the folder is synced. The neighbour's name carries the process id, a counter
 * and the machine tag, and the clean-up reads these back to decide which leftovers may go, so the
 * code that builds the name and the code that parses it must agree on one format.
 */
#include "platform/files/Files.h"

#include "platform/files/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string describeErrno(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// The error number comes in as an argument because building the text may itself change errno.
Error failure(std::string_view what, const std::string& path, int error)
{
    return makeError(std::string(what) + " " + path + ": " + describeErrno(error));
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size check keeps "/" whole, while "a/b//" becomes "a/b". Without this step
    // parentFolder("a/b/") would give "a/b", the same folder again.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string fileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Unique within this process; O_EXCL guards against other processes. The
// machine's name lets a folder shared by several machines tell whose it is.
std::string temporaryPathFor(const std::string& path)
{
    // The atomic counter gives two threads writing the same path different names. In process 12
    // the first write of "data/x.json" goes to "data/.x.json.tmp-12-0@host". The file sits in the
    // target's own folder because rename cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    return joinPath(parentFolder(path), "." + fileNameOf(path) + ".tmp-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter.fetch_add(1)) + "@" + machineTag());
}

bool allDigits(std::string_view text)
{
    // all_of is true for an empty range, so emptiness is tested separately; otherwise a name with
    // no process id would pass.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Status writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string& path)
{
    std::size_t written = 0;
    // write() may take fewer bytes than asked, so each round continues after those already
    // written. EINTR means a signal came before anything was written, and the same piece is tried
    // again.
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("cannot write", path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    return Status::success();
}

// A renamed file only survives a power cut once its folder entry is on disk.
// Some file systems refuse fsync on a folder; the file's data is synced by
// then, so that refusal is not treated as a failed write.
void syncFolder(const std::string& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

Status writeTemporaryFile(const std::string& temporary, std::span<const std::uint8_t> bytes,
                          Access access)
{
    mode_t mode = access == Access::OwnerOnly ? 0600 : 0666;
    // The mode is settled before the first byte goes in, so owner-only content is at no moment
    // readable by others.
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid())
        return failure("cannot create", temporary, errno);
    // The umask can only take bits away; fchmod makes owner-only exact.
    if (access == Access::OwnerOnly && ::fchmod(fd.get(), 0600) != 0)
        return failure("cannot set the mode of", temporary, errno);
    if (auto status = writeAll(fd.get(), bytes, temporary); !status)
        return status;
    // This has to come before the caller's rename. Otherwise a power cut could leave the final
    // name pointing at content that never reached the disk.
    if (::fsync(fd.get()) != 0)
        return failure("cannot sync", temporary, errno);
    // Closed by hand because the destructor would drop an error reported only at close.
    if (!fd.close())
        return failure("cannot close", temporary, errno);
    return Status::success();
}

} // namespace

std::string joinPath(std::string_view base, std::string_view name)
{
    // All leading slashes go, so joinPath("a/", "//b") gives "a/b".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (base.empty())
        return std::string(name);
    if (name.empty())
        return std::string(base);
    std::string joined(base);
    if (joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

std::string parentFolder(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool folderExists(const std::string& path)
{
    struct stat info {};
    // stat() follows symbolic links, so a link to a folder counts as one. A path that cannot be
    // examined counts as absent.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status createFolders(const std::string& givenPath, Access access)
{
    if (givenPath.empty())
        return makeError("cannot create a folder with an empty path");
    std::string path = withoutTrailingSlashes(givenPath);
    std::string parent = parentFolder(path);
    // The recursion ends at a parent that exists, or at "/" and ".", which are their own parents.
    // For "x/y/z" with only "x" present, "y" is made first and then "z". Missing parents get
    // ordinary access even when the last folder is owner-only.
    if (parent != path && !folderExists(parent)) {
        if (auto status = createFolders(parent, Access::Ordinary); !status)
            return status;
    }
    mode_t mode = access == Access::OwnerOnly ? 0700 : 0777;
    // EEXIST is accepted because the folder may have been there already or been made by another
    // process just now. The next check tells a folder from a file of that name.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return failure("cannot create the folder", path, errno);
    if (!folderExists(path))
        return makeError("cannot create the folder " + path + ": a file of that name is in the way");
    if (access == Access::OwnerOnly && ::chmod(path.c_str(), 0700) != 0)
        return failure("cannot set the mode of", path, errno);
    return Status::success();
}

Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return failure("cannot open", path, errno);
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    // The reported size only saves reallocations. The loop reads until read() returns 0, so a file
    // that grew, or one that reports size 0, is still read to its end.
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure("cannot read", path, errno);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

Result<std::string> readFileText(const std::string& path)
{
    auto bytes = readFileBytes(path);
    if (!bytes)
        return bytes.error();
    return std::string(bytes->begin(), bytes->end());
}

Status writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, Access access)
{
    if (path.empty() || path.back() == '/')
        return makeError("cannot write a file without a name: \"" + path + "\"");
    std::string temporary = temporaryPathFor(path);
    // Until the rename below, the file at path is untouched, so a failure here costs only the
    // temporary file.
    if (auto status = writeTemporaryFile(temporary, bytes, access); !status) {
        ::unlink(temporary.c_str());
        return status;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink() may overwrite errno.
        int error = errno;
        ::unlink(temporary.c_str());
        return failure("cannot replace", path, error);
    }
    syncFolder(parentFolder(path));
    return Status::success();
}

Status writeFileAtomically(const std::string& path, std::string_view text, Access access)
{
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return writeFileAtomically(path, bytes, access);
}

Status createOwnerOnlyFile(const std::string& path)
{
    // There is no O_TRUNC, so existing content stays. The mode given here applies only to a newly
    // made file; the fchmod below covers one that existed.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid())
        return failure("cannot create", path, errno);
    if (::fchmod(fd.get(), 0600) != 0)
        return failure("cannot set the mode of", path, errno);
    return Status::success();
}

Status restrictFileToOwner(const std::string& path)
{
    if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT)
        return failure("cannot set the mode of", path, errno);
    return Status::success();
}

void removeStrayTemporaries(const std::string& path)
{
    auto names = listFolder(parentFolder(path));
    if (!names)
        return;
    const std::string prefix = "." + fileNameOf(path) + ".tmp-";
    for (const std::string& name : *names) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        // The writer is gone when no process of this machine has its id.
        auto writer = temporaryFileWriter(name);
        // Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH proves it
        // gone; EPERM means it runs under another user, so its file stays. If the id was reused by
        // a new process, the file stays as well.
        if (writer && writer->onThisMachine && ::kill(static_cast<pid_t>(writer->processId), 0) != 0 &&
            errno == ESRCH)
            ::unlink(joinPath(parentFolder(path), name).c_str());
    }
}

const std::string& machineTag()
{
    // Runs once, on first use; later calls return the same string.
    static const std::string tag = [] {
        // One byte less than the buffer is offered, so the last zero stays and even a cut-off name
        // is terminated.
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
            return std::string("unnamed");
        std::string text(name);
        // Replacing '.', '@' and '/' keeps the tag from breaking the file name or its parsing:
        // "my.host" becomes "my_host".
        for (char& c : text) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (!plain)
                c = '_';
        }
        return text;
    }();
    return tag;
}

std::optional<TemporaryFileWriter> temporaryFileWriter(std::string_view name)
{
    // The last mark counts, because the target's own name may contain ".tmp-" while the tag after
    // it cannot contain a dot. In ".a.json.tmp-12-0@host" the mark is at 7, the rest is
    // "12-0@host" and the numbers are "12-0".
    const std::size_t mark = name.rfind(".tmp-");
    if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark == 0)
        return std::nullopt;
    std::string_view rest = name.substr(mark + 5);
    const std::size_t at = rest.find('@');
    // Without an '@', `at` is npos and substr takes the whole rest.
    const std::string_view numbers = rest.substr(0, at);
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !allDigits(numbers.substr(0, dash)) || !allDigits(numbers.substr(dash + 1)))
        return std::nullopt;
    TemporaryFileWriter writer;
    writer.processId = std::strtol(std::string(numbers.substr(0, dash)).c_str(), nullptr, 10);
    // kill() treats zero and negative ids as process groups, so such a name must not pass as a
    // writer.
    if (writer.processId <= 0)
        return std::nullopt;
    writer.onThisMachine = at == std::string_view::npos || rest.substr(at + 1) == machineTag();
    return writer;
}

Status deleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return failure("cannot delete", path, errno);
    return Status::success();
}

Result<std::vector<std::string>> listFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(path, error);
    if (error)
        return makeError("cannot list " + path + ": " + error.message());
    std::vector<std::string> names;
    for (auto end = std::filesystem::directory_iterator(); entries != end;) {
        names.push_back(entries->path().filename().string());
        // The error_code form keeps a failing step from throwing. An error midway drops the names
        // gathered so far instead of returning a partial list.
        entries.increment(error);
        if (error)
            return makeError("cannot list " + path + ": " + error.message());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
