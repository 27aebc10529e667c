/*
 * Builds and checks cache paths by comparing text alone, without touching the disk. folderIn()
 * puts one folder under a root, fileIn() puts one file into such a folder, and isCacheFile()
 * splits a finished path and runs the two halves through fileIn(). Each name they add has to pass
 * isSafe().
 */
#include "app/CacheFileName.h"

#include "platform/files/Files.h"

namespace brazzly {

namespace {

bool isCacheFolder(const std::string& folder, const std::string& imageRoot, const std::string& thumbRoot)
{
    for (const std::string& root : {imageRoot, thumbRoot}) {
        // With the root "/c", the folder "/c/soups" passes; "/c" itself, "/cx/soups" and the
        // deeper "/c/a/b" do not.
        if (root.empty() || folder.size() <= root.size() + 1)
            continue;
        if (folder.compare(0, root.size(), root) != 0 || folder[root.size()] != '/')
            continue;
        if (CacheFileName::isSafe(std::string_view(folder).substr(root.size() + 1)))
            return true;
    }
    return false;
}

} // namespace

std::string CacheFileName::fileNameOf(std::string_view address)
{
    std::size_t slash = address.rfind('/');
    // An address ending in a slash gives an empty name, which isSafe() turns down.
    return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

bool CacheFileName::isSafe(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The length 3 keeps the null character in the set; without it the view would end there.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> CacheFileName::folderIn(const std::string& root, std::string_view folder)
{
    if (root.empty() || !isSafe(folder))
        return std::nullopt;
    return platform::joinPath(root, folder);
}

std::optional<std::string> CacheFileName::fileIn(const std::string& folder, std::string_view file,
                                                 const std::string& imageRoot, const std::string& thumbRoot)
{
    if (!isSafe(file) || !isCacheFolder(folder, imageRoot, thumbRoot))
        return std::nullopt;
    return platform::joinPath(folder, file);
}

bool CacheFileName::isCacheFile(const std::string& path, const std::string& imageRoot, const std::string& thumbRoot)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    return fileIn(path.substr(0, slash), std::string_view(path).substr(slash + 1), imageRoot, thumbRoot).has_value();
}

} // namespace brazzly
