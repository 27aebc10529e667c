/*
 * Tests how pictures are fetched, reduced, kept on disk, shown and let go, by running the app's
 * real loaders against a scripted backend. A test scripts an answer for an address, runs a loader
 * until the manager has no sequence left, and then looks at the view, the fitter, the stored
 * files, the requests made and the connectionerror flag. The flag, the view's picture and the
 * files outlive a single load, so the order of the loads within a test matters, and some tests
 * reset them between cases.
 */
#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/PictureWork.h"
#include "app/dinevoManager.h"
#include "browse/CellPictureDownloads.h"
#include "browse/dvPanelRecipes.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/ui/PictureRegistry.h"
#include "platform/ui/PictureTexture.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// The backend is scripted by whole address, so a test passes the same server + name to on() and to
// the loader.
const std::string server = "http://127.0.0.1:8080/thumbs/";

platform::Image plain(int width, int height)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    // Width and height are set first because byteSize() depends on them. The fill covers the alpha
    // bytes too, so the picture is an even, partly transparent grey.
    image.rgba.assign(image.byteSize(), 90);
    return image;
}

std::vector<std::uint8_t> png(int width, int height)
{
    return platform::PictureCodec::encodePng(plain(width, height)).value();
}

std::vector<std::uint8_t> jpeg(int width, int height)
{
    return platform::PictureCodec::encodeJpeg(plain(width, height), 90).value();
}

// A renderer's texture that says when its picture is freed.
class CountedTexture : public platform::ui::PictureTexture {
public:
    explicit CountedTexture(int& freed) : m_freed(freed) {}
    // attachTexture() takes the texture as a unique_ptr, so its destruction is the sign that the
    // picture it belonged to was let go.
    ~CountedTexture() override { ++m_freed; }

private:
    int& m_freed;
};

// Holds one running app and the targets the loaders write to. The view and the fitter are plain
// pointers to components owned by the scene, so they are good only until the app stops.
class PictureCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Marked once only: restartWith() starts the same harness again without repeating it.
        app.markOnboardingSeen();
        startApp();
    }

    // Starts the app again with changed settings.
    void restartWith(const std::function<void(Settings&)>& change)
    {
        // The settings are changed while the app is stopped, so that the next start takes them.
        // startApp() then replaces view and fitter, which belonged to the old scene.
        app.stop();
        change(app.settings());
        startApp();
    }

    // Starts the app and makes fresh targets for the loaders. It leaves folder as a mere path and
    // does not create it, so a test can use folderExists() to show that nothing was cached.
    void startApp()
    {
        app.start();
        app.step(2);
        platform::ui::SceneObject& holder = app.app().scene().createRoot("Pictures");
        view = &holder.addComponent<platform::ui::PictureView>();
        fitter = &holder.addComponent<platform::ui::ProportionFitter>();
        folder = platform::joinPath(manager().thumbpath, "ribs");
    }

    dinevoManager& manager() { return app.manager(); }

    // Runs a loader on the manager until it has ended.
    void run(platform::Sequence loader)
    {
        manager().startSequence(std::move(loader));
        // This waits for everything running on the manager, not just the loader passed in. A
        // failed ASSERT leaves run() only; the calling test goes on.
        ASSERT_TRUE(app.stepUntil([&] { return manager().runningSequenceCount() == 0; }, 30));
    }

    // Scripts the bytes as the answer to server + name and loads them into the view. storedAs is
    // the file name under folder, and an empty one means show without storing. The last argument,
    // 512, is the size limit that the expected sizes in the tests are worked out from.
    void download(const std::string& name, const std::vector<std::uint8_t>& bytes, const std::string& storedAs)
    {
        app.backend().on(server + name).replyBytes(bytes);
        run(manager().GetImageFromServer(-1, -1, storedAs, server + name, view, nullptr, fitter, folder, 512));
    }

    AppHarness app;
    platform::ui::PictureView* view = nullptr;
    platform::ui::ProportionFitter* fitter = nullptr;
    std::string folder;
};

