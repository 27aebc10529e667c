#pragma once
// Push notifications: when to ask for the notification permission, the
// app's own question before the system's, and the start of push messaging
// (through cloudManager, which talks to the push service). One object,
// created with the main screen.

#include "platform/ui/SceneComponent.h"

#include <functional>
#include <string>

namespace brazzly {

class PushNotificator : public platform::ui::SceneComponent {
public:
    static PushNotificator* instance;

    ~PushNotificator() override;
    void awake() override;
    void onDestroy() override;

    // Asks for notifications: run by the recipe details panel every seventh
    // recipe picture while push messaging is off, and by the FAQ page.
    void notificationSetup();
    // Asks only while push messaging is off.
    void AskNotifications();
    // The permission decision: activates at once where the phone needs no
    // permission or has it already, asks otherwise (unless refused before).
    void AskNotificationRequestAndroid();
    // The app's own question; onOk gets true for "OK", false for "Not Now".
    void AskMessage(std::function<void(bool)> onOk);
    // Asks the system for the permission when result is true.
    void RequestNotificationPermissionAndroid(bool result);
    void PermissionCallbacks_PermissionGranted(std::string permissionName);
    void PermissionCallbacks_PermissionDenied(std::string permissionName);
    // Stores the counter 0 and starts push messaging when result is true.
    void ActivatePush(bool result);
    // The phone's Android API level (android.os.Build$VERSION.SDK_INT).
    int GetAndroidApiLevel();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

    static constexpr const char* permissionDeniedKey = "BZY_NotificationPermissionDenied";
    static constexpr const char* questionTitle = "NEED MORE BBQ IN YOUR LIFE?";
    static constexpr const char* questionMessage =
        "Stay in the loop to receive alerts when new recipes are added, new cooking tools are created & special "
        "offers are available. Allow push notifications to enhance your overall experience with us. If you change "
        "your mind, you can disable notifications at any time.";

private:
    int loadedRecipes() const;
};

} // namespace brazzly
