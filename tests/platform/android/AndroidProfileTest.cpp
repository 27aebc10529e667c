/*
 * Checks how a simulated Android phone answers permission requests and records the window calls an
 * app makes. A request is never answered inside the call: the callbacks run when the shared
 * Runtime steps a frame, so the tests request, step and only then look at what was heard. A prompt
 * is settled by a preset PermissionAnswer, by a presenter that is handed an answer function, or by
 * answerPendingRequest. The fixture's two callbacks write to one list, so a wrong or repeated
 * answer shows up as an extra entry.
 */
#include "platform/android/AndroidProfile.h"

#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace platform {
namespace {

class AndroidProfileTest : public ::testing::Test {
protected:
    // Steps the runtime by one frame of a sixtieth of a second, which is when queued permission
    // answers are delivered.
    void nextFrame() { runtime.frame(1.0 / 60); }

    // The prefix tells which of the two callbacks ran. Both capture the fixture, so an answer may
    // arrive any number of frames later as long as the test is still running.
    void requestNotifications()
    {
        android.requestPermission(
            AndroidProfile::postNotifications, [this](const std::string& name) { answers.push_back("granted " + name); },
            [this](const std::string& name) { answers.push_back("denied " + name); });
    }

    // Declared before the profile that is built on it, so it is constructed first and destroyed
    // last.
    Runtime runtime;
    AndroidProfile android{runtime};
    std::vector<std::string> answers;
};

TEST_F(AndroidProfileTest, StartsAsAnAndroid13PhoneThatWasNeverAsked)
{
    EXPECT_EQ(android.sdkLevel(), 33);
    EXPECT_EQ(android.permissionState(AndroidProfile::postNotifications), PermissionState::NotAsked);
    EXPECT_FALSE(android.hasPermission(AndroidProfile::postNotifications));
    EXPECT_FALSE(android.isRequestPending());
    EXPECT_TRUE(android.calls().empty());
}

// One row of the prompt test: the preset answer, the state it must lead to and the exact text the
// matching callback must leave.
struct AnswerCase {
    const char* name;
    PermissionAnswer answer;
    PermissionState state;
    const char* heard;
};

TEST_F(AndroidProfileTest, ThePromptIsAnsweredAsSetInTheNextFrame)
{
    const AnswerCase cases[] = {
        {"grant", PermissionAnswer::Grant, PermissionState::Granted,
         "granted android.permission.POST_NOTIFICATIONS"},
        {"deny", PermissionAnswer::Deny, PermissionState::Denied, "denied android.permission.POST_NOTIFICATIONS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh profile, so the state starts at NotAsked and the prompt count and
        // call log start empty whatever the row before did.
        AndroidProfile phone(runtime);
        std::vector<std::string> heard;
        phone.setPermissionAnswer(c.answer);
        phone.requestPermission(
            AndroidProfile::postNotifications, [&](const std::string& name) { heard.push_back("granted " + name); },
            [&](const std::string& name) { heard.push_back("denied " + name); });

        EXPECT_TRUE(heard.empty()) << "the answer is not given inside the request";
        // The state changes together with the delivery of the answer, not when the request is
        // made.
        EXPECT_EQ(phone.permissionState(AndroidProfile::postNotifications), PermissionState::NotAsked);
        nextFrame();

        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_EQ(phone.permissionState(AndroidProfile::postNotifications), c.state);
        EXPECT_EQ(phone.promptCount(), 1);
        // The log holds the app's request only; the answer adds no entry.
        EXPECT_EQ(phone.calls(), std::vector<std::string>{"requestPermission android.permission.POST_NOTIFICATIONS"});
    }
}

TEST_F(AndroidProfileTest, APresentedPromptIsAnsweredByItsUserOnce)
{
    std::vector<std::function<void(bool)>> shown;
    // The presenter keeps the answer function instead of calling it, so the test can act as the
    // user's tap at a time it chooses, and even tap twice.
    android.setPromptPresenter([&](const std::string& permission, std::function<void(bool)> answer) {
        EXPECT_EQ(permission, AndroidProfile::postNotifications);
        shown.push_back(std::move(answer));
    });
    requestNotifications();
    // Has to stop the test when it fails, because shown[0] is used below.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(android.isRequestPending());

    shown[0](false);
    nextFrame();
    EXPECT_EQ(answers, std::vector<std::string>{"denied android.permission.POST_NOTIFICATIONS"});
    EXPECT_FALSE(android.isRequestPending());
    // A second tap on a prompt already answered changes nothing.
    shown[0](true);
    nextFrame();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(android.permissionState(AndroidProfile::postNotifications), PermissionState::Denied);
}

// With neither a preset answer nor a presenter the prompt stays open, however many frames pass,
// until the test settles it.
TEST_F(AndroidProfileTest, AnOpenPromptWaitsForTheDriver)
{
    requestNotifications();
    // Two frames rule out an answer that is merely one frame late.
    nextFrame();
    nextFrame();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(android.isRequestPending());

    ASSERT_TRUE(android.answerPendingRequest(false));
    // The request stops being pending as soon as it is answered, although the callback still waits
    // for the next frame.
    EXPECT_FALSE(android.isRequestPending());
    nextFrame();
    EXPECT_EQ(answers, std::vector<std::string>{"denied android.permission.POST_NOTIFICATIONS"});
    EXPECT_EQ(android.permissionState(AndroidProfile::postNotifications), PermissionState::Denied);
    EXPECT_FALSE(android.answerPendingRequest(true)) << "nothing left to answer";
}

TEST_F(AndroidProfileTest, AGrantedPermissionIsAnsweredWithoutAPrompt)
{
    // The state is set directly, so the request finds a granted permission and must report it
    // through the usual callback without counting a prompt.
    android.setPermissionState(AndroidProfile::postNotifications, PermissionState::Granted);
    android.setPermissionAnswer(PermissionAnswer::Deny); // would deny if it asked
    requestNotifications();
    nextFrame();

    EXPECT_EQ(answers, std::vector<std::string>{"granted android.permission.POST_NOTIFICATIONS"});
    EXPECT_EQ(android.promptCount(), 0);
}

TEST_F(AndroidProfileTest, BeforeAndroid13NotificationsNeedNoPrompt)
{
    // API level 33 made notifications a runtime permission, so 32 is the highest level at which
    // they need no prompt.
    android.setSdkLevel(32);
    android.setPermissionAnswer(PermissionAnswer::Deny);
    EXPECT_TRUE(android.hasPermission(AndroidProfile::postNotifications));
    requestNotifications();
    nextFrame();

    EXPECT_EQ(answers, std::vector<std::string>{"granted android.permission.POST_NOTIFICATIONS"});
    EXPECT_EQ(android.promptCount(), 0);
    EXPECT_FALSE(android.hasPermission("android.permission.CAMERA")) << "other permissions still need asking";
}

// A denial is not final: the second request prompts again, giving a prompt count of 2, and takes
// the answer set at that time.
TEST_F(AndroidProfileTest, ADeniedPermissionIsAskedAgainOnTheNextRequest)
{
    android.setPermissionAnswer(PermissionAnswer::Deny);
    requestNotifications();
    nextFrame();
    android.setPermissionAnswer(PermissionAnswer::Grant);
    requestNotifications();
    nextFrame();

    EXPECT_EQ(android.promptCount(), 2);
    EXPECT_EQ(answers.back(), "granted android.permission.POST_NOTIFICATIONS");
    EXPECT_TRUE(android.hasPermission(AndroidProfile::postNotifications));
}

TEST_F(AndroidProfileTest, RecordsWindowFlagsBarColoursAndTheTaskDescriptionInOrder)
{
    // Colours are packed as alpha, red, green, blue. With full alpha the value exceeds the signed
    // 32-bit range, so it is written unsigned and then cast; black becomes -16777216.
    const std::int32_t black = static_cast<std::int32_t>(0xFF000000u);
    const std::int32_t ember = static_cast<std::int32_t>(0xFFB5451Bu);
    EXPECT_EQ(android.windowFlags(), windowFlags::fullScreen) << "the runtime starts full screen";

    android.clearWindowFlags(windowFlags::fullScreen);
    android.addWindowFlags(windowFlags::forceNotFullScreen);
    android.addWindowFlags(windowFlags::drawsSystemBarBackgrounds);
    android.setStatusBarColour(black);
    android.setNavigationBarColour(ember);
    Image icon;
    icon.width = 2;
    icon.height = 3;
    icon.rgba.assign(icon.byteSize(), 7);
    android.setTaskDescription({"Brazzly", icon, black});

    // The starting bit 0x400 is gone and the two added bits remain, 0x800 | 0x80000000 =
    // 0x80000800.
    EXPECT_EQ(android.windowFlags(), windowFlags::forceNotFullScreen | windowFlags::drawsSystemBarBackgrounds);
    EXPECT_EQ(android.statusBarColour(), black);
    EXPECT_EQ(android.navigationBarColour(), ember);
    EXPECT_EQ(android.taskDescription(), (TaskDescription{"Brazzly", icon, black}));
    // The flag set at the start is not in the log, since no call of the app caused it. Flags and
    // colours are written as eight hex digits, so the negative colour values still read as their
    // bit patterns.
    EXPECT_EQ(android.calls(), (std::vector<std::string>{
                                   "clearFlags 0x00000400",
                                   "addFlags 0x00000800",
                                   "addFlags 0x80000000",
                                   "setStatusBarColor 0xFF000000",
                                   "setNavigationBarColor 0xFFB5451B",
                                   "setTaskDescription \"Brazzly\" icon 2x3 0xFF000000",
                               }));
}

TEST_F(AndroidProfileTest, ThePackageManagerGivesTheIconOfTheInstalledAppOnly)
{
    EXPECT_FALSE(android.applicationIcon("").has_value()) << "nothing installed";
    Image icon;
    icon.width = 4;
    icon.height = 4;
    icon.rgba.assign(icon.byteSize(), 200);
    android.installApp("com.example.brazzly", icon);

    EXPECT_EQ(android.packageName(), "com.example.brazzly");
    EXPECT_EQ(android.applicationIcon("com.example.brazzly"), icon);
    EXPECT_FALSE(android.applicationIcon("com.example.other").has_value());
}

TEST_F(AndroidProfileTest, NothingIsSetUntilTheAppAsks)
{
    EXPECT_FALSE(android.statusBarColour().has_value());
    EXPECT_FALSE(android.navigationBarColour().has_value());
    EXPECT_FALSE(android.taskDescription().has_value());
}

TEST_F(AndroidProfileTest, AnAnswerQueuedWhenTheProfileGoesIsDropped)
{
    // Held by pointer so that the profile can end between the request and the frame while the
    // runtime lives on.
    auto phone = std::make_unique<AndroidProfile>(runtime);
    bool called = false;
    phone->setPermissionAnswer(PermissionAnswer::Grant);
    // Both callbacks set the same flag, so the test fails whichever of them runs.
    phone->requestPermission(
        AndroidProfile::postNotifications, [&](const std::string&) { called = true; },
        [&](const std::string&) { called = true; });
    phone.reset();
    nextFrame(); // must not touch the freed profile
    EXPECT_FALSE(called);
}

} // namespace
} // namespace platform
