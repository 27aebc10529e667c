#pragma once
// The sign-up (12), sign-in (13) and wait-for-verification (14) screens.
//
// FIXME: only the verification screen's opening is built; the sign-in and
// sign-up forms follow.

#include "app/dinevoPanel.h"
#include "platform/runtime/Sequence.h"

#include <string>

namespace platform::ui {
class Text;
}

namespace brazzly {

class login : public dinevoPanel {
public:
    // The verification screen is up.
    bool _verifyactive = false;
    // The line on the verification screen (layout data).
    platform::ui::Text* _verifyTXT = nullptr;

    // Opens the verification screen for `email` (once) and restarts the
    // 4-second verification poll.
    void ShowVerify(std::string email);
    platform::Sequence CheckVerify();
};

} // namespace brazzly
