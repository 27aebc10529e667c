/*
 * Runs short tour scripts against a small app and checks both sides: the status and error text the
 * tour returns, and what the app, its dialogs and the system recorded. Each script is a string
 * with one step per line, run in order until a step fails. Several tests run more than one tour on
 * the same app, so counters, open dialogs and network state carry over from one script to the
 * next. Other tests cover timing, screenshots and what the tour reports about typed text.
 */
#include "TourAppFixture.h"

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"

#include <chrono>

namespace brazzly::shell::testing {
namespace {

using TourRunnerTest = TourAppFixture;

TEST_F(TourRunnerTest, TapsAButtonByItsVisibleTextOrByItsPath)
{
    ASSERT_TRUE(tour("tap \"Open dialog\"\n").ok());
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(dialogs.answer("OK").ok());
    // The dialog from the first tap would block the next one, so it is answered and a frame runs
    // before the button is tapped again.
    runtime.frame(1.0 / 60);

    ASSERT_TRUE(tour("tap path Canvas/Open\n").ok());
    EXPECT_EQ(opened, 2);
    // A part of a text is enough when no text equals it.
    ASSERT_TRUE(dialogs.answer("OK").ok());
    runtime.frame(1.0 / 60);
    ASSERT_TRUE(tour("tap \"dialog\"\n").ok());
    EXPECT_EQ(opened, 3);
}

TEST_F(TourRunnerTest, TappingWhatIsNotThereFailsAndSaysWhatIsOnScreen)
{
    platform::Status result = tour("tap \"Open dialog\"\nanswer \"OK\"\ntap \"Checkout\"\ntap \"Open dialog\"\n");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errorText().find("tour line 3 (tap \"Checkout\")"), std::string::npos) << result.errorText();
    EXPECT_NE(result.errorText().find("no visible text \"Checkout\""), std::string::npos);
    EXPECT_NE(result.errorText().find("\"Open browser\""), std::string::npos) << "lists what is on screen";
    EXPECT_EQ(opened, 1) << "the steps after the failed one did not run";

    platform::Status badPath = tour("tap path Canvas/Nowhere\n");
    ASSERT_FALSE(badPath.ok());
    EXPECT_NE(badPath.errorText().find("no object at path Canvas/Nowhere"), std::string::npos);
}

TEST_F(TourRunnerTest, DialogTakesTapsWhileOpenAndIsAnsweredByButtonText)
{
    ASSERT_TRUE(tour("tap \"Open dialog\"\nexpect \"Hello\"\nexpect \"World\"\n").ok());

    // The button under the dialog cannot be tapped while it is open, by its
    // text or by its path.
    const std::pair<const char*, const char*> behindCases[] = {
        {"tap \"Open browser\"\n", "behind an open dialog"},
        {"tap path Canvas/Browser\n", "a dialog or sheet is open over Canvas/Browser"},
    };
    // A refused tap must change nothing: the browser stays shut and the dialog keeps waiting.
    for (const auto& [line, error] : behindCases) {
        platform::Status behind = tour(line);
        ASSERT_FALSE(behind.ok()) << line;
        EXPECT_NE(behind.errorText().find(error), std::string::npos) << behind.errorText();
        EXPECT_FALSE(system.isBrowserOpen()) << line;
        EXPECT_TRUE(dialogs.hasPending()) << line;
    }

    // An answer that names no button of the dialog leaves it open, which the next tour relies on
    // to answer it with "OK".
    platform::Status wrong = tour("answer \"Cancel\"\n");
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(dialogs.hasPending());

    ASSERT_TRUE(tour("answer \"OK\"\nexpect no \"Hello\"\n").ok());
    EXPECT_EQ(dialogClosed, 1);

    platform::Status none = tour("answer \"OK\"\n");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.errorText().find("no dialog is open"), std::string::npos);

    // Tapping the dialog's button by its text answers it too.
    ASSERT_TRUE(tour("tap \"Open dialog\"\ntap \"OK\"\nexpect no \"World\"\n").ok());
    EXPECT_EQ(dialogClosed, 2);
}

