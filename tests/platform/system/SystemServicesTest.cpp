/*
 * Checks the requests an app makes of the system: opening addresses and pages, mail drafts,
 * sharing and store reviews. Accepted requests are recorded in the intent log, which the tests
 * read instead of watching a real system. Answers and the browser's close event arrive not inside
 * the call but in a later runtime frame, so a test makes the request, calls nextFrame and then
 * checks the outcome. What a share or review answers is set beforehand through setters. Review
 * answers can be taken by callback or awaited in a sequence, and stopping the sequence drops an
 * answer still on its way.
 */
#include "platform/system/SystemServices.h"

#include "platform/runtime/Component.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Sequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

class SystemServicesTest : public ::testing::Test {
protected:
    // Runs one frame of a sixtieth of a second, in which waiting answers are delivered.
    void nextFrame() { runtime.frame(1.0 / 60); }
    const IntentLog& log() const { return services.intentLog(); }

    // Declared before the services that are built on it, so it is created first and destroyed
    // last.
    Runtime runtime;
    SystemServices services{runtime};
};

// Pages and addresses often come from a server's answer: only the web's
// (and, for the system, mail links) are opened.
TEST_F(SystemServicesTest, OnlyWebPagesAndMailLinksOpen)
{
    for (const char* address : {"file:///etc/passwd", "ftp://example.org/a", "gopher://example.org/", "javascript:alert(1)",
                                "intent://scan/#Intent;scheme=zxing;end", ""}) {
        // Both ways of opening are tried with each address, and a refused one leaves no trace in
        // the log.
        services.openAddress(address);
        services.openBrowser(address, {});
    }
    EXPECT_TRUE(log().entries().empty());
    EXPECT_FALSE(services.isBrowserOpen());

    services.openAddress("HTTPS://example.org/blog");
    services.openAddress("mailto:hello@example.org");
    services.openBrowser("http://example.org/watch?v=1", {});
    EXPECT_EQ(log().count(IntentKind::OpenAddress), 2u);
    EXPECT_EQ(log().count(IntentKind::OpenBrowser), 1u);
}

TEST_F(SystemServicesTest, EveryRequestIsRecordedInOrderWithWhatWasHandedOver)
{
    services.openAddress("mailto:hello@example.org?subject=Contact%20Brazzly&body=Hi");
    services.composeEmail({"", "Can you pick up a few items?", "<b>Meat</b><br>Brisket"});
    services.share({"Brazzly App", "Look what I found.", ""});
    services.share({"Smoked Brisket", "Check out the Smoked Brisket", "/data/images/34/brisket.jpg"});
    BrowserOptions options{"Brazzly", "Close", "#2d2d2d", "#FFFFFF", {0, 0, 0, 0}};
    services.openBrowser("https://shop.example.org/collections/all-items", options);
    services.clearBrowserCache();

    const auto& entries = log().entries();
    // Asserted before the rest because the lines below index up to entries[5].
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].kind, IntentKind::OpenAddress);
    EXPECT_EQ(entries[0].address, "mailto:hello@example.org?subject=Contact%20Brazzly&body=Hi");
    EXPECT_FALSE(entries[0].handedToDesktop) << "the desktop opener is off unless set";

    EXPECT_EQ(entries[1].kind, IntentKind::ComposeEmail);
    EXPECT_EQ(entries[1].email, (EmailDraft{"", "Can you pick up a few items?", "<b>Meat</b><br>Brisket"}));

    EXPECT_EQ(entries[2].kind, IntentKind::Share);
    EXPECT_EQ(entries[2].share.filePath, "");
    EXPECT_EQ(entries[3].share,
              (ShareRequest{"Smoked Brisket", "Check out the Smoked Brisket", "/data/images/34/brisket.jpg"}));

    EXPECT_EQ(entries[4].kind, IntentKind::OpenBrowser);
    EXPECT_EQ(entries[4].address, "https://shop.example.org/collections/all-items");
    EXPECT_EQ(entries[4].browser, options);
    EXPECT_EQ(entries[5].kind, IntentKind::ClearBrowserCache);

    EXPECT_EQ(log().count(IntentKind::Share), 2u);
    ASSERT_NE(log().last(IntentKind::Share), nullptr);
    // The newest entry of a kind is returned, here the second of two shares; a kind not yet
    // requested gives null.
    EXPECT_EQ(log().last(IntentKind::Share)->share.subject, "Smoked Brisket");
    EXPECT_EQ(log().last(IntentKind::RequestReview), nullptr);
    EXPECT_EQ(describe(entries[3]), "share \"Smoked Brisket\" with /data/images/34/brisket.jpg");
    EXPECT_EQ(describe(entries[4]), "open browser https://shop.example.org/collections/all-items titled \"Brazzly\"");
}

