// The generated pictures as the app downloads them: real JPEG and PNG
// files of the sizes the catalogue gives, with the right content type, at
// the addresses the answers hand out.

#include "ServerTestSupport.h"

#include "api/recipeDetailsRows.h"
#include "api/recipecategoriesRows.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/json/JsonRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace server_test;
using brazzly::recipeDetailsRows;
using brazzly::recipecategoriesRows;

// What the catalogue gives for one picture of a recipe; the flag picks the thumbnail instead of
// the full image.
struct PictureCase {
    const char* recipe;
    bool thumbnail;
    const char* type;
    int width;
    int height;
};

class ServedPictures : public testing::TestWithParam<PictureCase> {
protected:
    // One server serves all the cases of the suite, as they only read from it. It is stopped in
    // the teardown and not left to the destruction of static objects at exit.
    static void SetUpTestSuite() { s_server = std::make_unique<RunningServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    static std::unique_ptr<RunningServer> s_server;
};

std::unique_ptr<RunningServer> ServedPictures::s_server;

TEST_P(ServedPictures, HaveTheirSizeAndType)
{
    const PictureCase& c = GetParam();
    auto details = platform::readRecord<recipeDetailsRows>(
        s_server->postText(RunningServer::api("/getRecipeDetails.php"), {{"name", c.recipe}}));
    ASSERT_TRUE(details.ok());
    std::string address = c.thumbnail ? details->thumbnail : details->image;
    std::string prefix = s_server->server().publicUrl();
    // The prefix is checked before it is cut off below: what remains is the path, and the client
    // is already connected to this server.
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;

    auto result = s_server->get(address.substr(prefix.size()));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << address;
    EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
    std::vector<std::uint8_t> bytes(result->body.begin(), result->body.end());
    // Decoding the bytes gives the true size and proves the picture is whole, which a status and a
    // content type cannot.
    auto picture = platform::PictureCodec::decode(bytes);
    ASSERT_TRUE(picture.ok()) << picture.errorText();
    EXPECT_EQ(picture->width, c.width) << address;
    EXPECT_EQ(picture->height, c.height) << address;
}

// Most thumbnails are half the picture each way, 1024 by 768 becoming 512 by 384. The peppers' is
// 32 by 32 regardless, and both portrait pictures and PNGs are among the cases.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ServedPictures,
    testing::Values(PictureCase{"Smoked Beef Brisket", false, "image/jpeg", 1024, 768},
                    PictureCase{"Smoked Beef Brisket", true, "image/jpeg", 512, 384},
                    PictureCase{"Dad's Beer Can Chicken", false, "image/jpeg", 768, 1024},
                    PictureCase{"Dad's Beer Can Chicken", true, "image/jpeg", 384, 512},
                    PictureCase{"Smoked Turkey Crown", false, "image/jpeg", 1536, 2048},
                    PictureCase{"Flame-Roasted Peppers", false, "image/jpeg", 1024, 768},
                    PictureCase{"Flame-Roasted Peppers", true, "image/jpeg", 32, 32},
                    PictureCase{"Smoky Baked Beans", false, "image/png", 1024, 768},
                    PictureCase{"Smoky Baked Beans", true, "image/png", 512, 384},
                    PictureCase{"Brazzly House Rub", false, "image/jpeg", 1024, 768}));

TEST(ServedCategoryPictures, ArePngsAtTheAddressesTheListGives)
{
    RunningServer server;
    auto categories = platform::readRecord<recipecategoriesRows>(server.get(RunningServer::api("/getRecipeCategories.php"))->body);
    ASSERT_TRUE(categories.ok());
    // The list is optional in the record, so it is checked before it is dereferenced.
    ASSERT_TRUE(categories->categories.has_value());
    for (const auto& category : *categories->categories) {
        auto result = server.get(category.image.substr(server.server().publicUrl().size()));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << category.image;
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
        auto picture = platform::PictureCodec::decode(
            std::vector<std::uint8_t>(result->body.begin(), result->body.end()));
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(picture->width, 512);
        EXPECT_EQ(picture->height, 384);
    }
}

