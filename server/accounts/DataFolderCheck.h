#pragma once
// Whether writes to a data folder can succeed now, for the health checks:
// a small probe is written to a file there (and removed), and the file
// system must have at least `leastFreeBytes` free for an unprivileged
// writer. A full disk, a file system gone read-only, or a folder that is
// no longer a folder all fail the probe; space running out fails the
// second test before the writes start failing.

#include <cstdint>
#include <optional>
#include <string>

namespace server::accounts {

class DataFolderCheck {
public:
    struct Findings {
        bool writable = false;
        std::uint64_t freeBytes = 0;
        bool enoughSpace = false;
        // Why not, for the log; empty when all is well.
        std::string problem;

        bool ok() const { return writable && enoughSpace; }
        // {"status": "ok" or "unavailable", "database", "writable",
        // "freeBytes"}: ok when the database answers too.
        // With the mail queue's length when it is known.
        std::string json(bool databaseAnswers, std::optional<std::int64_t> mailQueue = std::nullopt) const;
    };

    DataFolderCheck(std::string folder, std::uint64_t leastFreeBytes)
        : m_folder(std::move(folder)), m_leastFreeBytes(leastFreeBytes)
    {
    }

    // Safe from many threads: each probe has a file of its own.
    Findings check() const;

    static constexpr std::size_t probeBytes = 4096;

private:
    std::string probe() const;

    std::string m_folder;
    std::uint64_t m_leastFreeBytes;
};

} // namespace server::accounts
