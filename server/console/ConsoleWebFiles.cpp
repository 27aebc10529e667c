/*
 * Reads the console's files into a map from relative path to a ready answer, which file() then
 * looks up. load() is the way to fill it, and it fails as a whole when a file it wants cannot be
 * read.
 */
#include "server/console/ConsoleWebFiles.h"

#include "platform/files/Files.h"

#include <filesystem>

namespace server::console {

namespace {

std::optional<std::string> contentTypeOf(const std::string& extension)
{
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".js")
        return "text/javascript; charset=utf-8";
    if (extension == ".css")
        return "text/css; charset=utf-8";
    if (extension == ".svg")
        return "image/svg+xml";
    if (extension == ".png")
        return "image/png";
    return std::nullopt;
}

} // namespace

platform::Result<ConsoleWebFiles> ConsoleWebFiles::load(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return platform::makeError("no console web files in " + folder);
    ConsoleWebFiles files;
    for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        if (!entry->is_regular_file())
            continue;
        // Files with an extension not listed above are left out and so answer 404; the match is
        // case-sensitive.
        auto type = contentTypeOf(entry->path().extension().string());
        if (!type)
            continue;
        auto bytes = platform::readFileText(entry->path().string());
        if (!bytes)
            return bytes.error();
        // generic_string() uses forward slashes on every platform, so the key equals the part of
        // the URL after "/console/".
        const std::string relative = fs::relative(entry->path(), folder).generic_string();
        files.m_files[relative] = http::HttpAnswer::bytes(*type, std::move(*bytes));
    }
    if (error)
        return platform::makeError("cannot read " + folder + ": " + error.message());
    // ConsoleService::page() dereferences both without a check, so a set lacking either must not
    // be returned.
    if (!files.m_files.count("index.html") || !files.m_files.count("sign-in.html"))
        return platform::makeError(folder + " lacks index.html or sign-in.html");
    return files;
}

std::optional<http::HttpAnswer> ConsoleWebFiles::file(const std::string& relativePath) const
{
    auto found = m_files.find(relativePath);
    if (found == m_files.end())
        return std::nullopt;
    // A copy, so a caller may change its status or add headers without touching the stored answer.
    return found->second;
}

} // namespace server::console
