/*
 * Puts dialogs up, reads the front one as a player of the user's part, answers it by button text
 * or index, then steps the runtime one frame. An accepted answer takes the dialog off the queue at
 * once, but its callback waits for the next frame, so the tests call nextFrame() before they check
 * what a callback recorded. Callbacks write to locals of the test by reference, so those locals
 * must still exist when the frame runs.
 */
#include "platform/dialogs/DialogService.h"

#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace platform {
namespace {

class DialogServiceTest : public ::testing::Test {
protected:
    void nextFrame() { runtime.frame(1.0 / 60); }

    // Must stay above dialogs: members are built in declaration order and the service is
    // constructed from the runtime. On teardown the order reverses, so the service goes first.
    Runtime runtime;
    DialogService dialogs{runtime};
};

TEST_F(DialogServiceTest, AnAlertWaitsForItsButtonAndItsCallbackRunsInTheNextFrame)
{
    int closed = 0;
    dialogs.showAlert("Recipe Added", "Added to Favorites list", "OK", [&] { ++closed; });

    ASSERT_NE(dialogs.front(), nullptr);
    EXPECT_EQ(dialogs.front()->kind, DialogKind::Alert);
    EXPECT_EQ(dialogs.front()->title, "Recipe Added");
    EXPECT_EQ(dialogs.front()->message, "Added to Favorites list");
    EXPECT_EQ(dialogs.front()->buttons, std::vector<std::string>{"OK"});
    nextFrame();
    EXPECT_EQ(closed, 0) << "frames pass while the alert is up";

    ASSERT_TRUE(dialogs.answer("OK").ok());
    EXPECT_FALSE(dialogs.hasPending());
    EXPECT_EQ(closed, 0) << "the callback is not run inside answer()";
    nextFrame();
    EXPECT_EQ(closed, 1);
    nextFrame();
    EXPECT_EQ(closed, 1) << "once only";
}

// With byIndex set, pressed holds a decimal index for std::stoi; otherwise it is the button text
// itself.
struct ConfirmationCase {
    const char* pressed;
    bool byIndex;
    bool expectedYes;
};

TEST_F(DialogServiceTest, AConfirmationReportsYesOrNo)
{
    const ConfirmationCase cases[] = {
        {"Yes", false, true}, {"No", false, false}, {"0", true, true}, {"1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        // Starts empty so that a callback that never ran can be told apart from one that reported
        // No.
        std::optional<bool> answer;
        dialogs.showConfirmation("Shopping List", "Double the recipe?", "Yes", "No",
                                 [&](bool yes) { answer = yes; });
        // The argument type selects the overload: "0" becomes the int 0 and presses the first
        // button, Yes, while "No" is passed on as text.
        auto status = c.byIndex ? dialogs.answer(std::stoi(c.pressed)) : dialogs.answer(c.pressed);
        ASSERT_TRUE(status.ok()) << status.errorText();
        nextFrame();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.expectedYes);
    }
}

TEST_F(DialogServiceTest, TheRatingDialogReportsWhichOfItsThreeButtons)
{
    const std::array<std::string, 3> buttons = {"Rate Now", "Later", "No Thanks"};
    for (int expected = 0; expected < 3; ++expected) {
        SCOPED_TRACE(buttons[expected]);
        // -1 lies outside the button indexes 0 to 2, so a callback that did not run cannot pass
        // for a press.
        int answer = -1;
        dialogs.showRating("Rate Our App", "Please take a moment to rate Brazzly", buttons, "store-id-123",
                           [&](int button) { answer = button; });
        ASSERT_NE(dialogs.front(), nullptr);
        EXPECT_EQ(dialogs.front()->kind, DialogKind::Rating);
        EXPECT_EQ(dialogs.front()->buttons, std::vector<std::string>(buttons.begin(), buttons.end()));
        EXPECT_EQ(dialogs.front()->storeIdentifier, "store-id-123");

        ASSERT_TRUE(dialogs.answer(buttons[expected]).ok());
        nextFrame();
        EXPECT_EQ(answer, expected);
    }
}

TEST_F(DialogServiceTest, DialogsQueueAndEachAnswerReachesItsOwnCallback)
{
    std::vector<std::string> heard;
    dialogs.showAlert("SIGN IN ERROR", "User not found.", "Ok", [&] { heard.push_back("first alert"); });
    dialogs.showConfirmation("NEED MORE BBQ IN YOUR LIFE?", "Allow push notifications?", "OK", "Not Now",
                             [&](bool yes) { heard.push_back(yes ? "allowed" : "not now"); });
    dialogs.showAlert("SIGN IN ERROR", "The password is invalid.", "Ok", [&] { heard.push_back("second alert"); });

    ASSERT_EQ(dialogs.pending().size(), 3u);
    EXPECT_EQ(dialogs.front()->message, "User not found.") << "the oldest is in front";

    // The third dialog has an "Ok" button too, but the answer goes to the front dialog, so the
    // confirmation moves up next.
    ASSERT_TRUE(dialogs.answer("Ok").ok());
    EXPECT_EQ(dialogs.front()->title, "NEED MORE BBQ IN YOUR LIFE?");
    ASSERT_TRUE(dialogs.answer("Not Now").ok());
    ASSERT_TRUE(dialogs.answer(0).ok());
    // Three answers are waiting by now; this single frame delivers them all, in the order they
    // were given.
    nextFrame();

    EXPECT_EQ(heard, (std::vector<std::string>{"first alert", "not now", "second alert"}));
    ASSERT_EQ(dialogs.history().size(), 3u);
    // The history keeps the button index even for an answer given as text: "Not Now" is the second
    // button, hence 1.
    EXPECT_EQ(dialogs.history()[1].answer, 1);
    EXPECT_EQ(dialogs.history()[2].answer, 0);
    EXPECT_LT(dialogs.history()[0].id, dialogs.history()[1].id);
}

TEST_F(DialogServiceTest, AWrongAnswerIsRefusedAndTheDialogStays)
{
    EXPECT_FALSE(dialogs.answer("OK").ok()) << "nothing is pending";
    EXPECT_FALSE(dialogs.answer(0).ok());

    bool called = false;
    dialogs.showConfirmation("Shopping List", "Double?", "Yes", "No", [&](bool) { called = true; });
    auto wrongText = dialogs.answer("yes");
    ASSERT_FALSE(wrongText.ok()) << "button texts match exactly";
    EXPECT_NE(wrongText.errorText().find("\"Yes\", \"No\""), std::string::npos) << wrongText.errorText();
    // Two buttons make 0 and 1 the valid indexes, so 2 and -1 test just past each end.
    EXPECT_FALSE(dialogs.answer(2).ok());
    EXPECT_FALSE(dialogs.answer(-1).ok());
    nextFrame();

    EXPECT_FALSE(called);
    ASSERT_EQ(dialogs.pending().size(), 1u);
    // A dialog is already in the history while it waits; its answer stays empty because refused
    // attempts are not recorded.
    EXPECT_FALSE(dialogs.history()[0].answer.has_value());
}

TEST_F(DialogServiceTest, ACallbackMayOpenTheNextDialog)
{
    bool secondAnswered = false;
    dialogs.showConfirmation("Hello from Brazzly", "New recipe!", "Go to Recipe", "Close", [&](bool) {
        // This runs inside the frame that delivers the first answer, so the service must accept a
        // new dialog while callbacks are being run. The new dialog then needs its own answer and a
        // further frame.
        dialogs.showAlert("Hello from Brazzly", "Enjoy", "Ok", [&] { secondAnswered = true; });
    });
    ASSERT_TRUE(dialogs.answer("Go to Recipe").ok());
    EXPECT_FALSE(dialogs.hasPending());
    nextFrame();

    ASSERT_TRUE(dialogs.hasPending());
    EXPECT_EQ(dialogs.front()->message, "Enjoy");
    ASSERT_TRUE(dialogs.answer("Ok").ok());
    nextFrame();
    EXPECT_TRUE(secondAnswered);
}

TEST_F(DialogServiceTest, AnAnswerStillArrivesWhenTheServiceIsGoneBeforeTheFrame)
{
    // Held by pointer so that it can be destroyed between the answer and the frame. The fixture's
    // runtime lives on, and delivery must not depend on the service still being there.
    auto shortLived = std::make_unique<DialogService>(runtime);
    bool closed = false;
    shortLived->showAlert("Password Reset", "Password reset email sent successfully.", "Ok", [&] { closed = true; });
    ASSERT_TRUE(shortLived->answer(0).ok());
    shortLived.reset();
    nextFrame();
    EXPECT_TRUE(closed);
}

TEST_F(DialogServiceTest, ADialogWithoutCallbackCanBeAnswered)
{
    // Covers both ways to have no callback: leaving the argument out and passing nullptr. The
    // frame afterwards matters, as that is when an empty callback would be called.
    dialogs.showAlert("Hey! Welcome.", "An email has been sent", "Ok");
    dialogs.showConfirmation("Q", "M", "Yes", "No", nullptr);
    EXPECT_TRUE(dialogs.answer("Ok").ok());
    EXPECT_TRUE(dialogs.answer("No").ok());
    nextFrame();
    EXPECT_FALSE(dialogs.hasPending());
}

} // namespace
} // namespace platform
