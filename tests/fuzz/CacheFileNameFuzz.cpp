// Picture cache names from the server: a folder name and a picture address
// of a thumbnail answer, or any path handed to the cache reader. What must
// hold: a name the cache accepts stays in its folder. An accepted folder is
// one element directly under its root, an accepted file one element
// directly in such a folder, and neither changes when the path is
// normalised (no ".", "..", empty element or separator slipped through).

#include "FuzzCheck.h"

#include "app/CacheFileName.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>

namespace {

using brazzly::CacheFileName;
using brazzly::fuzz::shown;

const std::string imageRoot = "/data/brazzly/images";
const std::string thumbRoot = "/data/brazzly/thumbnails";

bool isRoot(const std::filesystem::path& path)
{
    return path == imageRoot || path == thumbRoot;
}

void checkStaysIn(const std::string& path, const std::string& parent, const std::string& what)
{
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    FUZZ_CHECK(normal.string() == path, what + " " + shown(path) + " reads as " + shown(normal.string()));
    FUZZ_CHECK(normal.parent_path() == parent, what + " " + shown(path) + " is not directly in " + parent);
    const std::string name = normal.filename().string();
    FUZZ_CHECK(!name.empty() && name != "." && name != "..", what + " " + shown(path) + " names no element");
}

void checkCacheFile(const std::string& path)
{
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    checkStaysIn(path, normal.parent_path().string(), "cache file");
    FUZZ_CHECK(isRoot(normal.parent_path().parent_path()), "cache file " + shown(path) + " is outside the cache");
    checkStaysIn(normal.parent_path().string(), normal.parent_path().parent_path().string(), "its folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string folderName = input.ConsumeRandomLengthString(64);
    const std::string address = input.ConsumeRandomLengthString(128);
    const std::string anyPath = input.ConsumeRemainingBytesAsString();

    const std::string fileName = CacheFileName::fileNameOf(address);
    FUZZ_CHECK(fileName.find('/') == std::string::npos, "the file name of " + shown(address) + " holds a /");
    FUZZ_CHECK(address.ends_with(fileName), "the file name of " + shown(address) + " is not its last part");

    // A thumbnail answer "folder~address", as the server client reads it.
    for (const std::string& root : {imageRoot, thumbRoot}) {
        std::optional<std::string> folder = CacheFileName::folderIn(root, folderName);
        if (!folder)
            continue;
        checkStaysIn(*folder, root, "cache folder");
        std::optional<std::string> file = CacheFileName::fileIn(*folder, fileName, imageRoot, thumbRoot);
        if (file) {
            checkStaysIn(*file, *folder, "cache file");
            FUZZ_CHECK(CacheFileName::isCacheFile(*file, imageRoot, thumbRoot), shown(*file) + " is refused when read");
        }
    }

    // Any path offered to the cache reader, under a root or not.
    for (const std::string& path : {anyPath, thumbRoot + "/" + anyPath, imageRoot + anyPath}) {
        if (CacheFileName::isCacheFile(path, imageRoot, thumbRoot))
            checkCacheFile(path);
    }
    return 0;
}
