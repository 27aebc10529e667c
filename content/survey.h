#pragma once
// The feedback survey: an overlay in which the signed-in user gives five
// star ratings and a comment. It waits off screen and is moved, never
// destroyed; opening it starts from an empty form and then loads the
// user's saved answers, saving replaces them on the server.

#include "platform/ui/SceneComponent.h"
#include "platform/ui/Vec2.h"

#include <vector>

namespace platform::ui {
class Button;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class rateCell;

class survey : public platform::ui::SceneComponent {
public:
    static survey* instance;
    // Where the overlay rests while hidden: its place in the layout.
    platform::ui::Vec2 _offPOS;
    // The star rows: recipes, shopping list, ease of use, layout, price
    // (layout data).
    std::vector<rateCell*> _ratings;
    // The comment (layout data).
    platform::ui::TextInput* _commentIF = nullptr;
    // Not interactable while a save runs (layout data).
    std::vector<platform::ui::Button*> _btns;

    ~survey() override;
    void awake() override;
    void onDestroy() override;

    // Shows (true) or hides (false) the overlay.
    void ShowHide(bool v);
    // Bound to the save button.
    void SaveSurvey();

    // The rating of star row `position`, 0 when the layout has no such row.
    int ratingAt(int position) const;
    // How often the overlay was opened: a loaded answer is applied only to
    // the opening that asked for it.
    int openings() const { return m_openings; }

private:
    int m_openings = 0;
};

} // namespace brazzly
