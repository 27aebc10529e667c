/*
 * Decides whether push messaging can start at once or the user has to be asked first. A request
 * passes the API level, the permission already held and an earlier refusal, in that order, before
 * the app's own question is shown; only an OK there leads to the system's request. Its answer
 * arrives in one of the two PermissionCallbacks methods, and a grant ends in ActivatePush. The
 * loaded-recipes counter doubles as a switch: above 0 push still has to be started.
 */
#include "messaging/PushNotificator.h"

#include "accounts/cloudManager.h"
#include "app/AppContext.h"
#include "platform/android/AndroidProfile.h"
#include "platform/dialogs/DialogService.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/WeakRef.h"

namespace brazzly {

PushNotificator* PushNotificator::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("PushNotificator", 30, 30);

// The last level without a runtime permission for notifications.
constexpr int lastLevelWithoutPermission = 32;

} // namespace

PushNotificator::~PushNotificator()
{
    if (instance == this)
        instance = nullptr;
}

void PushNotificator::awake()
{
    instance = this;
}

void PushNotificator::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

int PushNotificator::loadedRecipes() const
{
    // Without cloudManager the stored counter is read, and 1 stands in when nothing is stored, so
    // a fresh install counts as not yet activated.
    if (cloudManager::instance)
        return cloudManager::instance->GetLoadedRecipes();
    return AppContext::current().preferences().getInt("dv_loadedrecipe", 1);
}

void PushNotificator::notificationSetup()
{
    AskNotificationRequestAndroid();
}

void PushNotificator::AskNotifications()
{
    if (loadedRecipes() > 0)
        AskNotificationRequestAndroid();
}

void PushNotificator::AskNotificationRequestAndroid()
{
    // Level 32 activates directly, and so does level 0, which stands for a missing Android bridge;
    // from 33 on the permission decides.
    if (GetAndroidApiLevel() <= lastLevelWithoutPermission) {
        ActivatePush(true);
        return;
    }
    platform::AndroidProfile* phone = AppContext::current().androidIfAny();
    if (phone && phone->hasPermission(platform::AndroidProfile::postNotifications)) {
        // Takes the same path as a fresh grant, so a counter already at 0 does not start push
        // messaging again.
        PermissionCallbacks_PermissionGranted(platform::AndroidProfile::postNotifications);
        return;
    }
    // Only a refusal reported by the system sets this key. "Not Now" in the app's own question
    // stores nothing, so that question can come up again on a later call.
    if (AppContext::current().preferences().getInt(permissionDeniedKey, 0) != 0)
        return;
    platform::WeakRef<PushNotificator> self(*this);
    AskMessage([self](bool result) {
        if (PushNotificator* live = self.get())
            live->RequestNotificationPermissionAndroid(result);
    });
}

void PushNotificator::AskMessage(std::function<void(bool)> onOk)
{
    AppContext::current().dialogs().showConfirmation(questionTitle, questionMessage, "OK", "Not Now", std::move(onOk));
}

void PushNotificator::RequestNotificationPermissionAndroid(bool result)
{
    if (!result)
        return;
    platform::AndroidProfile* phone = AppContext::current().androidIfAny();
    if (!phone) {
        logPrefix.write("no Android bridge; the permission cannot be asked for");
        return;
    }
    // The system's answer may come after this object is gone; both callbacks then do nothing, and
    // a refusal is not recorded.
    platform::WeakRef<PushNotificator> self(*this);
    phone->requestPermission(
        platform::AndroidProfile::postNotifications,
        [self](const std::string& permission) {
            if (PushNotificator* live = self.get())
                live->PermissionCallbacks_PermissionGranted(permission);
        },
        [self](const std::string& permission) {
            if (PushNotificator* live = self.get())
                live->PermissionCallbacks_PermissionDenied(permission);
        });
}

void PushNotificator::PermissionCallbacks_PermissionGranted(std::string permissionName)
{
    logPrefix.write(permissionName + " granted");
    if (loadedRecipes() > 0)
        ActivatePush(true);
}

void PushNotificator::PermissionCallbacks_PermissionDenied(std::string permissionName)
{
    logPrefix.write(permissionName + " denied");
    platform::PreferencesStore& preferences = AppContext::current().preferences();
    preferences.setInt(permissionDeniedKey, 1);
    if (auto saved = preferences.save(); !saved)
        logPrefix.write("saving the preferences failed: " + saved.errorText());
}

void PushNotificator::ActivatePush(bool result)
{
    if (!result)
        return;
    cloudManager* cloud = cloudManager::instance;
    if (!cloud) {
        logPrefix.write("no cloudManager; push messaging cannot start");
        return;
    }
    // Reached only once cloudManager exists, so a failed start leaves the counter alone and a
    // later request can try again.
    cloud->SetLoadedRecioes(0);
    cloud->ActivatePush();
}

int PushNotificator::GetAndroidApiLevel()
{
    // Without the Android bridge there is no runtime permission to ask for,
    // as on the levels before it existed.
    platform::AndroidProfile* phone = AppContext::current().androidIfAny();
    return phone ? phone->sdkLevel() : 0;
}

} // namespace brazzly