// The size a picture is shown at inside a box: proportions kept, never
// enlarged, never a side of 0.
TEST(PictureSize, APictureFitsItsBoxTheWayItsProportionsAllow)
{
    struct Case {
        int width, height, boxWidth, boxHeight;
        std::pair<int, int> fitted;
    };
    // The smaller of the two ratios, box to picture, decides, and fractions are dropped. For 4096
    // x 3072 the width decides: 500 / 4096 x 3072 = 375. For 500 x 401 the height does: 400 / 401
    // x 500 = 498.75, shown as 498. A ratio above 1 is not used, so 300 x 200 stays as it is.
    const Case cases[] = {
        {4096, 4096, 500, 400, {400, 400}},
        {4096, 3072, 500, 400, {500, 375}},
        {3072, 4096, 500, 400, {300, 400}},
        {1000, 800, 500, 400, {500, 400}},
        {4096, 10, 500, 400, {500, 1}},
        {300, 200, 500, 400, {300, 200}},
        {500, 401, 500, 400, {498, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureWork::fittedSize(c.width, c.height, c.boxWidth, c.boxHeight), c.fitted)
            << c.width << " x " << c.height << " in " << c.boxWidth << " x " << c.boxHeight;
}

// Runs each source size through a download and checks three results against each other: the
// picture shown, the ratio given to the fitter and the file written.
TEST_F(PictureCache, DownloadsAreReducedToTheLimitAndStoredAsJpeg)
{
    struct Case {
        int width;
        int height;
        int shownWidth; // 0: not available, nothing stored
        int shownHeight;
        bool fromJpeg = false;
    };
    // Once a side is over 512, the shorter side is brought to 512 and the other follows, fractions
    // dropped: 1024 x 768 gives 682.67, so 682 x 512. This can enlarge: 1000 x 400 becomes 1280 x
    // 512. With both sides within 512 the size is kept. A side of 32 or less means not available,
    // judged on the size received, so 600 x 20 is refused although it is wide; 33 x 33 passes.
    const Case cases[] = {
        {1024, 768, 682, 512},       {768, 1024, 512, 682},       {1024, 1024, 512, 512},
        {400, 300, 400, 300},        {33, 33, 33, 33},            {32, 32, 0, 0},
        {600, 20, 0, 0},             {1024, 768, 682, 512, true}, {768, 1024, 512, 682, true},
        {2000, 1500, 682, 512, true}, {1000, 400, 1280, 512, true},
    };
    for (const Case& c : cases) {
        // The letter keeps the PNG and the JPEG of one size apart, as in 1024x768p.jpg and
        // 1024x768j.jpg, so a case cannot find the file stored by another.
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fromJpeg ? "j" : "p") + ".jpg";
        download(name, c.fromJpeg ? jpeg(c.width, c.height) : png(c.width, c.height), name);
        std::string stored = platform::joinPath(folder, name);
        if (c.shownWidth == 0) {
            EXPECT_EQ(view->picture(), manager()._notAvailable) << name;
            EXPECT_FLOAT_EQ(fitter->aspectRatio(), 1) << name;
            EXPECT_FALSE(platform::fileExists(stored)) << name;
            continue;
        }
        EXPECT_EQ(view->picture().width(), c.shownWidth) << name;
        EXPECT_EQ(view->picture().height(), c.shownHeight) << name;
        // The ratio is that of the picture received, not of the reduced one: 1024 / 768 is 1.33333
        // but 682 / 512 is 1.33203, a gap far wider than the tolerance.
        EXPECT_NEAR(fitter->aspectRatio(), static_cast<float>(c.width) / c.height, 1e-5) << name;
        auto bytes = platform::readFileBytes(stored);
        ASSERT_TRUE(bytes.ok()) << name;
        ASSERT_GE(bytes->size(), 2u);
        // A JPEG file begins with the bytes FF D8. PNG sources must show them too, since they are
        // encoded anew for the cache.
        EXPECT_EQ((*bytes)[0], 0xFF) << "JPEG " << name;
        EXPECT_EQ((*bytes)[1], 0xD8) << "JPEG " << name;
        auto decoded = platform::PictureCodec::decode(*bytes);
        ASSERT_TRUE(decoded.ok()) << name;
        EXPECT_EQ(decoded->width, c.shownWidth) << name;
        EXPECT_EQ(decoded->height, c.shownHeight) << name;
    }
}

// A picture that declares more pixels than the limit is refused from its
// header, as a failed download; a JPEG cut short is shown but never stored.
TEST_F(PictureCache, RefusedAndCutShortPicturesAreNotStored)
{
    auto bomb = png(64, 64);
    const std::uint8_t side[] = {0x00, 0x00, 0x3E, 0x80}; // 16000
    // In a PNG the width stands at byte 16 and the height at byte 20, after the 8-byte signature
    // and the length and type of the first chunk, with the high byte first: 0x3E80 is 16000.
    std::copy(std::begin(side), std::end(side), bomb.begin() + 16);
    std::copy(std::begin(side), std::end(side), bomb.begin() + 20);
    download("bomb.png", bomb, "bomb.png");
    EXPECT_TRUE(manager().connectionerror) << "refused as a failed download";
    EXPECT_EQ(view->picture(), manager()._notAvailable);
    EXPECT_FLOAT_EQ(fitter->aspectRatio(), 1);
    // The changed header no longer matches its checksum, so decoding could fail for that reason as
    // well. The size in the log shows that the pixel limit was the cause.
    EXPECT_TRUE(app.log().contains("16000 x 16000"));

    platform::Image photo = plain(320, 240);
    // The pattern repeats every 251 bytes while a row has 1280, so the rows differ and the JPEG
    // has real picture data for the cut to fall in.
    for (std::size_t i = 0; i < photo.rgba.size(); ++i)
        photo.rgba[i] = static_cast<std::uint8_t>(i * 7 % 251);
    auto whole = platform::PictureCodec::encodeJpeg(photo, 90).value();
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 9 / 10));
    download("cut.jpg", cut, "cut.jpg");
    EXPECT_FALSE(manager().connectionerror);
    EXPECT_EQ(view->picture().width(), 320) << "shown, its missing part filled in";
    EXPECT_FALSE(platform::fileExists(platform::joinPath(folder, "cut.jpg")));
    // The same photo uncut is stored, which leaves the missing tenth as the only reason the other
    // was not.
    download("whole.jpg", whole, "whole.jpg");
    EXPECT_TRUE(platform::fileExists(platform::joinPath(folder, "whole.jpg")));

    // The limit is the setting's.
    restartWith([](Settings& settings) { settings.picturePixelLimit = 100 * 100; });
    // 120 x 100 is 12000 pixels, over the limit of 10000.
    download("big.jpg", jpeg(120, 100), "big.jpg");
    EXPECT_TRUE(manager().connectionerror);
    EXPECT_FALSE(platform::fileExists(platform::joinPath(folder, "big.jpg")));
    // Exactly 10000 pixels: the limit itself is still allowed.
    download("fits.jpg", jpeg(100, 100), "fits.jpg");
    EXPECT_FALSE(manager().connectionerror);
    EXPECT_TRUE(platform::fileExists(platform::joinPath(folder, "fits.jpg")));
    EXPECT_FALSE(platform::fileExists(platform::joinPath(folder, "bomb.png")));

}

