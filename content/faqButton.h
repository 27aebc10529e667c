#pragma once
// One entry of the FAQ page: its question opens and closes the answer, and
// its arrow turns to show which. Every entry starts closed.

#include "platform/ui/SceneComponent.h"

#include <vector>

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class faqButton : public platform::ui::SceneComponent {
public:
    // The parts of the answer that open and close together (layout data).
    std::vector<platform::ui::SceneObject*> _content;
    // The entry's arrow (layout data).
    platform::ui::SceneObject* _arrow = nullptr;

    // Angles of the arrow about the screen axis, open and closed.
    static constexpr float openArrow = 90;
    static constexpr float closedArrow = -90;

    void awake() override;
    // Bound to the question.
    void PressedFAQ();
    // Bound instead of PressedFAQ to the entry about notifications: while
    // push messaging is off it asks for the permission and stays closed.
    void PressedNotifications();

private:
    void showAnswer(bool shown);
};

} // namespace brazzly