// With a public address set, the addresses in the answers start with it and not with the loopback
// address the test connects to.
TEST(ServedPicturesBehindAPublicAddress, CarryThatAddress)
{
    RunningServer::Options options;
    options.publicUrl = "https://recipes.brazzly.example";
    RunningServer server(options);
    EXPECT_EQ(server.server().apiBaseUrl(), "https://recipes.brazzly.example/api");
    auto details = platform::readRecord<recipeDetailsRows>(
        server.postText(RunningServer::api("/getRecipeDetails.php"), {{"name", "Smoked Beef Brisket"}}));
    ASSERT_TRUE(details.ok());
    EXPECT_EQ(details->image, "https://recipes.brazzly.example/media/recipes/1/smoked-beef-brisket.jpg");
    std::string thumb = server.postText(RunningServer::api("/getImageThumbFromName.php"),
                                        {{"REQUEST_METHOD", "POST"}, {"recipe", "Smoked Beef Brisket"}});
    EXPECT_EQ(thumb, "1~https://recipes.brazzly.example/media/thumbnails/1/smoked-beef-brisket.jpg");
}

TEST(ServedPicturesAfterARestart, AreMadeAgainWhenAFileWentMissing)
{
    RunningServer server;
    std::string file = server.dataFolder() + "/media/recipes/2/reverse-seared-ribeye.jpg";
    // The path below the media folder is the same as in the address, so removing this file takes
    // away exactly the picture asked for next.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    // A running server does not make a missing picture again; that happens at the start, which the
    // restart below brings about.
    EXPECT_EQ(server.get("/media/recipes/2/reverse-seared-ribeye.jpg")->status, 404);
    server.restart();
    auto result = server.get("/media/recipes/2/reverse-seared-ribeye.jpg");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/jpeg");
}

TEST(ServedPicturesAfterARestart, TemporaryFilesAKillLeftAreRemoved)
{
    // A process that has ended, for a writer that is gone.
    const pid_t ended = ::fork();
    // The child leaves by _exit, so it runs none of the exit handlers it inherited from the test.
    // The parent then waits for it, because an ended child that nobody has waited for still holds
    // its process id and would look alive.
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);

    RunningServer server;
    // Starting once creates the media folders and pictures. The server is stopped while the
    // leftovers are planted, so that the next start is what finds them.
    server.stop();
    // A file placed in the media folder, and whether the next start should remove it.
    struct Case {
        std::string relativePath;
        bool removed;
    };
    const std::string tmp = ".tmp-";
    // A temporary is a dot, the picture's name, ".tmp-", a process id, a dash and a number,
    // optionally followed by "@" and the machine. It goes when that process has ended, or when the
    // id is the test's own, as the server runs inside this process. The parent process is still
    // alive, so its file stays. Without the leading dot or the ".tmp-" part a file is left alone.
    const std::vector<Case> cases = {
        {"thumbnails/2/.reverse-seared-ribeye.jpg" + tmp + std::to_string(ended) + "-0", true},
        {"recipes/2/.reverse-seared-ribeye.jpg" + tmp + std::to_string(ended) + "-7", true},
        {"categories/.beef.png" + tmp + std::to_string(::getpid()) + "-3", true},
        // Another writer still running, and files that are no temporaries.
        {"thumbnails/2/.reverse-seared-ribeye.jpg" + tmp + std::to_string(::getppid()) + "-0", false},
        {"thumbnails/2/.notes", false},
        {"thumbnails/2/ribs.jpg" + tmp + std::to_string(ended) + "-0", false},
        // Names that carry the machine: only this machine's are judged by
        // their process id; another machine sharing the folder may be
        // writing its own right now.
        {"recipes/2/.reverse-seared-ribeye.jpg" + tmp + std::to_string(ended) + "-1@" + platform::machineTag(), true},
        {"recipes/2/.reverse-seared-ribeye.jpg" + tmp + std::to_string(::getppid()) + "-1@" + platform::machineTag(),
         false},
        {"recipes/2/.reverse-seared-ribeye.jpg" + tmp + std::to_string(ended) + "-2@" + platform::machineTag() + "x",
         false},
        {"categories/.beef.png" + tmp + std::to_string(::getpid()) + "-4@" + platform::machineTag() + "x", false},
    };
    for (const Case& c : cases) {
        std::ofstream(server.dataFolder() + "/media/" + c.relativePath) << "half a picture";
        // Makes sure the file was really written; a failed write would otherwise pass for a
        // removal.
        ASSERT_TRUE(std::filesystem::exists(server.dataFolder() + "/media/" + c.relativePath)) << c.relativePath;
    }
    server.restart();
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(server.dataFolder() + "/media/" + c.relativePath), !c.removed)
            << c.relativePath;
    // The finished picture beside the removed temporaries must still be served.
    EXPECT_EQ(server.get("/media/thumbnails/2/reverse-seared-ribeye.jpg")->status, 200);
}

} // namespace