// Picture addresses come from the server: only http and https are fetched.
// Each of these would be answered if it reached the transport, and the file
// exists on the device.
TEST_F(PictureCache, PictureAddressesThatAreNotHttpAreFailedDownloads)
{
    std::string secret = platform::joinPath(app.dataFolder(), "secret.png");
    ASSERT_TRUE(platform::writeFileAtomically(secret, png(64, 64)).ok());
    const std::string addresses[] = {"file://" + secret, "ftp://127.0.0.1/pics/a.png", "gopher://127.0.0.1/1/a.png"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        app.backend().on(address).replyBytes(png(64, 64));
        app.backend().clearRequests();
        // The flag stays set after a failure, so without this reset the second address would pass
        // on the result of the first.
        manager().connectionerror = false;
        run(manager().GetImageFromServer(-1, -1, "a.png", address, view, nullptr, fitter, folder, 512));
        EXPECT_TRUE(manager().connectionerror);
        EXPECT_EQ(view->picture(), manager()._notAvailable);
        EXPECT_TRUE(app.backend().requests().empty()) << "nothing was handed to the transport";
        EXPECT_FALSE(platform::folderExists(folder)) << "nothing was cached";
    }
}

// Past the memory limit (a setting), pictures nothing shows go, oldest
// first, without waiting for a panel change.
TEST_F(PictureCache, PicturesNothingShowsGoOnceTheMemoryLimitIsReached)
{
    restartWith([](Settings& settings) { settings.pictureMemoryLimitMb = 1; });
    platform::ui::PictureRegistry& pictures = app.app().scene().pictures();
    ASSERT_EQ(pictures.memoryLimit(), 1024u * 1024u);

    // 300 x 300 pictures are 360 KB each: the third one passes the limit.
    int firstFreed = 0;
    int secondFreed = 0;
    download("first.png", png(300, 300), "");
    // The texture can be attached only after the load, when the view holds the picture it is to
    // follow.
    pictures.attachTexture(view->picture(), std::make_unique<CountedTexture>(firstFreed));
    platform::ui::PictureView& other = app.app().scene().createRoot("Other").addComponent<platform::ui::PictureView>();
    app.backend().on(server + "second.png").replyBytes(png(300, 300));
    // This goes to a second view that no later load touches, so the picture stays shown while the
    // first one is replaced.
    run(manager().GetImageFromServer(-1, -1, "", server + "second.png", &other, nullptr, nullptr, "", 512));
    pictures.attachTexture(other.picture(), std::make_unique<CountedTexture>(secondFreed));
    download("third.png", png(300, 300), "");
    // The third load takes the first picture out of the view. One more picture is then added when
    // the first is surely no longer shown, whichever way a load orders adding and showing.
    download("fourth.png", png(300, 300), "");
    EXPECT_EQ(firstFreed, 1) << "no longer shown: let go";
    EXPECT_EQ(secondFreed, 0) << "still shown: kept";
    EXPECT_EQ(other.picture().width(), 300);
}