TEST_F(TourRunnerTest, BackClosesTheBrowserBeforeTheAppSeesIt)
{
    // The open browser hides the app's own texts, so "Share recipe" does not count as on screen
    // until it closes.
    ASSERT_TRUE(tour("tap \"Open browser\"\nexpect \"https://example.test/shop\"\nexpect no \"Share recipe\"\nback\n")
                    .ok());
    EXPECT_FALSE(system.isBrowserOpen());
    EXPECT_EQ(recorder->backPresses, 0);

    // With no browser left to close, both presses reach the app.
    ASSERT_TRUE(tour("back\nback\n").ok());
    EXPECT_EQ(recorder->backPresses, 2);

    // The browser's own close button.
    ASSERT_TRUE(tour("tap \"Open browser\"\ntap \"Close\"\nexpect \"Share recipe\"\n").ok());
    EXPECT_FALSE(system.isBrowserOpen());
}

TEST_F(TourRunnerTest, ShareSheetShowsWhatWouldBeSentUntilDone)
{
    ASSERT_TRUE(tour("tap \"Share recipe\"\nexpect \"Smoked ribs\"\ntap \"Done\"\nexpect no \"Smoked ribs\"\n").ok());
    // Exactly one share is logged, so tapping "Done" does not send a second.
    EXPECT_EQ(system.intentLog().count(platform::IntentKind::Share), 1u);
}

TEST_F(TourRunnerTest, ScrollingBringsRowsIntoView)
{
    // Only rows in view count as on screen, which lets the texts show how far the list has
    // scrolled.
    ASSERT_TRUE(tour("expect \"Row 1\"\nexpect no \"Row 30\"\n").ok());
    ASSERT_TRUE(tour("scroll down 5000 at \"Row 3\"\nexpect \"Row 30\"\nexpect no \"Row 1\"\n").ok());
    // The path names the list itself, so this step does not depend on which rows are in view after
    // the first scroll.
    ASSERT_TRUE(tour("scroll up 5000 at path Canvas/List\nexpect \"Row 1\"\n").ok());
}

TEST_F(TourRunnerTest, TypesIntoTheFocusedField)
{
    // Once C++ has read the literal, the script holds \" for each quote inside the text. The field
    // gets brisket "low & slow" and backspace removes the closing quote.
    ASSERT_TRUE(tour("tap path Canvas/Field\ntype \"brisket \\\"low & slow\\\"\"\nkey backspace\n").ok());
    EXPECT_EQ(input->text(), "brisket \"low & slow");
    ASSERT_TRUE(tour("expect \"brisket\"\n").ok());
}

TEST_F(TourRunnerTest, WaitsUntilATextShows)
{
    // Taken before the tour starts, so the measured time includes the whole wait. The check below
    // asks for 400 ms, a margin under the half second.
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(tour("expect no \"Loaded\"\nwait until \"Loaded\" timeout 5\n").ok());
    EXPECT_TRUE(recorder->shownLate);
    // The wait kept step with the wall clock: half a second passed for real.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
}

TEST_F(TourRunnerTest, WaitingForATextThatNeverShowsTimesOut)
{
    // The back step is there to show that a timeout ends the tour: no press may be recorded.
    platform::Status result = tour("wait until \"Checkout\" timeout 0.3\nback\n");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errorText().find("\"Checkout\" did not show within 0.3 seconds"), std::string::npos)
        << result.errorText();
    EXPECT_NE(result.errorText().find("On screen:"), std::string::npos);
    EXPECT_EQ(recorder->backPresses, 0);
    // The app's clock stops near the timeout; the tolerance leaves room for the first frame that
    // every tour runs.
    EXPECT_NEAR(runtime.clock().time(), 0.3, 0.05);
}

struct WaitCase {
    const char* script;
    double frameTime;
    std::int64_t frames; // besides the first frame every tour runs
};

class TourRunnerWaits : public TourAppFixture, public ::testing::WithParamInterface<WaitCase> {};

