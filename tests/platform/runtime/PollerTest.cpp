// Pollers: called once per frame in step 4 while their handle lives.

#include "RuntimeTestSupport.h"

#include "platform/runtime/PollerHandle.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform::testing {
namespace {

TEST(PollerTest, PolledEachFrameUntilTheHandleGoes)
{
    Runtime runtime;
    int polls = 0;
    PollerHandle handle = runtime.addPoller([&] { ++polls; });
    EXPECT_TRUE(handle.isRegistered());
    runtime.frame(0.25);
    runtime.frame(0.25);
    EXPECT_EQ(polls, 2);

    // Registration travels with the handle: the moved-from one reports false and the poller stays
    // registered under the new one.
    PollerHandle moved = std::move(handle);
    EXPECT_FALSE(handle.isRegistered());
    runtime.frame(0.25);
    EXPECT_EQ(polls, 3) << "moving the handle keeps the poller";

    moved.reset();
    runtime.frame(0.25);
    EXPECT_EQ(polls, 3);
}

TEST(PollerTest, PollerMayRemoveItselfAndAddOthersWhilePolled)
{
    Runtime runtime;
    int firstPolls = 0;
    int addedPolls = 0;
    PollerHandle added;
    PollerHandle first;
    // The lambda refers to first, which receives its handle when addPoller returns. That is early
    // enough, because the poller is first called inside frame().
    first = runtime.addPoller([&] {
        ++firstPolls;
        // Removes the poller while its own function is running. The next line still reads captured
        // references, so the callable has to stay alive until it returns.
        first.reset();
        added = runtime.addPoller([&] { ++addedPolls; });
    });
    runtime.frame(0.25);
    EXPECT_EQ(firstPolls, 1);
    EXPECT_EQ(addedPolls, 0) << "a poller added while polling starts next frame";
    runtime.frame(0.25);
    EXPECT_EQ(firstPolls, 1);
    EXPECT_EQ(addedPolls, 1);
}

TEST(PollerTest, HandleOutlivingTheRuntimeDoesNothing)
{
    auto runtime = std::make_unique<Runtime>();
    PollerHandle handle = runtime->addPoller([] {});
    // Destroys the runtime before the handle, so the handle has to notice this itself and its
    // later reset must not reach into the freed runtime.
    runtime.reset();
    EXPECT_FALSE(handle.isRegistered());
    handle.reset();
}

} // namespace
} // namespace platform::testing
