/*
 * Builds the sign-up, sign-in and verify panels and ties them to one login component. Each panel
 * comes from form(), with a title bar and a scrolling body, into which line(), field() and
 * buttonRow() put their rows. The login component sits on the sign-up panel but also holds
 * pointers to the sign-in fields and buttons and to the verify text, so build() makes all three
 * panels first, attaches login next and sets its buttons' click handlers last.
 */
#include "config/layout/AccountScreensLayout.h"

#include "accounts/cloudManager.h"
#include "accounts/login.h"
#include "app/bzyPanel.h"
#include "app/dinevoPanel.h"
#include "config/layout/LayoutKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/VerticalStack.h"

#include <functional>
#include <string>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::ContentType;
using platform::ui::SceneObject;
using platform::ui::TextInput;

// Goes both into the panel object's name and into _whichpanel, so the two agree.
constexpr int verifyPanel = 14;
constexpr float titleHeight = 180;
// The form keeps clear of the screen's edges.
constexpr float sideMargin = 40;

// Longest texts the fields take; the service judges the rest.
constexpr int longestName = 100;
constexpr int longestPostcode = 20;
constexpr int longestPhoneNumber = 30;
constexpr int longestEmail = 254;
constexpr int longestPassword = 128;

struct Form {
    SceneObject* panel = nullptr;
    SceneObject* body = nullptr;
};

// A panel at its hidden offsets with a title bar and a scrolling form.
Form form(SceneObject& content, int id, const std::string& name, const std::string& title)
{
    SceneObject& object = LayoutKit::hiddenPanel(content, "Panel" + std::to_string(id) + " " + name);
    LayoutKit::background(object, LayoutKit::paper);
    SceneObject& bar = LayoutKit::topBar(object, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    LayoutKit::label(bar, "Title", title, 56, Alignment::MiddleCenter, LayoutKit::Color::white());
    SceneObject& body = LayoutKit::verticalScroll(object, "Body", titleHeight);
    // verticalScroll has to put a VerticalStack on the body, as the pointer is used without a
    // test.
    body.getComponent<platform::ui::VerticalStack>()->setPadding(
        {sideMargin, sideMargin, LayoutKit::margin * 2, LayoutKit::margin});
    return {&object, &body};
}

// Returns the text so the caller can pass it on, as with the verify line, which starts empty and
// is handed to login.
platform::ui::Text& line(SceneObject& body, const std::string& name, const std::string& text, float height = 100)
{
    SceneObject& row = LayoutKit::stackedRow(body, name, height);
    auto& label = LayoutKit::label(row, "Text", text, 40, Alignment::MiddleLeft);
    label.setWrapping(true);
    return label;
}

// A one-line text field showing `hint` while it is empty.
TextInput& field(SceneObject& body, const std::string& name, const std::string& hint, ContentType type, int longest)
{
    SceneObject& row = LayoutKit::stackedRow(body, name, 130);
    LayoutKit::background(row, LayoutKit::field);
    auto& input = row.addComponent<TextInput>();
    // Spans the whole row with 24 left free on both sides; value and hint share this area, so they
    // start at the same place.
    SceneObject& textArea = LayoutKit::box(row, "Text", {0, 0}, {1, 1}, {24, 0}, {-24, 0});
    auto& view = LayoutKit::label(textArea, "Value", "", 42, Alignment::MiddleLeft);
    auto& placeholder = LayoutKit::label(textArea, "Placeholder", hint, 42, Alignment::MiddleLeft, LayoutKit::quietInk);
    input.setTextView(&view);
    input.setPlaceholder(&placeholder);
    input.setContentType(type);
    input.setCharacterLimit(longest);
    return input;
}

platform::ui::Button& buttonRow(SceneObject& body, const std::string& name, const std::string& text,
                                std::function<void()> onClick, LayoutKit::Color face = LayoutKit::ember)
{
    SceneObject& row = LayoutKit::stackedRow(body, name, 140);
    // The label colour follows the face: white on ember, ember on any other, so a paper button
    // does not get white text.
    LayoutKit::Color textColour = face == LayoutKit::ember ? LayoutKit::Color::white() : LayoutKit::ember;
    return LayoutKit::button(row, "Button", text, std::move(onClick), face, textColour);
}

// Serves the sign-in and verify panels, whose fields and text are handed to the login component on
// the sign-up panel.
dinevoPanel& plainPanel(Form& screen, int id)
{
    return LayoutKit::attach<dinevoPanel>(*screen.panel, [&](dinevoPanel& made) {
        made._whichpanel = id;
        made._setNavBTN = -1;
        made._scroll = screen.body;
    });
}

} // namespace

