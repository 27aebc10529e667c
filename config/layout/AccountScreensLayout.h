#pragma once
// The account screens: sign-up (panel 12: name, post code, phone number,
// e-mail, password, the sign-up button and a link to sign in), sign-in
// (panel 13: e-mail, password, sign-in, forgot password and a link to sign
// up) and the wait-for-verification screen (panel 14: its one line). One
// `login` component serves all three; it sits on the sign-up panel.
//
// The delete-account button lives in the "More" menu, where the other
// account and app settings are.

#include <string>

namespace platform::ui {
class Button;
class SceneObject;
} // namespace platform::ui

namespace brazzly {

class dinevoPanel;
class login;

class AccountScreensLayout {
public:
    struct Screens {
        dinevoPanel* signUp = nullptr;
        dinevoPanel* signIn = nullptr;
        dinevoPanel* verify = nullptr;
        login* accounts = nullptr;
    };

    // Builds the three panels inside the content area, hidden.
    static Screens build(platform::ui::SceneObject& content);

    // Adds the delete-account entry to a menu that stacks its rows.
    static platform::ui::Button& deleteAccountButton(platform::ui::SceneObject& menu);

    // Texts the screens show, for tours and tests.
    static constexpr const char* signUpButtonText = "Sign Up";
    static constexpr const char* signInButtonText = "Sign In";
    static constexpr const char* forgotPasswordText = "Forgot Password?";
    static constexpr const char* deleteAccountText = "Delete My Account";
};

} // namespace brazzly
