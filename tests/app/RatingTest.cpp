// The rating prompt: what each answer stores, when the rate button goes,
// and the in-app review with its fall-back to the store page.

#include "tests/support/app/AppHarness.h"

#include "app/dinevoManager.h"
#include "platform/dialogs/DialogService.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

using platform::IntentKind;

// Must match what the app builds from the store address and package identifier given in SetUp.
constexpr const char* storePageOfTheApp = "https://play.example/store/apps/details?id=com.example.brazzly";

class Rating : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are filled in before start, so the app runs with them from its first frame.
        app.settings().playStoreAddress = "https://play.example";
        app.settings().packageIdentifier = "com.example.brazzly";
        app.settings().appStoreId = "123456789";
        app.markOnboardingSeen();
        app.start();
        app.step(2);
    }

    int ratingDialogs()
    {
        int count = 0;
        // Counts over the whole dialog history, answered prompts included. A test that prompts
        // repeatedly must therefore compare with an earlier count.
        for (const platform::Dialog& dialog : app.dialogHistory())
            count += dialog.kind == platform::DialogKind::Rating;
        return count;
    }

    // Shows the prompt and presses one of its buttons; the answer arrives
    // in the next frame.
    void answerPrompt(const char* button)
    {
        app.manager().RateApp();
        // Expects exactly one prompt in the history, so this helper suits only the first prompt of
        // a test.
        ASSERT_EQ(ratingDialogs(), 1);
        ASSERT_TRUE(app.app().dialogs().answer(button).ok()) << button;
        app.step();
    }

    bool rateButtonShown() { return app.manager().rateAppBTN->isActiveSelf(); }
    // Adding 0.5 rounds to the nearest frame. A quotient of 107.99 gives 108, where plain
    // truncation would lose a frame.
    void stepSeconds(double seconds) { app.step(static_cast<int>(seconds / AppHarness::frameTime + 0.5)); }

    // What was written to storage, read afresh from the file.
    int storedRated() const
    {
        // Opening the file separately shows what reached storage, not just what the running app
        // remembers. A missing key reads as 0.
        return platform::PreferencesStore::open(app.preferencesPath()).getInt("brazzly_ratedapp", 0);
    }

    AppHarness app;
};

TEST_F(Rating, ThePromptNamesTheAppAndItsStoreIdentifier)
{
    app.manager().RateApp();
    ASSERT_EQ(ratingDialogs(), 1);
    const platform::Dialog& dialog = app.dialogHistory().back();
    EXPECT_EQ(dialog.title, "Rate Our App");
    EXPECT_EQ(dialog.message, "Please take a moment to rate Brazzly");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Rate Now", "Later", "No Thanks"}));
    EXPECT_EQ(dialog.storeIdentifier, "123456789");
}

TEST_F(Rating, AnAppAlreadyRatedIsNotAskedAgain)
{
    // Set after the app has started, so RateApp has to look at the stored value when it is called.
    app.preferences().setInt("brazzly_ratedapp", 1);
    app.manager().RateApp();
    app.step();
    EXPECT_EQ(ratingDialogs(), 0);
}

TEST_F(Rating, LaterStoresNothingAndTheButtonStays)
{
    answerPrompt("Later");
    // Runs past the two-second delay, so a button that was going to disappear would be gone by
    // now.
    stepSeconds(3);
    // Tells a missing key from a stored 0, which the next check alone could not.
    EXPECT_FALSE(app.preferences().hasKey("brazzly_ratedapp"));
    EXPECT_EQ(storedRated(), 0);
    EXPECT_TRUE(rateButtonShown());
    EXPECT_EQ(app.intents().count(IntentKind::RequestReview), 0u);

    // It may ask again.
    app.manager().RateApp();
    EXPECT_EQ(ratingDialogs(), 2);
}

TEST_F(Rating, NoThanksRatesForGoodAndHidesTheButtonTwoSecondsLater)
{
    ASSERT_TRUE(rateButtonShown());
    answerPrompt("No Thanks");
    // The answer is already in the file while the button is still visible. Only the hiding is
    // delayed.
    EXPECT_EQ(storedRated(), 1);
    EXPECT_EQ(app.intents().count(IntentKind::RequestReview), 0u);
    EXPECT_EQ(app.intents().count(IntentKind::OpenAddress), 0u);

    // The two waits bracket the delay: after about 1.8 seconds the button is still there, and
    // after 2.1 it is gone.
    stepSeconds(1.8);
    EXPECT_TRUE(rateButtonShown());
    stepSeconds(0.3);
    EXPECT_FALSE(rateButtonShown());

    app.manager().RateApp();
    app.step();
    EXPECT_EQ(ratingDialogs(), 1);
    app.restart();
    app.step(2);
    // In a new run the button must be hidden from the stored answer, since no prompt was answered
    // there.
    EXPECT_FALSE(rateButtonShown());
}

TEST_F(Rating, RateNowRunsTheInAppReviewAndFallsBackToTheStorePage)
{
    // The launch depends on the request: when the request fails, no launch is attempted and the
    // count is 0. A failure at either step opens the store page.
    struct Case {
        const char* what;
        platform::Status request;
        platform::Status launch;
        std::size_t launches;
        bool opensStorePage;
    };
    const Case cases[] = {
        {"review not available", platform::makeError("no store"), platform::Status::success(), 0, true},
        {"launch fails", platform::Status::success(), platform::makeError("closed"), 1, true},
        {"review shown", platform::Status::success(), platform::Status::success(), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round stored 1, and with that RateApp would show no prompt at all.
        app.preferences().setInt("brazzly_ratedapp", 0);
        app.app().system().intentLog().clear();
        app.app().system().setReviewRequestAnswer(c.request);
        app.app().system().setReviewLaunchAnswer(c.launch);
        int before = ratingDialogs();
        app.manager().RateApp();
        ASSERT_EQ(ratingDialogs(), before + 1);
        ASSERT_TRUE(app.app().dialogs().answer("Rate Now").ok());
        // The request, the launch and the fall-back follow one another over several frames, so a
        // single step is not relied on.
        app.step(4);

        EXPECT_EQ(app.preferences().getInt("brazzly_ratedapp", 0), 1);
        EXPECT_EQ(app.intents().count(IntentKind::RequestReview), 1u);
        EXPECT_EQ(app.intents().count(IntentKind::LaunchReview), c.launches);
        const platform::Intent* opened = app.intents().last(IntentKind::OpenAddress);
        // Checks both directions: the page must open when expected and must not when the review
        // was shown. The address is compared only if it opened.
        ASSERT_EQ(opened != nullptr, c.opensStorePage);
        if (opened) {
            EXPECT_EQ(opened->address, storePageOfTheApp);
        }
    }
    stepSeconds(2.1);
    EXPECT_FALSE(rateButtonShown());
}

TEST_F(Rating, TheMoreMenusButtonAsksAndIsGoneOnceAnswered)
{
    // The field is the object that gets hidden, and the clickable part is looked up among it and
    // its children.
    auto* button = app.manager().rateAppBTN->getComponentInChildren<platform::ui::Button>();
    ASSERT_NE(button, nullptr);
    button->click();
    app.step();
    ASSERT_EQ(ratingDialogs(), 1);
    ASSERT_TRUE(app.app().dialogs().answer("No Thanks").ok());
    stepSeconds(2.2);
    EXPECT_FALSE(rateButtonShown());
}

} // namespace
} // namespace brazzly
