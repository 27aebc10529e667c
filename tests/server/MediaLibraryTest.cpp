#include "server/media/MediaLibrary.h"

#include <gtest/gtest.h>

namespace {

using server::MediaLibrary;

struct PathCase {
    const char* relative;
    std::optional<std::string> file;
};

class MediaPaths : public testing::TestWithParam<PathCase> {};

TEST_P(MediaPaths, StayInsideTheMediaFolder)
{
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

} // namespace
