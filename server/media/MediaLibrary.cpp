/*
 * Answers a picture path from memory or from disk. serve checks the path and compares the file's
 * size and time with those of the kept answer; on a match that answer is shared as it is,
 * otherwise the file is read whole and kept, or streamed when the budget has no room. No picture
 * is evicted to make room for another. m_mutex guards m_kept and m_keptBytes: serve looks under a
 * shared lock, read changes them under an exclusive one, and neither holds it during file access.
 */
#include "server/media/MediaLibrary.h"

#include "platform/base/PlainText.h"
#include "platform/files/Files.h"
#include "server/http/EntityTag.h"

#include <mutex>

#include <sys/stat.h>

namespace server {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

bool MediaLibrary::isPlainName(std::string_view name)
{
    // The characters allowed below would let "." and ".." through, so these are refused by name.
    if (name.empty() || name == "." || name == ".." || name.size() > 128)
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<std::string> MediaLibrary::contentTypeOf(std::string_view fileName)
{
    std::string lower = platform::asciiLowerCase(std::string(fileName));
    if (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg"))
        return "image/jpeg";
    if (endsWith(lower, ".png"))
        return "image/png";
    return std::nullopt;
}

std::optional<std::string> MediaLibrary::fileFor(std::string_view relativePath) const
{
    std::string path = m_folder;
    int depth = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = relativePath.find('/', start);
        std::string_view name = relativePath.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // A leading, trailing or doubled "/" yields an empty name and is refused here. The four
        // names of "a/b/c/d" pass; a fifth exceeds deepestPath.
        if (!isPlainName(name) || ++depth > deepestPath)
            return std::nullopt;
        path = platform::joinPath(path, name);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return path;
}

http::SharedAnswer MediaLibrary::serve(std::string_view relativePath) const
{
    static const http::SharedAnswer notFound =
        std::make_shared<const http::HttpAnswer>(http::HttpAnswer::failure(404, "Not Found"));
    auto file = fileFor(relativePath);
    auto type = contentTypeOf(relativePath);
    struct stat status {};
    // The order matters: file may be dereferenced only once it is known to hold a path.
    if (!file || !type || ::stat(file->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return notFound;
    const std::int64_t size = status.st_size;
    const std::int64_t modified = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec;
    bool fits = false;
    {
        std::shared_lock lock(m_mutex);
        auto kept = m_kept.find(*file);
        if (kept != m_kept.end() && kept->second.size == size && kept->second.modified == modified)
            return kept->second.answer;
        const std::size_t keptBefore = kept == m_kept.end() ? 0 : kept->second.answer->body.size();
        // An older version of the same picture gives its bytes back. With 60 MiB kept, 10 of them
        // the old version, a new one of 12 needs 62 and fits in 64.
        fits = m_keptBytes - keptBefore + static_cast<std::size_t>(size) <= m_caching.largestCache;
    }
    // One the cache cannot hold goes from disk as it is sent: a copy in
    // memory per reader would cost its size for every slow reader.
    if (!fits)
        return stream(*file, *type);
    return read(*file, *type, size, modified);
}

http::SharedAnswer MediaLibrary::stream(const std::string& file, const std::string& type) const
{
    auto opened = http::OpenFile::open(file);
    if (!opened)
        return std::make_shared<const http::HttpAnswer>(
            http::HttpAnswer::failure(500, "Internal Server Error: the picture cannot be read"));
    http::HttpAnswer answer = http::HttpAnswer::bytes(type, {});
    // From what identifies this version of the file, since reading it all
    // to hash its bytes is what streaming avoids.
    answer.entityTag = http::EntityTag::of(std::to_string(opened->inode()) + ":" + std::to_string(opened->size()) +
                                           ":" + std::to_string(opened->modified()));
    answer.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(m_caching.maxAgeSeconds));
    answer.file = std::move(opened);
    return std::make_shared<const http::HttpAnswer>(std::move(answer));
}

http::SharedAnswer MediaLibrary::read(const std::string& file, const std::string& type, std::int64_t size,
                                      std::int64_t modified) const
{
    auto bytes = platform::readFileBytes(file);
    if (!bytes)
        return std::make_shared<const http::HttpAnswer>(
            http::HttpAnswer::failure(500, "Internal Server Error: the picture cannot be read"));
    http::HttpAnswer answer = http::HttpAnswer::bytes(type, std::string(bytes->begin(), bytes->end()));
    answer.entityTag = http::EntityTag::of(answer.body);
    answer.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(m_caching.maxAgeSeconds));
    auto shared = std::make_shared<const http::HttpAnswer>(std::move(answer));

    std::unique_lock lock(m_mutex);
    // Another thread may have stored this picture since serve let go of its lock, so what is there
    // now is taken off the total and the room is tested again.
    auto& kept = m_kept[file];
    if (kept.answer)
        m_keptBytes -= kept.answer->body.size();
    if (m_keptBytes + shared->body.size() <= m_caching.largestCache) {
        // The size and time come from the stat made before the read. If the file changed in
        // between, the next stat no longer matches them and the picture is read again.
        kept = Kept{size, modified, shared};
        m_keptBytes += shared->body.size();
    } else {
        // serve dereferences the answer of an entry it finds, so none may stay behind without one.
        // The picture is still sent, just not kept.
        m_kept.erase(file);
    }
    return shared;
}

} // namespace server
