// The device's orientation rules: turning swaps the screen's sides only
// between the portrait and landscape families; allowed orientations are
// four independent flags.

#include "platform/runtime/Device.h"
#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The expected sizes are those after both turns, not after the first.
struct TurnCase {
    Orientation from;
    Orientation to;
    int expectedWidth;
    int expectedHeight;
};

class DeviceTurnTest : public ::testing::TestWithParam<TurnCase> {};

// Each case makes two turns, starting from portrait. LandscapeLeft to PortraitUpsideDown, for
// example, goes from 1080 x 2400 to 2400 x 1080 and back to 1080 x 2400.
TEST_P(DeviceTurnTest, SetOrientationSwapsSidesBetweenFamilies)
{
    const TurnCase& c = GetParam();
    Device device;
    device.setOrientation(c.from); // from the 1080 x 2400 portrait default
    device.setOrientation(c.to);
    EXPECT_EQ(device.orientation(), c.to);
    EXPECT_EQ(device.screenWidth(), c.expectedWidth);
    EXPECT_EQ(device.screenHeight(), c.expectedHeight);
}

// The rows cover staying put, turning within each family and crossing between them both ways.
// LandscapeLeft to LandscapeRight must swap only on the first turn: swapping on every call would
// end at 1080 x 2400 instead of 2400 x 1080.
INSTANTIATE_TEST_SUITE_P(
    Turns, DeviceTurnTest,
    ::testing::Values(TurnCase{Orientation::Portrait, Orientation::Portrait, 1080, 2400},
                      TurnCase{Orientation::Portrait, Orientation::PortraitUpsideDown, 1080, 2400},
                      TurnCase{Orientation::Portrait, Orientation::LandscapeLeft, 2400, 1080},
                      TurnCase{Orientation::LandscapeLeft, Orientation::LandscapeRight, 2400, 1080},
                      TurnCase{Orientation::LandscapeRight, Orientation::Portrait, 1080, 2400},
                      TurnCase{Orientation::LandscapeLeft, Orientation::PortraitUpsideDown, 1080, 2400}));

TEST(DeviceTest, AllowedOrientationsAreFourIndependentFlags)
{
    Device device;
    device.setAllowedOrientations(AllowedOrientations::portraitOnly());
    EXPECT_TRUE(device.isOrientationAllowed(Orientation::Portrait));
    EXPECT_FALSE(device.isOrientationAllowed(Orientation::PortraitUpsideDown));
    EXPECT_FALSE(device.isOrientationAllowed(Orientation::LandscapeLeft));
    EXPECT_FALSE(device.isOrientationAllowed(Orientation::LandscapeRight));

    // Adding one landscape side must leave the other side off and portrait on, so a single flag
    // for both landscape sides would fail here.
    device.setOrientationAllowed(Orientation::LandscapeRight, true);
    EXPECT_TRUE(device.isOrientationAllowed(Orientation::LandscapeRight));
    EXPECT_FALSE(device.isOrientationAllowed(Orientation::LandscapeLeft));
    // The two true values are Portrait, kept from the preset, and LandscapeRight, just switched
    // on.
    EXPECT_EQ(device.allowedOrientations(), (AllowedOrientations{true, false, false, true}));

    device.setAllowedOrientations(AllowedOrientations::all());
    for (auto o : {Orientation::Portrait, Orientation::PortraitUpsideDown, Orientation::LandscapeLeft,
                   Orientation::LandscapeRight})
        EXPECT_TRUE(device.isOrientationAllowed(o));
}

// The device is reached through a new Runtime, so these are the values an app sees before anything
// has changed them. The sides are only compared, so this test holds for any portrait size.
TEST(DeviceTest, StartsAsTheAndroidPhoneTheAppPresents)
{
    Runtime runtime;
    const Device& device = runtime.device();
    EXPECT_TRUE(device.isAndroid());
    EXPECT_TRUE(device.hasFocus());
    EXPECT_TRUE(device.isInternetReachable());
    EXPECT_FALSE(device.isKeyboardVisible());
    EXPECT_EQ(device.screenSleep(), ScreenSleep::SystemSetting);
    EXPECT_LT(device.screenWidth(), device.screenHeight());
}

} // namespace
} // namespace platform