TEST_F(SystemServicesTest, TheShareResultIsTheOneSetAndArrivesInTheNextFrame)
{
    std::vector<ShareResult> results;
    auto remember = [&](ShareResult result) { results.push_back(result); };

    services.share({"Brazzly App", "text", ""}, remember);
    EXPECT_TRUE(results.empty()) << "not inside the call";
    nextFrame();
    // A share's result is fixed when share is called, not when it is delivered. The next two
    // shares wait for the same frame, yet the earlier one still reports Dismissed although Failed
    // is set before that frame runs. The share above, made before any result was set, reports
    // Shared.
    services.setShareResult(ShareResult::Dismissed);
    services.share({"Brazzly App", "text", ""}, remember);
    services.setShareResult(ShareResult::Failed);
    services.share({"Brazzly App", "text", ""}, remember);
    nextFrame();

    EXPECT_EQ(results, (std::vector<ShareResult>{ShareResult::Shared, ShareResult::Dismissed, ShareResult::Failed}));
}

TEST_F(SystemServicesTest, WithoutAStoreTheReviewRequestFails)
{
    // The optional tells no answer yet from an answer that is an error.
    std::optional<Result<ReviewFlow>> answer;
    services.requestReview([&](Result<ReviewFlow> flow) { answer = std::move(flow); });
    EXPECT_FALSE(answer.has_value());
    nextFrame();

    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok());
    EXPECT_FALSE(answer->errorText().empty());
    EXPECT_EQ(log().count(IntentKind::RequestReview), 1u);
}

struct ReviewCase {
    const char* name;
    bool launchSucceeds;
};

TEST_F(SystemServicesTest, AnAvailableReviewFlowIsLaunchedWithTheAnswerSet)
{
    for (const ReviewCase& c : {ReviewCase{"launch works", true}, ReviewCase{"launch fails", false}}) {
        SCOPED_TRACE(c.name);
        // Without a successful answer set, the request would fail as in the test above and leave
        // no flow to launch.
        services.setReviewRequestAnswer(Status::success());
        services.setReviewLaunchAnswer(c.launchSucceeds ? Status::success() : Status(makeError("launch failed")));
        std::optional<ReviewFlow> flow;
        std::optional<bool> launched;
        services.requestReview([&](Result<ReviewFlow> answer) {
            // A failed ASSERT here leaves only the lambda, so the test checks flow again after the
            // frame.
            ASSERT_TRUE(answer.ok());
            flow = *answer;
        });
        nextFrame();
        ASSERT_TRUE(flow.has_value());
        services.launchReview(*flow, [&](Status status) { launched = status.ok(); });
        nextFrame();
        ASSERT_TRUE(launched.has_value());
        EXPECT_EQ(*launched, c.launchSucceeds);
    }
    // A launch that fails is logged as well, so both rounds count.
    EXPECT_EQ(log().count(IntentKind::LaunchReview), 2u);
}

// The review flow as a step sequence waits for each answer in turn.
Sequence reviewInSteps(SystemServices& services, std::vector<std::string>& steps)
{
    // Both parameters are references kept across each wait, so the services and the steps must
    // outlive the sequence.
    Result<ReviewFlow> flow = co_await services.requestReview();
    steps.push_back(flow ? "flow " + std::to_string(flow->id) : "request failed: " + flow.errorText());
    // A failed request ends the sequence here, so no launch is asked for.
    if (!flow)
        co_return;
    Status launched = co_await services.launchReview(*flow);
    steps.push_back(launched ? "launched" : "launch failed: " + launched.errorText());
}

// A bare component to run sequences on; destroying it stops those still running.
class SequenceOwner : public Component {};

