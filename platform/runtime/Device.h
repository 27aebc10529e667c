#pragma once
// The phone as the app sees it: screen, orientation rules, frame rate, screen
// sleep, keyboard, focus and network. The runtime holds one; the window mode
// fills it from SDL, the headless driver and tests set it directly.

namespace platform {

enum class Orientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
};

enum class ScreenSleep {
    SystemSetting, // the screen dims and sleeps as the system decides
    NeverSleep,    // the screen stays on while the app runs
};

// Which orientations the screen may turn to by itself.
struct AllowedOrientations {
    bool portrait = true;
    bool portraitUpsideDown = true;
    bool landscapeLeft = true;
    bool landscapeRight = true;

    static AllowedOrientations all() { return {true, true, true, true}; }
    static AllowedOrientations portraitOnly() { return {true, false, false, false}; }
    bool operator==(const AllowedOrientations&) const = default;
};

class Device {
public:
    // Screen size in pixels, as currently oriented.
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    void setScreenSize(int width, int height);

    Orientation orientation() const { return m_orientation; }
    // Turning between a portrait and a landscape orientation swaps the
    // screen's width and height, as a phone does.
    void setOrientation(Orientation orientation);
    static bool isLandscape(Orientation orientation);

    AllowedOrientations allowedOrientations() const { return m_allowed; }
    void setAllowedOrientations(AllowedOrientations allowed) { m_allowed = allowed; }
    bool isOrientationAllowed(Orientation orientation) const;
    void setOrientationAllowed(Orientation orientation, bool allowed);

    // Frames per second the loop aims for; phones start at 30.
    int targetFrameRate() const { return m_targetFrameRate; }
    void setTargetFrameRate(int framesPerSecond) { m_targetFrameRate = framesPerSecond; }

    ScreenSleep screenSleep() const { return m_screenSleep; }
    void setScreenSleep(ScreenSleep sleep) { m_screenSleep = sleep; }

    // Whether the app draws over the status bar; on at start, as on a phone.
    bool isFullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }

    bool isKeyboardVisible() const { return m_keyboardVisible; }
    void setKeyboardVisible(bool visible) { m_keyboardVisible = visible; }

    // Kept up to date by the runtime when it delivers a focus change; the
    // shell reports changes with Runtime::queueFocusChange, not this setter.
    bool hasFocus() const { return m_hasFocus; }
    void setHasFocus(bool hasFocus) { m_hasFocus = hasFocus; }

    bool isInternetReachable() const { return m_internetReachable; }
    void setInternetReachable(bool reachable) { m_internetReachable = reachable; }

    // The platform profile. The back key only works on Android, and the app
    // presents its Android build, so this is on unless a test turns it off.
    bool isAndroid() const { return m_isAndroid; }
    void setAndroid(bool isAndroid) { m_isAndroid = isAndroid; }

private:
    int m_screenWidth = 1080;
    int m_screenHeight = 2400;
    Orientation m_orientation = Orientation::Portrait;
    AllowedOrientations m_allowed;
    int m_targetFrameRate = 30;
    ScreenSleep m_screenSleep = ScreenSleep::SystemSetting;
    bool m_fullScreen = true;
    bool m_keyboardVisible = false;
    bool m_hasFocus = true;
    bool m_internetReachable = true;
    bool m_isAndroid = true;
};

} // namespace platform
