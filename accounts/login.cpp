/*
 * Checks the typed account fields and passes them to cloudManager, and runs the wait for a
 * verified address. Sign-in and sign-up switch off their button once the input has passed, then
 * make the call. ShowVerify raises _verifyactive and starts CheckVerify; the poll and the focus
 * handler act only while that flag is up, and BackVerify lowers it. The two manager instances may
 * be null and are tested before use.
 */
#include "accounts/login.h"

#include "accounts/cloudManager.h"
#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "platform/dialogs/DialogService.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Utf8.h"

#include <algorithm>

namespace brazzly {

namespace {

const platform::LogPrefix logPrefix =
    platform::LogPrefix::fromText("BZYAPP Login-----------------------------", "------------------------------");

constexpr int verificationPanel = 14;

void showAlert(std::string title, std::string message)
{
    AppContext::current().dialogs().showAlert(std::move(title), std::move(message), "Ok");
}

// The whole text of a field, untrimmed; empty when the layout has none.
std::string textOf(const platform::ui::TextInput* input)
{
    return input ? input->text() : std::string();
}

bool tooShort(const std::string& password)
{
    // Counts characters, not bytes: "éééé" takes 8 bytes in UTF-8 but has length 4 and is too
    // short.
    return platform::ui::Utf8::length(password) < login::shortestPassword;
}

// The address and password both forms ask for; the first fault shows its
// alert.
bool credentialsAreUsable(const std::string& emailText, const std::string& passwordText)
{
    if (emailText.empty()) {
        showAlert("Email Error", "Email can't be empty");
        return false;
    }
    if (tooShort(passwordText)) {
        showAlert("Password Error", "Password needs to be at least 6 characters");
        return false;
    }
    return true;
}

void setInteractable(const std::vector<platform::ui::Button*>& buttons, std::size_t index, bool interactable)
{
    // A layout with fewer buttons or an empty slot is passed over without an error.
    if (index < buttons.size() && buttons[index])
        buttons[index]->setInteractable(interactable);
}

} // namespace

void login::log(const std::string& message) const
{
    logPrefix.write(message);
}

void login::HandleSignIn()
{
    const std::string emailText = textOf(_si_emailIF);
    const std::string passwordText = textOf(_si_passwordIF);
    if (!credentialsAreUsable(emailText, passwordText))
        return;
    // Switched off only after the checks, so a rejected input leaves the button usable for another
    // try.
    setInteractable(_signInBTNs, 0, false);
    if (cloudManager::instance)
        cloudManager::instance->SignIn(emailText, passwordText);
    else
        log("no account manager to sign in with");
}

void login::HandleSignUp()
{
    const std::string name = textOf(_su_nameIF);
    const std::string emailText = textOf(_su_emailIF);
    const std::string passwordText = textOf(_su_passwordIF);
    if (name.empty()) {
        showAlert("Input Error", "Please enter your name");
        return;
    }
    if (!credentialsAreUsable(emailText, passwordText))
        return;
    setInteractable(_signUpBTNs, 0, false);
    if (cloudManager::instance)
        cloudManager::instance->SignUp(emailText, passwordText, name, textOf(_su_postcodeIF),
                                       textOf(_su_phonenumberIF), 1);
    else
        log("no account manager to sign up with");
}

void login::ForgotPassword()
{
    const std::string emailText = textOf(_si_emailIF);
    if (emailText.empty()) {
        showAlert("Input Error", "Please enter the email address you signed up with.");
        return;
    }
    // Null when the layout has no second button; it is handed on as it is.
    platform::ui::Button* resetButton = _signInBTNs.size() > 1 ? _signInBTNs[1] : nullptr;
    if (cloudManager::instance)
        cloudManager::instance->ForgotPassword(emailText, resetButton);
}

void login::DeleteAccounts()
{
    // Deletion follows a check of the signed-in session.
    if (cloudManager::instance)
        cloudManager::instance->ReauthenticateAsync(true);
}

void login::ShowVerify(std::string email)
{
    // The flag makes this part run once per opening; later calls only restart the poll below. The
    // first check is sent at once, without the four-second wait.
    if (!_verifyactive) {
        if (_verifyTXT)
            _verifyTXT->setText("Waiting for email verification for\n" + email);
        if (dinevoManager::instance)
            dinevoManager::instance->addWaitVerify();
        _verifyactive = true;
        if (cloudManager::instance)
            cloudManager::instance->ReauthenticateAsync(false);
    }
    // The poll is the only sequence this screen runs.
    stopAllSequences();
    // Started after the stop, which would otherwise end the new poll as well.
    startSequence(CheckVerify());
}

platform::Sequence login::CheckVerify()
{
    // One pass only: there is no loop, so a further timed check needs ShowVerify to be called
    // again. The flag is read after the wait, as it may have been lowered meanwhile.
    co_await platform::seconds(4);
    if (_verifyactive && cloudManager::instance)
        cloudManager::instance->ReauthenticateAsync(false);
}

void login::BackVerify()
{
    stopAllSequences();
    _verifyactive = false;
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    // Panel 14 exists only if the list has at least 15 entries.
    if (verificationPanel < static_cast<int>(manager->_dvPanels.size()) && manager->_dvPanels[verificationPanel])
        manager->_dvPanels[verificationPanel]->setPosition(false);
    auto& history = manager->_activePanelList;
    auto entry = std::find_if(history.begin(), history.end(),
                              [](const activepanel& panel) { return panel.whichpanel == verificationPanel; });
    // erase must not be given end(), which find_if returns when the panel is not in the history.
    // Only the first match is removed.
    if (entry != history.end())
        history.erase(entry);
}

void login::onFocusChanged(bool hasFocus)
{
    if (hasFocus && _verifyactive && cloudManager::instance)
        cloudManager::instance->ReloadUser();
}

} // namespace brazzly