TEST_F(SystemServicesTest, TheReviewFlowCanBeAwaitedStepByStep)
{
    struct Case {
        const char* name;
        Status request;
        Status launch;
        std::vector<std::string> steps;
    };
    // The cases share one service and their order matters: the refused request uses up no id, so
    // the two launches see flow 1 and then flow 2.
    const Case cases[] = {
        {"not available", makeError("no store"), Status::success(), {"request failed: no store"}},
        {"launch fails", Status::success(), makeError("closed"), {"flow 1", "launch failed: closed"}},
        {"launch works", Status::success(), Status::success(), {"flow 2", "launched"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.setReviewRequestAnswer(c.request);
        services.setReviewLaunchAnswer(c.launch);
        std::vector<std::string> steps;
        // Declared after steps, so it goes first and no sequence is left holding a reference to a
        // vector that is gone.
        SequenceOwner owner;
        owner.startSequence(reviewInSteps(services, steps));
        // Answers come through the runtime, never inside the call.
        EXPECT_TRUE(steps.empty());
        // The longest path waits for two answers, the request's and the launch's; four frames
        // leave room for both.
        for (int frame = 0; frame < 4; ++frame)
            nextFrame();
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(owner.runningSequenceCount(), 0u);
    }
}

TEST_F(SystemServicesTest, AReviewAnswerAfterItsSequenceStoppedIsDropped)
{
    services.setReviewRequestAnswer(Status::success());
    std::vector<std::string> steps;
    {
        SequenceOwner owner;
        // The sequence runs up to its first wait inside this call, so the request is already
        // logged when the owner goes at the end of the block.
        owner.startSequence(reviewInSteps(services, steps));
    }
    nextFrame();
    nextFrame();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(log().count(IntentKind::RequestReview), 1u);
    EXPECT_EQ(log().count(IntentKind::LaunchReview), 0u);
}

TEST_F(SystemServicesTest, TheBrowserShowsItsPageUntilClosedAndThenReportsTheClose)
{
    int closedEvents = 0;
    services.onBrowserClosed = [&] { ++closedEvents; };
    EXPECT_FALSE(services.closeBrowser().ok()) << "nothing to close";

    services.openBrowser("https://example.org/terms.html", {"Brazzly", "Close", "#2d2d2d", "#FFFFFF", {}});
    // Replacing the first page raises no close event: the count below reaches 1, for the one real
    // close.
    services.openBrowser("https://example.org/privacy.html", {"Privacy", "Close", "#2d2d2d", "#FFFFFF", {}});
    EXPECT_TRUE(services.isBrowserOpen());
    EXPECT_EQ(services.browserAddress(), "https://example.org/privacy.html") << "the newer page replaces the older";
    EXPECT_EQ(services.browserOptions().title, "Privacy");

    ASSERT_TRUE(services.closeBrowser().ok());
    EXPECT_FALSE(services.isBrowserOpen());
    EXPECT_EQ(closedEvents, 0);
    nextFrame();
    EXPECT_EQ(closedEvents, 1);
    // With the page gone, another close fails, raises no event and adds no log entry.
    EXPECT_FALSE(services.closeBrowser().ok());
    nextFrame();
    EXPECT_EQ(closedEvents, 1);
    EXPECT_EQ(log().count(IntentKind::CloseBrowser), 1u);
}

TEST_F(SystemServicesTest, ACloseEventIsDroppedWhenItsListenerOrTheServiceIsGone)
{
    int closedEvents = 0;
    services.onBrowserClosed = [&] { ++closedEvents; };
    services.openBrowser("https://example.org/", {});
    ASSERT_TRUE(services.closeBrowser().ok());
    // Cleared between the close and its frame, so the listener has to be looked up at delivery,
    // not when the close is made.
    services.onBrowserClosed = nullptr; // the listening component went away
    nextFrame();
    EXPECT_EQ(closedEvents, 0);

    // A second service on the same runtime can be freed while the runtime goes on to run the frame
    // that would have delivered its event.
    auto shortLived = std::make_unique<SystemServices>(runtime);
    shortLived->onBrowserClosed = [&] { ++closedEvents; };
    shortLived->openBrowser("https://example.org/", {});
    ASSERT_TRUE(shortLived->closeBrowser().ok());
    shortLived.reset();
    nextFrame(); // must not touch the freed service
    EXPECT_EQ(closedEvents, 0);
}

} // namespace
} // namespace platform