AccountScreensLayout::Screens AccountScreensLayout::build(SceneObject& content)
{
    Form signUpScreen = form(content, signUp, "SignUp", "CREATE ACCOUNT");
    SceneObject& up = *signUpScreen.body;
    line(up, "Intro", "Create your free account to keep your recipes, lists and notes.", 140);
    TextInput& name = field(up, "Name", "Name", ContentType::Standard, longestName);
    TextInput& postcode = field(up, "PostCode", "Post code", ContentType::Standard, longestPostcode);
    TextInput& phone = field(up, "PhoneNumber", "Phone number", ContentType::Standard, longestPhoneNumber);
    TextInput& upEmail = field(up, "Email", "Email", ContentType::Email, longestEmail);
    TextInput& upPassword = field(up, "Password", "Password", ContentType::Password, longestPassword);
    // The empty handler is replaced at the end of build(), once login exists. The button below
    // runs an operation by name and needs no login pointer, so it is wired at once.
    platform::ui::Button& signUpButton = buttonRow(up, "SignUp", signUpButtonText, {});
    buttonRow(up, "HaveAccount", "I already have an account", LayoutKit::runsOperation("addSignIn"),
              LayoutKit::paper);

    Form signInScreen = form(content, signIn, "SignIn", "SIGN IN");
    SceneObject& in = *signInScreen.body;
    line(in, "Intro", "Sign in with the e-mail address you signed up with.", 140);
    TextInput& inEmail = field(in, "Email", "Email", ContentType::Email, longestEmail);
    TextInput& inPassword = field(in, "Password", "Password", ContentType::Password, longestPassword);
    platform::ui::Button& signInButton = buttonRow(in, "SignIn", signInButtonText, {});
    platform::ui::Button& forgotButton = buttonRow(in, "ForgotPassword", forgotPasswordText, {}, LayoutKit::paper);
    buttonRow(in, "NoAccount", "Create an account", LayoutKit::runsOperation("addSignUp"), LayoutKit::paper);

    Form verifyScreen = form(content, verifyPanel, "Verify", "VERIFY E-MAIL");
    platform::ui::Text& waiting = line(*verifyScreen.body, "Waiting", "", 240);

    Screens screens;
    screens.signIn = &plainPanel(signInScreen, signIn);
    screens.verify = &plainPanel(verifyScreen, verifyPanel);
    // The callback captures build()'s locals by reference, so it must run before build() returns.
    // The addresses it stores are those of the components themselves, not of the local references,
    // so they do not end with this function.
    login& accounts = LayoutKit::attach<login>(*signUpScreen.panel, [&](login& made) {
        made._whichpanel = signUp;
        made._setNavBTN = -1;
        made._scroll = signUpScreen.body;
        made._su_nameIF = &name;
        made._su_postcodeIF = &postcode;
        made._su_phonenumberIF = &phone;
        made._su_emailIF = &upEmail;
        made._su_passwordIF = &upPassword;
        made._si_emailIF = &inEmail;
        made._si_passwordIF = &inPassword;
        made._signUpBTNs = {&signUpButton};
        made._signInBTNs = {&signInButton, &forgotButton};
        made._verifyTXT = &waiting;
    });
    // The captured reference names the component on the panel, so the handlers can outlive
    // build(). That component must exist whenever one of these buttons is tapped, also the two on
    // the sign-in panel.
    signUpButton.onClick = [&accounts] { accounts.HandleSignUp(); };
    signInButton.onClick = [&accounts] { accounts.HandleSignIn(); };
    forgotButton.onClick = [&accounts] { accounts.ForgotPassword(); };
    // Both entries point to the same object: the login component is itself the sign-up screen.
    screens.signUp = &accounts;
    screens.accounts = &accounts;
    return screens;
}

platform::ui::Button& AccountScreensLayout::deleteAccountButton(SceneObject& menu)
{
    // The manager reaches the screens at the time of the tap: the menu is
    // built before them.
    return buttonRow(menu, "DeleteAccount", deleteAccountText, [] {
        // A tap while the manager or its login is null does nothing. Both pointers are read again
        // on each tap, so a login set later is found.
        if (cloudManager::instance && cloudManager::instance->_login)
            cloudManager::instance->_login->DeleteAccounts();
    });
}

} // namespace brazzly
