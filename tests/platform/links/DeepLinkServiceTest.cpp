/*
 * Checks when, in what order and on which thread a DeepLinkService raises the links it is given. A
 * test calls deliver(), steps the runtime with nextFrame() and then reads what the listeners
 * noted. With a listener present a link comes in the next frame; without one it waits and is
 * raised from within addListener().
 */
#include "platform/links/DeepLinkService.h"

#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace platform {
namespace {

class DeepLinkServiceTest : public ::testing::Test {
protected:
    void nextFrame() { runtime.frame(1.0 / 60); }

    // Returns the id that removeListener() takes. Each call adds a further listener writing to the
    // same `heard`, so a link raised to two of them would be noted twice.
    int listen()
    {
        return links.addListener([this](const LinkActivation& link) {
            heard.push_back(link);
            threads.push_back(std::this_thread::get_id());
        });
    }

    Runtime runtime;
    DeepLinkService links{runtime};
    std::vector<LinkActivation> heard;
    std::vector<std::thread::id> threads;
};

TEST_F(DeepLinkServiceTest, ALinkRaisesTheEventWithItsQueryInTheNextFrame)
{
    listen();
    links.deliver("https://links.example.org/Social/Brazzly?id=34&name=Smoked+Brisket");
    EXPECT_TRUE(heard.empty()) << "not inside deliver()";
    nextFrame();

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].url, "https://links.example.org/Social/Brazzly?id=34&name=Smoked+Brisket");
    EXPECT_EQ(heard[0].query.at("id"), "34");
    EXPECT_EQ(heard[0].query.at("name"), "Smoked Brisket");
}

TEST_F(DeepLinkServiceTest, TheStartLinkWaitsForTheFirstListener)
{
    links.deliver("brazzly://recipe?id=34"); // given with --link before the first frame
    nextFrame();
    nextFrame();
    EXPECT_EQ(links.waitingCount(), 1u);

    // No frame runs between this call and the checks: adding the listener is itself what raises
    // the waiting link.
    listen(); // the link component starts, and hears it while it starts
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].query.at("id"), "34");
    EXPECT_EQ(links.waitingCount(), 0u);
    listen();
    nextFrame();
    EXPECT_EQ(heard.size(), 1u) << "a waiting link is raised once, not for every later listener";
}

TEST_F(DeepLinkServiceTest, WaitingLinksComeInArrivalOrderBeforeNewerOnes)
{
    links.deliver("x://r?id=1");
    links.deliver("x://r?id=2");
    nextFrame();
    listen();
    links.deliver("x://r?id=3");
    nextFrame();

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].query.at("id"), "1");
    EXPECT_EQ(heard[1].query.at("id"), "2");
    EXPECT_EQ(heard[2].query.at("id"), "3");
}

TEST_F(DeepLinkServiceTest, ARemovedListenerHearsNothingMoreNotEvenALinkOnItsWay)
{
    int other = 0;
    int id = listen();
    links.addListener([&](const LinkActivation&) { ++other; });
    links.deliver("x://r?id=34");
    // The link is already queued here, so the listeners must be looked up when it is raised, not
    // when it is delivered.
    links.removeListener(id);
    nextFrame();

    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(other, 1) << "the other listener still hears it";
}

TEST_F(DeepLinkServiceTest, AListenerMayRemoveItselfWhileBeingCalled)
{
    int calls = 0;
    int id = 0;
    // The callback reads `id` by reference, and `id` is set when addListener() returns. That is in
    // time because no link is waiting yet, so the first call comes in nextFrame().
    id = links.addListener([&](const LinkActivation&) {
        ++calls;
        links.removeListener(id);
    });
    links.deliver("x://r?id=1");
    // Both links are due in the same frame; the second must skip the listener that the first call
    // removed.
    links.deliver("x://r?id=2");
    nextFrame();
    EXPECT_EQ(calls, 1);
}

TEST_F(DeepLinkServiceTest, LinksFromAnotherThreadAreRaisedOnTheMainThread)
{
    listen();
    std::thread shell([this] { links.deliver("x://r?id=77"); });
    // Joining first makes sure the link is queued before the frame runs.
    shell.join();
    nextFrame();

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

TEST_F(DeepLinkServiceTest, ALinkStillQueuedWhenTheServiceGoesIsDropped)
{
    auto shortLived = std::make_unique<DeepLinkService>(runtime);
    int calls = 0;
    shortLived->addListener([&](const LinkActivation&) { ++calls; });
    shortLived->deliver("x://r?id=34");
    // The runtime outlives this service, so the next frame must not call into the destroyed
    // object.
    shortLived.reset();
    nextFrame();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace platform
