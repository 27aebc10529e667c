#pragma once
// The pictures under <data>/media, served at /media/. A path is taken
// apart into plain names (letters, digits, ".", "-", "_"; never "." or "..")
// before it is joined to the folder, so no request and no catalogue entry
// can reach a file outside it.

#include "platform/base/Result.h"
#include "server/HttpReply.h"

#include <optional>
#include <string>
#include <string_view>

namespace server {

class MediaLibrary {
public:
    explicit MediaLibrary(std::string folder) : m_folder(std::move(folder)) {}

    const std::string& folder() const { return m_folder; }

    // The reply for a path below /media/ (without that prefix).
    HttpReply serve(std::string_view relativePath) const;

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
    std::string m_folder;
};

} // namespace server
