#pragma once
// Push notifications: the permission question and the start of push
// messaging. One object, created with the main screen.
//
// FIXME: only the entry the recipe details panel's counter calls is here so
// far; the permission flow and the messaging service follow.

#include "platform/ui/SceneComponent.h"

namespace brazzly {

class PushNotificator : public platform::ui::SceneComponent {
public:
    static PushNotificator* instance;

    ~PushNotificator() override;
    void awake() override;
    void onDestroy() override;

    // Asks for notifications: run by the recipe details panel every seventh
    // recipe picture while push messaging is off.
    void notificationSetup();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }
};

} // namespace brazzly