TEST_F(PictureCache, AnEmptyNameShowsThePictureWithoutStoringIt)
{
    download("plain.png", png(200, 100), "");
    EXPECT_EQ(view->picture().width(), 200);
    // The folder was passed as usual, so the empty name alone kept the file from being written.
    EXPECT_FALSE(platform::folderExists(folder));
}

// The flag tells whether the latest download failed. Cache reads are run once with it set and once
// with it clear, to show that they change it neither way.
TEST_F(PictureCache, ConnectionErrorFollowsTheLastDownloadNotCacheReads)
{
    ASSERT_TRUE(platform::createFolders(folder).ok());
    std::string cached = platform::joinPath(folder, "cached.png");
    ASSERT_TRUE(platform::writeFileAtomically(cached, png(80, 40)).ok());

    app.backend().on(server + "gone.png").failConnection();
    run(manager().GetImageFromServer(-1, -1, "gone.png", server + "gone.png", view, nullptr, fitter, folder, 512));
    EXPECT_TRUE(manager().connectionerror);
    EXPECT_EQ(view->picture(), manager()._notAvailable);

    run(manager().GetImageFromLocal(-1, -1, cached, view, fitter, nullptr, 512));
    EXPECT_TRUE(manager().connectionerror) << "a cache read leaves it set";
    EXPECT_EQ(view->picture().width(), 80);
    EXPECT_FLOAT_EQ(fitter->aspectRatio(), 2);

    download("back.png", png(64, 64), "back.png");
    EXPECT_FALSE(manager().connectionerror);
    run(manager().GetImageFromLocal(-1, -1, cached, view, fitter, nullptr, 512));
    EXPECT_FALSE(manager().connectionerror) << "a cache read leaves it clear";

    // A too small picture clears it as well.
    manager().connectionerror = true;
    download("tiny.png", png(10, 10), "tiny.png");
    EXPECT_FALSE(manager().connectionerror);
}

