#pragma once
// A file opened for reading, sent as an answer's body straight from disk a
// piece at a time, so a large picture costs each reader a small buffer
// rather than a copy of the file. Readers share one descriptor: each reads
// at its own offset.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace server::http {

class OpenFile {
public:
    // Nothing when the file cannot be opened or is not a regular file.
    static std::shared_ptr<const OpenFile> open(const std::string& path);

    struct Token {
        explicit Token() = default;
    };
    OpenFile(Token, int descriptor, std::int64_t size, std::int64_t modified, std::uint64_t inode);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::int64_t size() const { return m_size; }
    // Nanoseconds since the epoch.
    std::int64_t modified() const { return m_modified; }
    std::uint64_t inode() const { return m_inode; }
    // Up to `most` bytes from `offset`; 0 at the end, -1 on an error.
    std::int64_t readAt(std::int64_t offset, char* into, std::size_t most) const;

private:
    int m_descriptor;
    std::int64_t m_size;
    std::int64_t m_modified;
    std::uint64_t m_inode;
};

} // namespace server::http
