/*
 * Finds the picture for a requested path and answers with its bytes. serve() needs both a path
 * from fileFor() and a type from contentTypeOf() before it looks at the disk. A refusal by either
 * gives the same 404 as a missing file, which leaves 500 for a file that exists but cannot be
 * read.
 */
#include "server/MediaLibrary.h"

#include "platform/base/PlainText.h"
#include "platform/files/Files.h"

namespace server {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

bool MediaLibrary::isPlainName(std::string_view name)
{
    // "." and ".." consist of allowed characters, so the loop below would accept them. It does
    // refuse "/", which keeps a name to one step of a path.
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
        // For the last name slash is npos and serves as the count, which takes the rest. A
        // leading, doubled or trailing "/" gives an empty name, and isPlainName() refuses it.
        std::string_view name = relativePath.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // The file name counts too: with deepestPath at 4, "a/b/c/d.jpg" passes and a fifth name
        // is refused.
        if (!isPlainName(name) || ++depth > deepestPath)
            return std::nullopt;
        path = platform::joinPath(path, name);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return path;
}

HttpReply MediaLibrary::serve(std::string_view relativePath) const
{
    auto file = fileFor(relativePath);
    auto type = contentTypeOf(relativePath);
    if (!file || !type || !platform::fileExists(*file))
        return HttpReply::failure(404, "Not Found");
    auto bytes = platform::readFileBytes(*file);
    if (!bytes)
        return HttpReply::failure(500, "Internal Server Error: the picture cannot be read");
    return HttpReply::bytes(*type, std::string(bytes->begin(), bytes->end()));
}

} // namespace server
