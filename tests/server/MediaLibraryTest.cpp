/*
 * Checks how the media library turns a requested path into a file, a file name into a content
 * type, and a file into an answer. The path and type checks work on names alone, whereas the
 * serving test writes real files into a temporary folder. There a picture too large for the cache
 * must come as an open file and a smaller one as a body shared between readers, both through the
 * same serve call.
 */
#include "server/media/MediaLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using server::MediaLibrary;

// A requested path and the file it should lead to, or nullopt where the path must be refused.
struct PathCase {
    const char* relative;
    std::optional<std::string> file;
};

class MediaPaths : public testing::TestWithParam<PathCase> {};

TEST_P(MediaPaths, StayInsideTheMediaFolder)
{
    // The test does not create this folder, so the answer has to follow from the path's text.
    MediaLibrary media("/data/media");
    EXPECT_EQ(media.fileFor(GetParam().relative), GetParam().file) << GetParam().relative;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MediaPaths,
    testing::Values(PathCase{"recipes/12/ribs.jpg", "/data/media/recipes/12/ribs.jpg"},
                    PathCase{"categories/beef.png", "/data/media/categories/beef.png"},
                    PathCase{"brazz_logo.jpg", "/data/media/brazz_logo.jpg"}, PathCase{"", std::nullopt},
                    PathCase{"../api.key", std::nullopt}, PathCase{"recipes/../../api.key", std::nullopt},
                    PathCase{"recipes/./1.jpg", std::nullopt}, PathCase{"recipes//1.jpg", std::nullopt},
                    PathCase{"/etc/passwd", std::nullopt}, PathCase{"recipes/12/", std::nullopt},
                    PathCase{"recipes\\..\\key", std::nullopt}, PathCase{"recipes/a b.jpg", std::nullopt},
                    PathCase{"a/b/c/d/e.jpg", std::nullopt}, PathCase{"recipes/%2e%2e/x.jpg", std::nullopt}));

TEST(MediaLibrary, KnowsOnlyJpegAndPng)
{
    EXPECT_EQ(MediaLibrary::contentTypeOf("a.jpg"), "image/jpeg");
    EXPECT_EQ(MediaLibrary::contentTypeOf("a.JPEG"), "image/jpeg");
    EXPECT_EQ(MediaLibrary::contentTypeOf("a.png"), "image/png");
    EXPECT_EQ(MediaLibrary::contentTypeOf("brazzly-server.sqlite"), std::nullopt);
    EXPECT_EQ(MediaLibrary::contentTypeOf("api.key"), std::nullopt);
    EXPECT_EQ(MediaLibrary::contentTypeOf("jpg"), std::nullopt);
}


// The limit of 1000 lies between the two pictures of 5000 and 100 bytes, so one takes each way.
TEST(MediaLibrary, APictureTheCacheCannotHoldGoesFromDiskAndOneItCanIsKept)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "media-library-stream";
    std::filesystem::create_directories(folder / "recipes" / "1");
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before they are served.
    std::ofstream(folder / "recipes" / "1" / "big.jpg", std::ios::binary) << std::string(5000, 'b');
    std::ofstream(folder / "recipes" / "1" / "small.jpg", std::ios::binary) << std::string(100, 's');
    MediaLibrary media(folder.string(), MediaLibrary::Caching{60, 1000});

    auto big = media.serve("recipes/1/big.jpg");
    ASSERT_EQ(big->status, 200);
    ASSERT_TRUE(big->file) << "a picture over the cache was copied into memory";
    EXPECT_EQ(big->file->size(), 5000);
    EXPECT_TRUE(big->body.empty());
    EXPECT_FALSE(big->entityTag.empty());
    EXPECT_EQ(media.serve("recipes/1/big.jpg")->entityTag, big->entityTag) << "the same file, the same tag";
    // Compares the pointers, not the contents: two calls must give two objects here, and one
    // shared object for the small picture below.
    EXPECT_NE(media.serve("recipes/1/big.jpg"), big) << "each reader gets a file of its own";

    auto small = media.serve("recipes/1/small.jpg");
    EXPECT_FALSE(small->file);
    EXPECT_EQ(small->body, std::string(100, 's'));
    EXPECT_EQ(media.serve("recipes/1/small.jpg"), small) << "kept";

    // A new version of the file is a new tag.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Both size and modification time differ from the first version; the pause above keeps the two
    // times apart.
    std::ofstream(folder / "recipes" / "1" / "big.jpg", std::ios::binary) << std::string(6000, 'c');
    EXPECT_NE(media.serve("recipes/1/big.jpg")->entityTag, big->entityTag);
    std::filesystem::remove_all(folder);
}

} // namespace