// Both the frame count and the app's clock include the tour's first frame. For "wait 0.3 seconds"
// at 0.1 that is 3 + 1 = 4 frames and a clock of 0.4.
TEST_P(TourRunnerWaits, RunFramesOnTheFixedFrameTime)
{
    const WaitCase& c = GetParam();
    ASSERT_TRUE(tour(c.script, c.frameTime).ok());
    EXPECT_EQ(runner->framesRun(), c.frames + 1);
    EXPECT_NEAR(runtime.clock().time(), static_cast<double>(c.frames + 1) * c.frameTime, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Waits, TourRunnerWaits,
                         ::testing::Values(WaitCase{"wait 10 frames\n", 0.1, 10}, WaitCase{"wait 0 frames\n", 0.1, 0},
                                           WaitCase{"wait 0.3 seconds\n", 0.1, 3},
                                           WaitCase{"wait 0.25 seconds\n", 1.0 / 60, 15},
                                           WaitCase{"wait 0.05 seconds\n", 0.1, 1}));

TEST_F(TourRunnerTest, FramesRunAheadButSecondsAreRealSeconds)
{
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    // 600 frames at 1/60 are ten seconds on the app's clock, yet must take under five real ones.
    ASSERT_TRUE(tour("wait 600 frames\n", 1.0 / 60).ok());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5)) << "ten seconds of frames ran at full speed";

    started = Clock::now();
    // A wait in seconds holds the tour back in real time; the check allows 10 ms less than the 0.4
    // seconds asked for.
    ASSERT_TRUE(tour("wait 0.4 seconds\n", 1.0 / 60).ok());
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(390));
}

TEST_F(TourRunnerTest, DeliversLinksFocusAndNetworkChanges)
{
    ASSERT_TRUE(tour("link \"https://example.test/recipe?id=42\"\nwait 1 frame\nfocus lost\noffline\n").ok());
    // Stops the test here if no link arrived, since the next line reads the first element.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].query.at("id"), "42");
    EXPECT_FALSE(runtime.device().isInternetReachable());
    ASSERT_EQ(recorder->focusChanges, std::vector<bool>{false});

    ASSERT_TRUE(tour("focus regained\nonline\n").ok());
    EXPECT_TRUE(runtime.device().isInternetReachable());
    // The list still holds the loss from the first tour. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(recorder->focusChanges, (std::vector<bool>{false, true}));
}

TEST_F(TourRunnerTest, FailedExpectationStopsTheTourAndNamesTheText)
{
    platform::Status result = tour("expect \"Row 1\"\nexpect \"Checkout\"\ntap \"Open dialog\"\n");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errorText().find("tour line 2"), std::string::npos);
    EXPECT_NE(result.errorText().find("\"Checkout\" is not on screen"), std::string::npos);
    EXPECT_EQ(opened, 0);

    platform::Status absent = tour("expect no \"Open dialog\"\n");
    ASSERT_FALSE(absent.ok());
    EXPECT_NE(absent.errorText().find("\"Open dialog\" is on screen"), std::string::npos);
}

TEST_F(TourRunnerTest, ScreenshotsAreScreenSizedPngsWithTheOverlayDrawnIn)
{
    ASSERT_TRUE(tour("shot plain\ntap \"Open dialog\"\nshot dialog\n").ok());
    ASSERT_EQ(runner->screenshots().size(), 2u);
    EXPECT_EQ(runner->screenshots()[0], platform::joinPath(shots, "plain.png"));

    // The ASSERT macros return without a value, so they cannot be used in a lambda that returns an
    // image. EXPECT records the failure instead, and the fallbacks avoid reading a result that
    // failed.
    auto decode = [](const std::string& path) {
        auto bytes = platform::readFileBytes(path);
        EXPECT_TRUE(bytes.ok()) << path;
        auto image = platform::PictureCodec::decode(bytes.ok() ? *bytes : std::vector<std::uint8_t>{});
        EXPECT_TRUE(image.ok()) << path;
        return image.ok() ? *image : platform::Image{};
    };
    platform::Image plain = decode(runner->screenshots()[0]);
    platform::Image dialog = decode(runner->screenshots()[1]);
    ASSERT_EQ(plain.width, width);
    ASSERT_EQ(plain.height, height);
    // Both pictures need the same width because one index is used for both below.
    ASSERT_EQ(dialog.width, width);
    // The Open button's face at the top left: darkened by the dialog's scrim.
    std::size_t at = (static_cast<std::size_t>(height - 1 - 1130) * width + 30) * 4;
    // The index is the red byte of the pixel at x 30 and y 1130 counted from the bottom: rows are
    // stored from the top, with four bytes to a pixel. If the plain picture has 240 there, the one
    // with the dialog must be below 120.
    EXPECT_GT(plain.rgba[at], 200);
    EXPECT_LT(dialog.rgba[at], plain.rgba[at] / 2);
}

