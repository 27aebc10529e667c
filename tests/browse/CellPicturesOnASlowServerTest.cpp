// List cells' pictures from a slow picture server over real loopback
// sockets, across a panel change: the new list's pictures go out while the
// old list's still wait for their answers, and none of them fails for time
// spent waiting rather than on the wire.

#include "tests/support/app/AppHarness.h"

#include "app/BZ_CellLayout.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "platform/image/PictureCodec.h"
#include "platform/net/CurlHttpTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/PictureView.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brazzly {
namespace {

using namespace std::chrono_literals;

constexpr int recipes = 4;
// Must be at least recipeCell::downloadLimit, or the waits for that many arrivals could never
// succeed. Being larger leaves cells that have to queue for a download slot.
constexpr int cellsPerList = 10;

// Fills the alpha byte with 120 like the colours. The tests tell this picture by its size alone,
// so its content does not matter.
std::string pngOf(int width, int height)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(image.byteSize(), 120);
    auto bytes = platform::PictureCodec::encodePng(image).value();
    return std::string(bytes.begin(), bytes.end());
}

// /held/<n>.png answers once released (or after 20 s at most); /slow/<n>.png
// after three seconds, as a slow picture host does.
class PictureServer {
public:
    // The handlers are registered and the port is bound before the thread starts, so url() is
    // valid as soon as the constructor returns. The thread starts in the body, when the members
    // declared below it, the mutex included, already exist.
    PictureServer()
    {
        m_server.Get(R"(/held/(\d+)\.png)", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            // Counted before the wait, so heldArrived() tells how many requests reached the
            // server, not how many were answered. wait_for gives up the mutex while it waits,
            // which lets other handlers and the counters in.
            ++m_heldArrived;
            m_released.wait_for(lock, 20s, [this] { return m_open; });
            response.set_content(m_picture, "image/png");
        });
        m_server.Get(R"(/slow/(\d+)\.png)", [this](const httplib::Request&, httplib::Response& response) {
            {
                // The lock ends with this inner block. Held through the sleep, it would make the
                // three-second answers follow one another and block the counters the test polls.
                std::lock_guard lock(m_mutex);
                ++m_slowArrived;
            }
            std::this_thread::sleep_for(3s);
            response.set_content(m_picture, "image/png");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Without this wait a very short test could call stop() before the server listens, and the
        // thread could then run on past it.
        while (!m_server.is_running())
            std::this_thread::sleep_for(1ms);
    }

    ~PictureServer()
    {
        // Released first, since a handler still waiting for up to 20 s would keep the server
        // thread from ending and join() from returning.
        release();
        m_server.stop();
        m_thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    int heldArrived() const
    {
        std::lock_guard lock(m_mutex);
        return m_heldArrived;
    }
    int slowArrived() const
    {
        std::lock_guard lock(m_mutex);
        return m_slowArrived;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so a handler cannot check the flag, miss the notification and then
        // sleep until its time-out.
        m_open = true;
        m_released.notify_all();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    const std::string m_picture = pngOf(60, 40);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    int m_heldArrived = 0;
    int m_slowArrived = 0;
};

class CellPicturesOnASlowServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        // Swapped in after the start and before any cell is placed, so the pictures travel over
        // real sockets to the server below.
        app.app().http().useTransport(std::make_unique<platform::CurlHttpTransport>());
        app.manager().addPanel(recipes);
    }

    void placeList(int firstId, const std::string& folder)
    {
        for (int id = firstId; id < firstId + cellsPerList; ++id)
            dvPanelRecipes::instance->setupCell(-1, -1, id, "Recipe " + std::to_string(id),
                                                server.url(folder + std::to_string(id) + ".png"), 0, 0, 0, false);
    }

    // Frames on the wall clock, so real answers arrive; bounded.
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
    {
        // The condition is tested after a frame has been stepped, so it sees that frame's effects.
        // The short sleep between frames leaves time to the network and server threads.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            app.step();
            if (condition())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Picks by id range, 101 to 110 for firstId 101, because the pool's rows may also hold cells
    // that show nothing of this list.
    std::vector<recipeCell*> cellsFrom(int firstId)
    {
        std::vector<recipeCell*> cells;
        for (BZ_CellLayout* row : CellLayoutPool::rows())
            for (recipeCell* cell : row->recipeCells)
                if (cell->id >= firstId && cell->id < firstId + cellsPerList)
                    cells.push_back(cell);
        return cells;
    }

    // Declared before the app, so it is destroyed after it: the app shuts down while its server is
    // still there.
    PictureServer server;
    AppHarness app;
};

TEST_F(CellPicturesOnASlowServer, ANewListsPicturesNeitherWaitForTheOldListsNorTimeOutWaiting)
{
    placeList(1, "/held/");
    // The count can settle at the limit because no held answer arrives, so no slot becomes free
    // for the list's other cells.
    ASSERT_TRUE(runUntil([&] { return server.heldArrived() == recipeCell::downloadLimit; }, 10s))
        << server.heldArrived() << " of the first list's pictures reached the server";

    // A new list while the old one's pictures are still on the wire.
    app.manager().forceloadpanel = true;
    app.manager().addPanel(recipes);
    placeList(101, "/slow/");
    // The old answers come only after release() or 20 s, so arrivals within this limit show that
    // the new list did not have to wait for them.
    EXPECT_TRUE(runUntil([&] { return server.slowArrived() == recipeCell::downloadLimit; }, 10s))
        << server.slowArrived() << " of the new list's pictures reached the server while the old list's waited";
    // Still the same number: the old list's queued cells sent nothing after the panel change.
    EXPECT_EQ(server.heldArrived(), recipeCell::downloadLimit);
    server.release();

    std::vector<recipeCell*> cells = cellsFrom(101);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(cellsPerList));
    const platform::ui::Picture waiting = app.manager()._waitingForRealImage;
    // A download that fails also replaces the waiting picture, so this ends in either case. The
    // loop below tells success from failure, by the not-available picture and by the server's
    // width of 60.
    ASSERT_TRUE(runUntil(
        [&] {
            return std::all_of(cells.begin(), cells.end(),
                               [&](recipeCell* cell) { return cell->_rawImage->picture() != waiting; });
        },
        30s));
    for (recipeCell* cell : cells) {
        EXPECT_NE(cell->_rawImage->picture(), app.manager()._notAvailable) << "cell " << cell->id << " failed";
        EXPECT_EQ(cell->_rawImage->picture().width(), 60) << "cell " << cell->id;
    }
    // The server counts requests, so a picture asked for a second time would push this above ten.
    EXPECT_EQ(server.slowArrived(), cellsPerList) << "each new picture asked for once";
}

} // namespace
} // namespace brazzly
