#pragma once
// The pictures under <data>/media, served at /media/. A path is taken
// apart into plain names (letters, digits, ".", "-", "_"; never "." or "..")
// before it is joined to the folder, so no request and no catalogue entry
// can reach a file outside it.
//
// Answers are kept in memory, up to a byte budget, each with a tag from
// its bytes and a Cache-Control that lets a proxy or CDN in front keep it.
// A picture the budget cannot hold is sent from disk as it goes out,
// tagged by its inode, size and time of change.
// Every request still looks at the file (one stat), so a picture that is
// replaced or removed is served new or 404 at once.

#include "server/http/HttpAnswer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class MediaLibrary {
public:
    struct Caching {
        // Seconds a client or proxy may keep a picture before asking again.
        int maxAgeSeconds = 86400;
        // Bytes of pictures kept in memory; beyond it they are read each time.
        std::size_t largestCache = 64 * 1024 * 1024;
    };

    explicit MediaLibrary(std::string folder) : MediaLibrary(std::move(folder), Caching{}) {}
    MediaLibrary(std::string folder, Caching caching) : m_folder(std::move(folder)), m_caching(caching) {}

    const std::string& folder() const { return m_folder; }

    // The answer for a path below /media/ (without that prefix). Safe
    // from many threads.
    http::SharedAnswer serve(std::string_view relativePath) const;

    // The file for a relative path such as "recipes/12/ribs.jpg", or
    // nothing when the path is not one we would ever make.
    std::optional<std::string> fileFor(std::string_view relativePath) const;

    // A single file or folder name that is safe to use in a path.
    static bool isPlainName(std::string_view name);
    // "image/jpeg" or "image/png" from the name's extension; nothing for
    // anything else.
    static std::optional<std::string> contentTypeOf(std::string_view fileName);

    static constexpr int deepestPath = 4;

private:
    struct Kept {
        std::int64_t size = 0;
        std::int64_t modified = 0;
        http::SharedAnswer answer;
    };

    http::SharedAnswer read(const std::string& file, const std::string& type, std::int64_t size,
                            std::int64_t modified) const;
    http::SharedAnswer stream(const std::string& file, const std::string& type) const;

    std::string m_folder;
    Caching m_caching;
    mutable std::shared_mutex m_mutex;
    mutable std::unordered_map<std::string, Kept> m_kept;
    mutable std::size_t m_keptBytes = 0;
};

} // namespace server
