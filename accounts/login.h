#pragma once
// The sign-up (12), sign-in (13) and wait-for-verification (14) screens:
// checks what the user typed, hands it to cloudManager's account flows and
// runs the verification screen, which asks the service again every 4
// seconds and whenever the app comes back to the foreground, until the
// address is verified.
//
// The component sits on the sign-up panel; its members are layout data.

#include "app/dinevoPanel.h"
#include "platform/runtime/Sequence.h"

#include <string>
#include <vector>

namespace platform::ui {
class Button;
class Text;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class login : public dinevoPanel {
public:
    // Sign-in e-mail and password.
    platform::ui::TextInput* _si_emailIF = nullptr;
    platform::ui::TextInput* _si_passwordIF = nullptr;
    // Sign-up name, post code, phone number, e-mail and password.
    platform::ui::TextInput* _su_nameIF = nullptr;
    platform::ui::TextInput* _su_postcodeIF = nullptr;
    platform::ui::TextInput* _su_phonenumberIF = nullptr;
    platform::ui::TextInput* _su_emailIF = nullptr;
    platform::ui::TextInput* _su_passwordIF = nullptr;
    // The verification screen is up.
    bool _verifyactive = false;
    // 0 the sign-in button, 1 the button handed to the password reset.
    std::vector<platform::ui::Button*> _signInBTNs;
    // 0 the sign-up button.
    std::vector<platform::ui::Button*> _signUpBTNs;
    // The line on the verification screen.
    platform::ui::Text* _verifyTXT = nullptr;

    // The shortest password the screens let through, in characters.
    static constexpr int shortestPassword = 6;

    void HandleSignIn();
    void HandleSignUp();
    void ForgotPassword();
    void DeleteAccounts();

    // Opens the verification screen for `email` (once) and restarts the
    // 4-second verification poll.
    void ShowVerify(std::string email);
    platform::Sequence CheckVerify();
    void BackVerify();

    // Coming back to the app while the verification screen is up checks at once.
    void onFocusChanged(bool hasFocus) override;

private:
    void log(const std::string& message) const;
};

} // namespace brazzly
