// Pollers: called once per frame, in step 4 or at the frame's end (step 9),
// while their handle lives.

#include "RuntimeTestSupport.h"

#include "platform/runtime/PollerHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace platform::testing {
namespace {

TEST(PollerTest, PolledEachFrameUntilTheHandleGoes)
{
    using Add = PollerHandle (Runtime::*)(std::function<void()>);
    // Both registration calls share one signature, so a pointer to member runs the same checks on
    // each kind; the kind's name is streamed into the failures to tell them apart.
    const std::pair<const char*, Add> kinds[] = {{"step 4", &Runtime::addPoller},
                                                 {"frame's end", &Runtime::addFrameEndPoller}};
    for (const auto& [kind, add] : kinds) {
        Runtime runtime;
        int polls = 0;
        PollerHandle handle = (runtime.*add)([&] { ++polls; });
        EXPECT_TRUE(handle.isRegistered()) << kind;
        runtime.frame(0.25);
        runtime.frame(0.25);
        EXPECT_EQ(polls, 2) << kind;

        PollerHandle moved = std::move(handle);
        // Reading the moved-from handle is deliberate: it must have given up the registration, or
        // its destruction could remove a poller that now belongs to `moved`.
        EXPECT_FALSE(handle.isRegistered()) << kind;
        runtime.frame(0.25);
        EXPECT_EQ(polls, 3) << kind << ": moving the handle keeps the poller";

        // Resetting the handle ends the polling, so the count stays at 3 through the next frame.
        moved.reset();
        runtime.frame(0.25);
        EXPECT_EQ(polls, 3) << kind;
    }
}

TEST(PollerTest, PollerMayRemoveItselfAndAddOthersWhilePolled)
{
    Runtime runtime;
    int firstPolls = 0;
    int addedPolls = 0;
    PollerHandle added;
    PollerHandle first;
    first = runtime.addPoller([&] {
        ++firstPolls;
        // The poller drops its own registration while its function is running. The next line still
        // uses the captures, so the function object has to stay alive until this call returns.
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
    // The runtime goes first here, so the handle must notice this and its reset must not reach
    // into freed memory.
    runtime.reset();
    EXPECT_FALSE(handle.isRegistered());
    handle.reset();
}

} // namespace
} // namespace platform::testing