TEST_F(PictureCache, ALocalReadShowsTheFileAtItsOwnSizeOneFrameLater)
{
    ASSERT_TRUE(platform::createFolders(folder).ok());
    std::string big = platform::joinPath(folder, "big.png");
    ASSERT_TRUE(platform::writeFileAtomically(big, png(1024, 768)).ok());
    std::string small = platform::joinPath(folder, "small.png");
    ASSERT_TRUE(platform::writeFileAtomically(small, png(32, 100)).ok());
    app.backend().clearRequests();

    manager().startSequence(manager().GetImageFromLocal(-1, -1, big, view, fitter, nullptr, 512));
    // startSequence() runs the loader up to its first wait before it returns, so this check must
    // come before any step.
    EXPECT_TRUE(view->picture().isNull()) << "not in the frame it starts";
    app.step(2);
    // The limit of 512 was passed here too; a download of this size would have been shown 682
    // wide.
    EXPECT_EQ(view->picture().width(), 1024) << "a cached picture is not reduced";

    // The smallest-side rule holds for cache reads as well: 32 is too small even beside a height
    // of 100. The ratio is 1, not 0.32, as it goes with the replacement picture.
    run(manager().GetImageFromLocal(-1, -1, small, view, fitter, nullptr, 512));
    EXPECT_EQ(view->picture(), manager()._notAvailable);
    EXPECT_FLOAT_EQ(fitter->aspectRatio(), 1);
    EXPECT_TRUE(app.backend().requests().empty());
}

// The thumbnails a recipe's name finds: a cache file that does not decode
// counts as missing, so the picture is downloaded again and stored over it;
// one that decodes is shown without a request.
TEST_F(PictureCache, ACachedThumbnailThatDoesNotDecodeIsDownloadedAgain)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> onDisk;
        bool downloaded;
    };
    std::vector<std::uint8_t> cutShort = png(90, 60);
    // Half the file still opens with the PNG signature, so only decoding it can tell that it is
    // broken.
    cutShort.resize(cutShort.size() / 2);
    const Case cases[] = {
        {"a whole file", png(90, 60), false},
        {"bytes that are no picture", std::vector<std::uint8_t>(400, 0x33), true},
        {"a PNG cut short", cutShort, true},
        {"an empty file", {}, true},
    };
    ASSERT_TRUE(platform::createFolders(folder).ok());
    const std::string stored = platform::joinPath(folder, "thumb.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the case before left a whole file at this path.
        ASSERT_TRUE(platform::writeFileAtomically(stored, c.onDisk).ok());
        // Emptied so that the width of 90 checked below cannot be left over from the case before.
        view->setPicture({});
        app.backend().clearRequests();
        app.backend().on(server + "thumb.png").replyBytes(png(90, 60));
        run(manager().GetImageFromLocalOrServer(stored, "thumb.png", server + "thumb.png", view, fitter, folder, 512));
        EXPECT_EQ(app.backend().requestsTo(server + "thumb.png").size(), c.downloaded ? 1u : 0u);
        EXPECT_EQ(view->picture().width(), 90);
        EXPECT_FLOAT_EQ(fitter->aspectRatio(), 1.5f);
        app.step(2);
        auto decoded = platform::PictureCodec::decode(platform::readFileBytes(stored).value());
        ASSERT_TRUE(decoded.ok()) << "the file is whole again";
        EXPECT_EQ(decoded->width, 90);
    }
    // A path outside the cache is neither read nor downloaded.
    app.backend().clearRequests();
    // The name, address and folder are the ones that worked above, so the path is the only reason
    // for the refusal.
    run(manager().GetImageFromLocalOrServer("/etc/hostname", "thumb.png", server + "thumb.png", view, fitter, folder, 512));
    EXPECT_EQ(view->picture(), manager()._notAvailable);
    EXPECT_TRUE(app.backend().requests().empty());
}

