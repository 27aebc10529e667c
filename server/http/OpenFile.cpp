/*
 * Opens a regular file once and holds its descriptor, with the size, time and inode seen at
 * opening, until the last shared owner lets go.
 */
#include "server/http/OpenFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server::http {

std::shared_ptr<const OpenFile> OpenFile::open(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // Asked of the descriptor, not the path, so the facts describe the very file that will be
    // read. O_RDONLY opens a directory too, hence the type check.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    const std::int64_t modified = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec;
    return std::make_shared<const OpenFile>(Token{}, descriptor, status.st_size, modified, status.st_ino);
}

OpenFile::OpenFile(Token, int descriptor, std::int64_t size, std::int64_t modified, std::uint64_t inode)
    : m_descriptor(descriptor), m_size(size), m_modified(modified), m_inode(inode)
{
}

OpenFile::~OpenFile()
{
    ::close(m_descriptor);
}

std::int64_t OpenFile::readAt(std::int64_t offset, char* into, std::size_t most) const
{
    for (;;) {
        ssize_t got = ::pread(m_descriptor, into, most, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        // A signal can interrupt the read before any byte arrives; that is tried again.
        if (errno != EINTR)
            return -1;
    }
}

} // namespace server::http
