/*
 * Tests a folder by really writing to it and then asking the file system for its free space.
 * check() runs both steps even if the first fails, keeps the first problem met as the text for the
 * log, and json() turns the findings into the health reply.
 */
#include "server/accounts/DataFolderCheck.h"

#include "platform/files/Files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace server::accounts {

namespace {

// The process id keeps processes apart and the atomic counter keeps threads apart, giving names
// such as .health-probe-4321-0 and then .health-probe-4321-1.
std::string probePath(const std::string& folder)
{
    static std::atomic<unsigned> counter{0};
    return platform::joinPath(folder, ".health-probe-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(counter.fetch_add(1)));
}

} // namespace

std::string DataFolderCheck::probe() const
{
    const std::string path = probePath(m_folder);
    // O_EXCL makes the open fail if the name exists, so the probe never overwrites or unlinks a
    // file it did not create.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::string("cannot create a file: ") + std::strerror(errno);
    // Gone from the folder at once; the bytes below still need room.
    ::unlink(path.c_str());
    const std::vector<char> bytes(probeBytes, 'x');
    std::size_t written = 0;
    std::string problem;
    while (written < bytes.size()) {
        // A write may take only part: after 1000 of 4096 bytes, the next call starts at offset
        // 1000 and asks for 3096. A return of 0 sets no errno, so it is reported as ENOSPC.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            problem = std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC);
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close. An earlier problem is kept, being
    // closer to the cause.
    if (::close(fd) != 0 && problem.empty())
        problem = std::string("cannot write: ") + std::strerror(errno);
    return problem;
}

DataFolderCheck::Findings DataFolderCheck::check() const
{
    Findings findings;
    findings.problem = probe();
    findings.writable = findings.problem.empty();
    struct statvfs space {};
    if (::statvfs(m_folder.c_str(), &space) == 0) {
        // f_bavail counts blocks of f_frsize bytes: 5000 blocks of 4096 give 20480000, above a
        // least of 16777216. Widening first keeps the product from overflowing where the fields
        // are 32 bits.
        findings.freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        findings.enoughSpace = findings.freeBytes >= m_leastFreeBytes;
        if (!findings.enoughSpace && findings.problem.empty())
            findings.problem = std::to_string(findings.freeBytes) + " bytes free, under the least of " +
                               std::to_string(m_leastFreeBytes);
    } else if (findings.problem.empty()) {
        // freeBytes stays 0 and enoughSpace false here, so ok() is false even when the probe
        // succeeded.
        findings.problem = std::string("cannot read the free space: ") + std::strerror(errno);
    }
    return findings;
}

std::string DataFolderCheck::Findings::json(bool databaseAnswers, std::optional<std::int64_t> mailQueue) const
{
    auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string text = std::string(R"({"status":")") + (ok() && databaseAnswers ? "ok" : "unavailable") +
                       R"(","database":)" + flag(databaseAnswers) + R"(,"writable":)" + flag(writable) +
                       R"(,"freeBytes":)" + std::to_string(freeBytes);
    // An unknown length leaves the field out, so it cannot be mistaken for an empty queue.
    if (mailQueue)
        text += R"(,"mailQueue":)" + std::to_string(*mailQueue);
    return text + "}";
}

} // namespace server::accounts
