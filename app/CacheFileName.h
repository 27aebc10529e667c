#pragma once
// Names in the picture cache. A picture's file name is the last part of its
// address, and a cache folder may be named by the server; neither may lead
// outside the cache folders. A name that is empty, "." or "..", starts at
// the root, or holds a path separator or a NUL is refused: the picture is
// then shown but neither stored nor read from disk.

#include <optional>
#include <string>
#include <string_view>

namespace brazzly {

class CacheFileName {
public:
    // The text after the last "/" of a picture address; the whole text when
    // it has none.
    static std::string fileNameOf(std::string_view address);

    // A single path element that stays inside the folder it is joined to.
    static bool isSafe(std::string_view name);

    // root/folder, when folder is safe.
    static std::optional<std::string> folderIn(const std::string& root, std::string_view folder);

    // folder/file, when file is safe and folder is a safe folder directly
    // under one of the two roots.
    static std::optional<std::string> fileIn(const std::string& folder, std::string_view file,
                                             const std::string& imageRoot, const std::string& thumbRoot);

    // Whether path is root/folder/file with folder and file safe, under one
    // of the two roots.
    static bool isCacheFile(const std::string& path, const std::string& imageRoot, const std::string& thumbRoot);
};

} // namespace brazzly