TEST_F(PictureCache, NamesThatWouldLeaveTheCacheAreNeitherWrittenNorRead)
{
    // A whole picture of sufficient size, so that only its place can keep it from being shown.
    std::string outside = platform::joinPath(app.dataFolder(), "elsewhere.png");
    ASSERT_TRUE(platform::writeFileAtomically(outside, png(64, 64)).ok());
    platform::ui::Picture picture = app.app().scene().pictures().add(platform::PictureCodec::decode(png(50, 50)).value());

    struct Case {
        const char* what;
        std::string folder;
        std::string name;
    };
    const std::string thumbs = manager().thumbpath;
    // The length 6 in the NUL case is needed: made from the literal alone, the string would end at
    // the NUL and be the ordinary name "x".
    const Case cases[] = {
        {"parent folder name", thumbs + "/..", "x.jpg"},
        {"folder outside", app.dataFolder(), "x.jpg"},
        {"folder with a separator", thumbs + "/a/b", "x.jpg"},
        {"file name ..", folder, ".."},
        {"file name with a backslash", folder, "..\\x.jpg"},
        {"file name with a NUL", folder, std::string("x\0.jpg", 6)},
        {"empty folder name", thumbs + "/", "x.jpg"},
    };
    for (const Case& c : cases) {
        manager().SaveServerToLocal(picture, c.folder, c.name, -1, -1);
        EXPECT_FALSE(platform::fileExists(platform::joinPath(c.folder, c.name))) << c.what;
    }
    // Catches what the checks by name would miss, such as a file stored under a shortened name or
    // a folder made for a refused one.
    EXPECT_TRUE(platform::listFolder(thumbs)->empty());

    run(manager().GetImageFromLocal(-1, -1, outside, view, fitter, nullptr, 512));
    EXPECT_EQ(view->picture(), manager()._notAvailable) << "a file outside the cache is not read";
    // This path begins with the cache folder and climbs out of it afterwards, so comparing the
    // beginning alone would let it through.
    run(manager().GetImageFromLocal(-1, -1, thumbs + "/../../elsewhere.png", view, fitter, nullptr, 512));
    EXPECT_EQ(view->picture(), manager()._notAvailable);
}

// Three loads are held in flight, each run by a different owner: the manager, the server client
// and the cell downloads. The clean-up may end only the first.
TEST_F(PictureCache, ThePanelChangeCleanUpStopsOnlyTheManagersSequences)
{
    app.backend().on(server + "a.png").replyBytes(png(64, 64)).hold();
    app.backend().on(server + "b.png").replyBytes(png(96, 64)).hold();
    app.backend().on(server + "cell.png").replyBytes(png(64, 64)).hold();
    manager().startSequence(manager().GetImageFromServer(-1, -1, "", server + "a.png", view, nullptr, fitter, "", 512));
    platform::ui::PictureView& other = app.app().scene().createRoot("Other").addComponent<platform::ui::PictureView>();
    // The manager makes this sequence but the client runs it. The owner that starts a sequence is
    // what counts for the clean-up.
    app.client().startSequence(manager().GetImageFromServer(-1, -1, "", server + "b.png", &other, nullptr, nullptr, "", 512));
    app.manager().addPanel(4);
    dvPanelRecipes::instance->setupCell(-1, -1, 5, "Ribs", server + "cell.png", 0, 0, 0, false);
    app.step(3);
    ASSERT_EQ(CellPictureDownloads::instance->runningSequenceCount(), 1u);

    manager().RemoveOldImages(true);
    EXPECT_EQ(manager().runningSequenceCount(), 0u);
    EXPECT_EQ(CellPictureDownloads::instance->runningSequenceCount(), 1u) << "the cell's download goes on";
    // The answers are released only after the clean-up, so a load that was still alive would now
    // fill its view.
    app.backend().releaseAll();
    app.step(3);
    EXPECT_TRUE(view->picture().isNull()) << "the manager's load was stopped";
    EXPECT_EQ(other.picture().width(), 96) << "the client's load went on";
    EXPECT_EQ(CellPictureDownloads::instance->runningSequenceCount(), 0u);
}

TEST_F(PictureCache, TheCleanUpReleasesPicturesNothingHolds)
{
    platform::ui::PictureRegistry& pictures = app.app().scene().pictures();
    platform::ui::Picture held = pictures.add(platform::PictureCodec::decode(png(40, 40)).value(), "held");
    view->setPicture(held);
    // Gives up the test's own hold, which leaves the view as the only holder. The "loose"
    // picture's handle is dropped at once, so nothing holds that one.
    held = platform::ui::Picture();
    (void)pictures.add(platform::PictureCodec::decode(png(40, 40)).value(), "loose");
    std::size_t before = pictures.count();
    // Cleared so that the line looked for below can come only from this clean-up.
    app.log().clear();
    manager().BZY_GC();
    // Exactly one fewer: the loose picture went and the shown one stayed.
    EXPECT_EQ(pictures.count(), before - 1);
    EXPECT_EQ(view->picture().width(), 40);
    EXPECT_TRUE(app.log().contains("BZY_GC CLEANING UP"));
}

} // namespace
} // namespace brazzly
