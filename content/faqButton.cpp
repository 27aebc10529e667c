/*
 * Both presses end in showAnswer(), which sets the parts and the arrow together so that they
 * agree.
 */
#include "content/faqButton.h"

#include "accounts/cloudManager.h"
#include "messaging/PushNotificator.h"
#include "platform/ui/SceneObject.h"

namespace brazzly {

void faqButton::awake()
{
    for (platform::ui::SceneObject* part : _content)
        if (part)
            part->setActive(false);
}

void faqButton::showAnswer(bool shown)
{
    for (platform::ui::SceneObject* part : _content)
        if (part)
            part->setActive(shown);
    if (_arrow)
        _arrow->setRotation(shown ? openArrow : closedArrow);
}

void faqButton::PressedFAQ()
{
    if (_content.empty())
        return;
    // The first part stands for all of them; if it is null the entry counts as closed.
    bool open = _content.front() && _content.front()->isActiveSelf();
    showAnswer(!open);
}

void faqButton::PressedNotifications()
{
    // A result of 0 is what lets the answer open; without a cloudManager the press goes to
    // notificationSetup().
    bool pushActive = cloudManager::instance && cloudManager::instance->GetLoadedRecipes() == 0;
    if (!pushActive) {
        if (PushNotificator::instance)
            PushNotificator::instance->notificationSetup();
        return;
    }
    PressedFAQ();
}

} // namespace brazzly