TEST_F(TourRunnerTest, TextTypedIntoAPasswordFieldNeverReachesTheOutput)
{
    // Set before the tour types, because the field's content type decides whether the text is
    // masked.
    input->setContentType(platform::ui::ContentType::Password);
    std::string reported;
    TourSettings settings;
    settings.report = [&reported](const std::string& line) { reported += line + "\n"; };
    // The last step fails on purpose, so that the error text lists what is on screen and can be
    // searched for the password too.
    platform::Status result =
        tour("tap path Canvas/Field\ntype \"hickory-smoke-42\"\nexpect \"Checkout\"\n", std::move(settings));
    EXPECT_EQ(input->text(), "hickory-smoke-42") << "the text still reached the field";
    EXPECT_NE(reported.find("tour line 2: type ******"), std::string::npos) << reported;
    EXPECT_EQ(reported.find("hickory"), std::string::npos) << reported;
    // The failure lists what is on screen: the field shows stars only.
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errorText().find("On screen:"), std::string::npos);
    EXPECT_EQ(result.errorText().find("hickory"), std::string::npos) << result.errorText();
}

// The counterpart of the password test: with the content type left alone, the report shows the
// typed text, so the stars there come from the field's type.
TEST_F(TourRunnerTest, TextTypedIntoAnOrdinaryFieldIsShown)
{
    std::string reported;
    TourSettings settings;
    settings.report = [&reported](const std::string& line) { reported += line + "\n"; };
    ASSERT_TRUE(tour("tap path Canvas/Field\ntype \"Sam Smoke\"\n", std::move(settings)).ok());
    EXPECT_NE(reported.find("tour line 2: type \"Sam Smoke\""), std::string::npos) << reported;
}

TEST_F(TourRunnerTest, RunPlaceholderBecomesTheRunsTagInEveryText)
{
    TourSettings settings;
    // A fixed tag lets the text be compared exactly. The typed text holds the placeholder twice,
    // and the expect step holds it once, so both kinds of step must fill it in.
    settings.runTag = "1700000000-42";
    ASSERT_TRUE(tour("tap path Canvas/Field\ntype \"cook-${RUN}@example.org ${RUN}\"\n"
                     "expect \"cook-1700000000-42@example.org\"\n",
                     std::move(settings))
                    .ok());
    EXPECT_EQ(input->text(), "cook-1700000000-42@example.org 1700000000-42");
}

TEST_F(TourRunnerTest, EachRunnerMakesItsOwnTagWhenNoneIsGiven)
{
    ASSERT_TRUE(tour("back\n").ok());
    std::string first = runner->runTag();
    EXPECT_FALSE(first.empty());
    // Only digits and hyphens may occur, which keeps the tag usable inside an e-mail address such
    // as the one in the test above.
    EXPECT_EQ(first.find_first_not_of("0123456789-"), std::string::npos) << first << " is not fit for an address";
    ASSERT_TRUE(tour("tap path Canvas/Field\ntype \"${RUN}\"\n").ok());
    // Compared with the tag of the runner as it is after the second tour, not with `first`, so the
    // two tours need not share a tag.
    EXPECT_EQ(input->text(), runner->runTag());
}

} // namespace
} // namespace brazzly::shell::testing
