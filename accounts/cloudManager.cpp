/*
 * Takes the user through the account service's flows and ties push messaging to the signed-in
 * account. start() asks for a dependency check, and a good answer leads to InitializeCloud(),
 * which sets `auth`, adds the two listeners and may start push messaging. Account requests made
 * before the first answer are parked and replayed, so they meet either a set `auth` or the alert
 * for a missing service. Typed values travel in member fields, and most results pass through
 * LogTaskCompletion(), whose operation name also selects follow-up work. Request completions are
 * bound to this component, while the push and dialog callbacks hold a weak reference that they
 * test first.
 */
#include "accounts/cloudManager.h"

#include "accounts/login.h"
#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "browse/dvPanelRecipeDetails.h"
#include "platform/auth/AnalyticsSwitch.h"
#include "platform/auth/DependencyStatus.h"
#include "platform/base/PlainText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/secure/SecureCredentialStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

#include <algorithm>
#include <utility>

namespace brazzly {

// Set in awake() and cleared on teardown, but cleared just by the object it still points to, so a
// replaced manager does not wipe out its successor.
cloudManager* cloudManager::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix =
    platform::LogPrefix::fromText("BZYAPP CLOUDMANAGER" + std::string(44, '-'), std::string(44, '-'));

const char* const signInErrorTitle = "SIGN IN ERROR";
const char* const notificationTitle = "Hello from Brazzly";
const char* const loadedRecipeKey = "dv_loadedrecipe";

// What a failed account request tells the user, by the service's code.
std::string signInErrorMessage(const platform::AuthError& error)
{
    static const std::map<std::string, std::string> messages = {
        {"EmailAlreadyInUse", "This email address is already in use."},
        {"UserNotFound", "User not found."},
        {"InvalidEmail", "The email address is badly formatted."},
        {"WrongPassword", "The password is invalid."},
        {"MissingEmail", "An empty email is not allowed."},
    };
    // Codes are matched exactly. One that is not in the table, such as the empty code from
    // noService(), gets the general connection message.
    auto found = messages.find(error.code);
    return found != messages.end() ? found->second : "We are having trouble connecting at the moment.";
}

// The request that could not be sent because the service was never
// initialised: it fails like one that found no service.
platform::AuthResult noService()
{
    // The text of this error is not shown to the user: the alert is chosen by the code, which is
    // empty here and so gives the general message.
    return platform::AuthResult::failed({{"", "the account service is not available"}});
}

void showAlert(std::string title, std::string message)
{
    AppContext::current().dialogs().showAlert(std::move(title), std::move(message), "Ok");
}

// Screens may supply fewer buttons than the index asks for, or leave an entry null; both cases are
// skipped.
void setInteractable(const std::vector<platform::ui::Button*>& buttons, std::size_t index)
{
    if (index < buttons.size() && buttons[index])
        buttons[index]->setInteractable(true);
}

} // namespace

// Repeats the teardown of onDestroy() for an object that goes away without it. After onDestroy()
// both `auth` and `m_push` are null, so nothing is removed a second time.
cloudManager::~cloudManager()
{
    if (instance == this)
        instance = nullptr;
    if (auth) {
        auth->removeAuthStateListener(m_stateListener);
        auth->removeIdTokenListener(m_tokenListener);
    }
    removePushListeners();
}

void cloudManager::awake()
{
    instance = this;
    // Read once, before start(), because InitializeCloud() decides by this copy whether push
    // messaging begins by itself. A later SetLoadedRecioes() changes the stored counter but not
    // this value.
    initMessaging = GetLoadedRecipes();
}

void cloudManager::start()
{
    forgetStoredPassword();
    platform::AuthClient* client = AppContext::current().authIfAny();
    if (!client) {
        // On this path `m_startingUp` stays false and `auth` stays null, so account requests are
        // not parked; they run at once and end in their branches for a missing service.
        log("no account service is set; accounts are not used");
        openTestLink();
        return;
    }
    // Must be set before the check goes out: it makes early requests wait, and the completion
    // reads it to tell the first answer from the answers to later retries.
    m_startingUp = true;
    checkService(*client);
    openTestLink();
}

void cloudManager::forgetStoredPassword()
{
    // Earlier versions kept the typed password for re-authentication; the
    // session does that work now, so no password stays on the device.
    if (auto removed = AppContext::current().secureStore().remove(secretName); !removed)
        log("removing a stored password failed");
}

void cloudManager::checkService(platform::AuthClient& client)
{
    client.checkDependencies().continueWith(*this, [this, &client](const platform::AuthResult& result) {
        // The flag is copied and then cleared before any parked work runs. Were it still set,
        // withCurrentUser() and waitForServiceCheck() would park the same requests again instead
        // of running them.
        const bool firstAnswer = m_startingUp;
        m_startingUp = false;
        dependencyStatus = result.dependencyStatus;
        if (dependencyStatus == platform::DependencyStatus::available) {
            m_serviceRetryPause = 0;
            // Runs before the parked work further down, which needs `auth` to be set if it is to
            // reach the service.
            InitializeCloud();
        } else {
            log("the account service is not available (status " + std::to_string(dependencyStatus) +
                "); asking again later");
            // A failed first answer does not hold parked requests back until the retry succeeds;
            // they run now and report that the service is missing.
            startSequence(CheckServiceLater(client));
        }
        // The login check of the first frame may have asked already. The
        // kept session may still be on its way back: join it first, or the
        // check would find nobody signed in and end a live session.
        if (firstAnswer && m_afterStartUp)
            withCurrentUser(std::exchange(m_afterStartUp, nullptr));
        // Requests pressed for while the check was on its way go now, to
        // the service or to the alert that it is not there.
        if (firstAnswer) {
            // The list is emptied before the first request runs, so a request that parks something
            // new does not alter the list being walked.
            for (std::function<void()>& request : std::exchange(m_waitingForService, {}))
                request();
        }
    });
}

// Doubles the pause from one failure to the next up to a ceiling. With a first pause of 5 and a
// longest of 60, the waits are 5, 10, 20, 40, 60 and 60 seconds. Both settings are raised to at
// least 1, so a zero or negative value cannot make the check repeat without a pause. `client` is
// held by reference across the wait and has to outlive it.
platform::Sequence cloudManager::CheckServiceLater(platform::AuthClient& client)
{
    const Settings& settings = AppContext::current().settings();
    const double longest = std::max(1, settings.serviceCheckLongestRetrySeconds);
    m_serviceRetryPause = m_serviceRetryPause <= 0 ? std::max(1, settings.serviceCheckRetrySeconds)
                                                   : std::min(longest, m_serviceRetryPause * 2);
    // Capped here as well, because the first pause is taken straight from the settings and may be
    // larger than the longest one.
    co_await platform::seconds(std::min(longest, m_serviceRetryPause));
    checkService(client);
}

void cloudManager::update(double)
{
    if (_action != "createuser")
        return;
    // Cleared before the work starts, since update() runs every frame and would otherwise register
    // the same user again in the next one.
    _action.clear();
    if (dvDatabseManager::instance) {
        std::vector<platform::ui::Button*> buttons;
        if (_login)
            buttons = _login->_signUpBTNs;
        // `userid` is already that of the new account: LogTaskCompletion() refreshed it before
        // CreatedUser() set the job.
        startSequence(
            dvDatabseManager::instance->RegisterUser(userid, username, email, postcode, phonenumber, measuring, buttons));
    }
    UpdateUserProfileAsync(username);
}

void cloudManager::onDestroy()
{
    if (instance == this)
        instance = nullptr;
    if (auth) {
        auth->removeAuthStateListener(m_stateListener);
        auth->removeIdTokenListener(m_tokenListener);
        // Nulling the client makes the destructor skip its own removal, and a late listener call
        // is ignored because its sender no longer matches.
        auth = nullptr;
    }
    removePushListeners();
}

void cloudManager::log(const std::string& message) const
{
    logPrefix.write(message);
}

// --- Start-up and listeners ----------------------------------------------------

void cloudManager::InitializeCloud()
{
    // A second pass would add both listeners again and overwrite the ids needed to remove the
    // first pair.
    if (cloudInitialized)
        return;
    AppContext& context = AppContext::current();
    context.analytics().setCollectionEnabled(true);
    // Has to come before the direct AuthStateChanged() call below, which ignores a sender other
    // than `auth`.
    auth = &context.auth();
    m_stateListener = auth->addAuthStateListener([this](platform::AuthClient& sender) { AuthStateChanged(sender); });
    m_tokenListener = auth->addIdTokenListener([this](platform::AuthClient& sender) { IdTokenChanged(sender); });
    cloudInitialized = true;
    // The client is made with the app, so a user may already be signed in
    // when the screen was rebuilt.
    AuthStateChanged(*auth);
    // A counter of 0 means messaging was turned on earlier, so it starts without a prompt. For
    // other values it waits for ActivatePush().
    if (initMessaging == 0)
        InitializeCloudMessaging();
}

void cloudManager::AuthStateChanged(platform::AuthClient& sender)
{
    if (&sender != auth)
        return;
    // The first lookup for a service creates an empty entry, which reads as nobody signed in. A
    // first call without a user therefore counts as no change.
    std::optional<platform::AuthUser>& lastSeen = userByAuth[sender.serviceUrl()];
    const std::optional<platform::AuthUser>& current = sender.currentUser();
    // Compares presence first, then the id. Going from nobody to "u1" is a change, while "u1" to
    // "u1" is not, even if its verified flag or name differs; a newly verified address is picked
    // up by CheckVerifiedEmail() after a reload. The `!current` test keeps two empty values from
    // being dereferenced.
    const bool sameUser = current.has_value() == lastSeen.has_value() && (!current || current->userId == lastSeen->userId);
    if (sameUser)
        return;
    // Stored before the early returns so that a sign-out is recorded too; the same user signing in
    // again then counts as a change.
    lastSeen = current;
    if (!current)
        return;
    displayName = current->displayName;
    // A session that came back late (a slow renewal at start) or a sign-in
    // while push messaging runs: the device's topics follow the user.
    if (m_push && m_push->isRegistered())
        startSequence(SubscribeTopics());
    if (!current->emailVerified)
        return;
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->UpdateVerifiedEmail();
    if (_login && _login->_verifyactive)
        _login->BackVerify();
}

void cloudManager::IdTokenChanged(platform::AuthClient& sender)
{
    if (&sender != auth || !sender.currentUser())
        return;
    // Asked for so the token stays fresh; it is kept nowhere here.
    sender.getIdToken(false);
}

// The result points into the client's own state. Fetch it again after a request or a wait rather
// than keeping it, as the user may have changed or gone by then. A non-null result also implies
// that `auth` is set.
const platform::AuthUser* cloudManager::currentUser() const
{
    if (!auth || !auth->currentUser())
        return nullptr;
    return &*auth->currentUser();
}

// `then` also runs when the restore fails or no service is set, so it must cope with nobody being
// signed in.
void cloudManager::withCurrentUser(std::function<void()> then)
{
    if (m_startingUp) {
        // There is one slot, so a newer check replaces an older one. Account requests are kept in
        // a list of their own, where none is dropped.
        m_afterStartUp = std::move(then);
        return;
    }
    if (auth && !auth->currentUser()) {
        // Joins the restore the app started, or tries the kept session once
        // more (a start without network); at once when none is kept.
        auth->restoreSession().continueWith(*this, [then = std::move(then)](const platform::AuthResult&) { then(); });
        return;
    }
    then();
}

// True means the caller must return at once: the request has been stored and will call the same
// method again. By then `m_startingUp` is false, so the second call goes through. The request
// should own copies of its arguments, because the caller's are gone when it runs.
bool cloudManager::waitForServiceCheck(std::function<void()> request)
{
    if (!m_startingUp)
        return false;
    m_waitingForService.push_back(std::move(request));
    return true;
}

// The stored address outlives the session, which is why the expiry and deletion paths can still
// name it when no user is signed in. A failed save is logged and does not stop the request in
// hand.
void cloudManager::rememberEmail(const std::string& e)
{
    platform::PreferencesStore& preferences = AppContext::current().preferences();
    preferences.setString(emailKey, e);
    auto saved = preferences.save();
    if (!saved)
        log("saving the preferences failed: " + saved.errorText());
}

// --- Sign-up ---------------------------------------------------------------------

void cloudManager::SignUp(std::string e, std::string p, std::string un, std::string pc, std::string pn, int m)
{
    if (waitForServiceCheck([this, e, p, un, pc, pn, m] { SignUp(e, p, un, pc, pn, m); }))
        return;
    // The fields are filled after the wait above, so a parked sign-up leaves them untouched until
    // it really runs.
    username = std::move(un);
    password = std::move(p);
    measuring = m;
    email = std::move(e);
    postcode = std::move(pc);
    phonenumber = std::move(pn);
    rememberEmail(email);
    CreateUserWithEmailAsync();
}

void cloudManager::CreateUserWithEmailAsync()
{
    if (!auth) {
        // A made-up failure goes through the usual handling, so the user gets the alert and the
        // buttons become usable again.
        LogTaskCompletion(noService(), "User Creation");
        return;
    }
    auth->createUser(email, password).continueWith(*this, [this](const platform::AuthResult& request) {
        // The session checks from here on; the password is not needed again.
        password.clear();
        if (!LogTaskCompletion(request, "User Creation"))
            return;
        platform::PreferencesStore& preferences = AppContext::current().preferences();
        // Tests whether the key exists, not its value, so the flag is raised for the first sign-up
        // recorded in these preferences and not for later ones. While it is up,
        // CheckVerifiedEmail() does not open the verification screen.
        if (!preferences.hasKey(justSignedUpKey)) {
            justsignedup = true;
            preferences.setInt(justSignedUpKey, 0);
            auto saved = preferences.save();
            if (!saved)
                log("saving the preferences failed: " + saved.errorText());
        }
        CreatedUser();
    });
}

void cloudManager::CreatedUser()
{
    // The server registration starts in the next frame's update.
    _action = "createuser";
}

// An empty name keeps the present `displayName` and sends that one. Without a signed-in user
// nothing is sent or changed.
void cloudManager::UpdateUserProfileAsync(std::string newDisplayName)
{
    if (!currentUser())
        return;
    if (!newDisplayName.empty())
        displayName = std::move(newDisplayName);
    auth->updateDisplayName(displayName);
}

void cloudManager::SendEmailVerification()
{
    if (!auth) {
        UpdateErrorMessage("SendEmailVerificationAsync Success");
        return;
    }
    // The welcome alert shows whatever the outcome.
    auth->sendEmailVerification().continueWith(
        *this, [this](const platform::AuthResult&) { UpdateErrorMessage("SendEmailVerificationAsync Success"); });
}

void cloudManager::UpdateErrorMessage(std::string v)
{
    // `email` is filled by a typed sign-up or sign-in. In a run that began with a restored session
    // it is empty, and the address comes from the user.
    if (email.empty() && currentUser())
        email = currentUser()->email;
    // The text acts as a switch and is not displayed: "SendEmailVerificationAsync Success"
    // contains the word and brings up the alert, while a text without it ends here.
    if (v.find("Success") == std::string::npos)
        return;
    showAlert("Hey! Welcome.", "An email has been sent to\n" + email +
                                   ".\nPlease check your emails to verify this address and continue your access to "
                                   "Brazzly.\n(Check your SPAM folder in case the email was redirected.");
}

// --- Sign-in -----------------------------------------------------------------------

void cloudManager::SignIn(std::string e, std::string p)
{
    if (waitForServiceCheck([this, e, p] { SignIn(e, p); }))
        return;
    email = std::move(e);
    password = std::move(p);
    rememberEmail(email);
    SigninAsync();
}

void cloudManager::SigninAsync()
{
    if (!auth) {
        HandleSignInWithAuthResult(noService());
        return;
    }
    auth->signIn(email, password).continueWith(*this, [this](const platform::AuthResult& request) {
        password.clear();
        HandleSignInWithAuthResult(request);
    });
}

// The order matters: a failure stops everything, then a waiting deletion takes over, and the
// user's data is fetched just for an ordinary sign-in. Loading first would fetch an account that
// is about to be deleted.
void cloudManager::HandleSignInWithAuthResult(const platform::AuthResult& request)
{
    if (!LogTaskCompletion(request, "Sign-in"))
        return;
    if (carryOnWithDeletion())
        return;
    if (!dvDatabseManager::instance)
        return;
    std::vector<platform::ui::Button*> buttons;
    if (_login)
        buttons = _login->_signInBTNs;
    const platform::AuthUser* user = currentUser();
    startSequence(dvDatabseManager::instance->GetUser(user ? user->userId : userid, email, buttons));
}

// `operation` is more than a log label: "Reload" and "Delete user" are compared exactly and
// trigger follow-up work, so a caller's spelling must stay in step. A cancelled request returns
// false without an alert.
bool cloudManager::LogTaskCompletion(const platform::AuthResult& request, std::string operation)
{
    if (request.isCancelled()) {
        log(operation + " was cancelled");
        return false;
    }
    if (request.isFailed()) {
        log(operation + " failed");
        // Copied because the result is const and a placeholder may have to be added. That
        // placeholder matches no known code and so shows the general message.
        std::vector<platform::AuthError> errors = request.errors;
        // A failure always says something, even one that came without errors.
        if (errors.empty())
            errors.push_back({});
        for (const platform::AuthError& error : errors)
            showAlert(signInErrorTitle, signInErrorMessage(error));
        enableAccountButtons();
        return false;
    }
    if (operation != "Delete user" && currentUser())
        userid = currentUser()->userId;
    if (operation == "Reload")
        CheckVerifiedEmail();
    if (operation == "Delete user") {
        if (dvLocalDatabase::instance)
            dvLocalDatabase::instance->DeleteUser();
        // Uses `currentid`, which DeleteUserAsync() saved before the request, since a deleted user
        // can no longer be asked for an id.
        if (dvDatabseManager::instance)
            startSequence(dvDatabseManager::instance->DeleteUser(currentid, true));
    }
    return true;
}

void cloudManager::enableAccountButtons()
{
    if (!_login)
        return;
    setInteractable(_login->_signInBTNs, 0);
    setInteractable(_login->_signUpBTNs, 0);
    setInteractable(_login->_signInBTNs, 1);
}

// --- Verification ----------------------------------------------------------------------

std::string cloudManager::localEmail() const
{
    // "UNKNOWN" stands in when there is no local database. sessionExpired() recognises this word
    // and keeps it out of the sign-in field.
    return dvLocalDatabase::instance ? dvLocalDatabase::instance->GetUserEmail() : std::string("UNKNOWN");
}

void cloudManager::showExpiryAlert(const std::string& address)
{
    showAlert("Session Expired", "Please Sign in again using your email\n" + address);
}

// An empty or "UNKNOWN" address still appears in the alert text but is not written into the input
// field, so it does not overwrite what is there.
void cloudManager::sessionExpired(const std::string& address)
{
    showExpiryAlert(address);
    if (dinevoManager::instance)
        dinevoManager::instance->addSignIn();
    // The alert names the address to sign in with: it is there already.
    if (_login && _login->_si_emailIF && !address.empty() && address != "UNKNOWN")
        _login->_si_emailIF->setText(address);
}

void cloudManager::deletionNeedsSignIn(const std::string& address)
{
    // An empty address leaves no deletion pending, because carryOnWithDeletion() reads empty as
    // nothing to do.
    m_deleteAfterSignIn = address;
    sessionExpired(address);
    // A sign-in started for the deletion may be what brought us here.
    enableAccountButtons();
}

bool cloudManager::carryOnWithDeletion()
{
    // Taken and cleared in one step, whatever the outcome, so the wish to delete lasts for one
    // successful sign-in. If the service still demands a fresher sign-in, HandleDeleteResult()
    // sets it again.
    const std::string address = std::exchange(m_deleteAfterSignIn, std::string());
    const platform::AuthUser* user = currentUser();
    // Only the account the user asked to delete: signing in to another one
    // is an ordinary sign-in.
    if (address.empty() || !user || platform::asciiLowerCase(user->email) != platform::asciiLowerCase(address))
        return false;
    log("signed in again: deleting the account as asked");
    DeleteUserAsync();
    return true;
}

// The local store is asked first, and a verified mark there ends the check even without a session.
// After that come the cases of no session, a verified address, a fresh sign-up and finally the
// verification screen.
void cloudManager::CheckVerifiedEmail()
{
    dvLocalDatabase* store = dvLocalDatabase::instance;
    if (store && store->CheckVerfiedEmail())
        return;
    const platform::AuthUser* user = currentUser();
    if (!user) {
        sessionExpired(localEmail());
        return;
    }
    if (user->emailVerified) {
        if (dvDatabseManager::instance)
            dvDatabseManager::instance->CheckConnection();
        if (store)
            store->UpdateVerifiedEmail();
        if (_login && _login->_verifyactive)
            _login->BackVerify();
        return;
    }
    if (justsignedup)
        return;
    if (_login)
        _login->ShowVerify(user->email);
}

bool cloudManager::IsEmailVerified() const
{
    const platform::AuthUser* user = currentUser();
    return user && user->emailVerified;
}

// Goes through withCurrentUser() so that a session still being restored is not mistaken for an
// expired one.
void cloudManager::ReauthenticateAsync(bool deleteAccount)
{
    withCurrentUser([this, deleteAccount] { reauthenticateNow(deleteAccount); });
}

void cloudManager::reauthenticateNow(bool deleteAccount)
{
    // Read up front and captured by value: the completion needs the address at a moment when there
    // may be no user left to take it from.
    const std::string storedEmail = AppContext::current().preferences().getString(emailKey);
    if (!currentUser()) {
        if (deleteAccount)
            deletionNeedsSignIn(storedEmail);
        else
            sessionExpired(storedEmail);
        if (_login)
            _login->BackVerify();
        return;
    }
    // The signed-in session is the credential: the service is asked about
    // the user with it, no password is checked (none is kept). Deletion
    // then needs a recent sign-in, which the service checks.
    auth->reloadUser().continueWith(*this, [this, deleteAccount, storedEmail](const platform::AuthResult& request) {
        if (request.isCancelled())
            return;
        // Handled here and not in LogTaskCompletion(), so the user sees the expiry alert and the
        // sign-in panel instead of a sign-in error.
        if (request.isFailed()) {
            log("the session check failed");
            if (deleteAccount)
                deletionNeedsSignIn(storedEmail);
            else
                sessionExpired(storedEmail);
            // Otherwise the pending poll would ask again and show the same
            // alert a second time.
            if (_login && _login->_verifyactive)
                _login->BackVerify();
            return;
        }
        if (deleteAccount)
            DeleteUserAsync();
        else
            reloaded(request);
    });
}

void cloudManager::ReloadUser()
{
    withCurrentUser([this] { reloadNow(); });
}

void cloudManager::reloadNow()
{
    if (!currentUser()) {
        sessionExpired(localEmail());
        return;
    }
    // In contrast to reauthenticateNow(), a failure here goes through LogTaskCompletion() and is
    // shown as sign-in error alerts.
    auth->reloadUser().continueWith(*this, [this](const platform::AuthResult& request) { reloaded(request); });
}

void cloudManager::reloaded(const platform::AuthResult& request)
{
    // LogTaskCompletion() stands first so that its alerts and the e-mail check happen whatever the
    // other conditions say. The login check follows a good reload for as long as `appOpened` is
    // not set.
    if (LogTaskCompletion(request, "Reload") && !appOpened && dinevoManager::instance)
        dinevoManager::instance->CheckLoginAfterStart();
}

// --- Recipe links ----------------------------------------------------------------------------

void cloudManager::openTestLink()
{
    if (!testLink)
        return;
    dynamicLinkRecipeName = "34";
    if (dvDatabseManager::instance)
        dvDatabseManager::instance->LoadDynamicLinkRecipe();
}

void cloudManager::GetLink(std::string _recipeid, std::string _name)
{
    // Both strings are rebuilt before SendShare() is called, as that call is given neither the
    // link nor the text.
    shortlinkrecipe.clear();
    _description.clear();
    CreateAndDisplayShortLinkAsync(std::move(_recipeid), std::move(_name));
    if (dvPanelRecipeDetails::instance)
        dvPanelRecipeDetails::instance->SendShare();
}

void cloudManager::CreateAndDisplayShortLinkAsync(std::string _recipeid, std::string _name)
{
    _description = "Check out the " + _name + " that I found in Brazzly App.";
    shortlinkrecipe = AppContext::current().settings().recipeLinkBase + "/Social/Brazzly?id=" + _recipeid;
}

// --- Deletion and password reset -----------------------------------------------------------

void cloudManager::DeleteUser()
{
    DeleteUserAsync();
}

void cloudManager::DeleteUserAsync()
{
    const platform::AuthUser* user = currentUser();
    if (!user) {
        sessionExpired(localEmail());
        return;
    }
    // Saved before the request because a successful deletion ends the session, and the server's
    // record is removed by this id afterwards.
    currentid = user->userId;
    auth->deleteUser().continueWith(*this,
                                    [this](const platform::AuthResult& request) { HandleDeleteResult(request); });
}

void cloudManager::HandleDeleteResult(const platform::AuthResult& request)
{
    // The last sign-in was too long ago: as when the session check before
    // a deletion fails, the user signs in again first.
    const bool needsSignIn =
        request.isFailed() && std::any_of(request.errors.begin(), request.errors.end(),
                                          [](const platform::AuthError& error) { return error.code == "RequiresRecentLogin"; });
    // This case is caught before LogTaskCompletion(), which would show an error alert and lose the
    // wish to delete. Other failures and success go on to it.
    if (needsSignIn) {
        log("deleting the account needs a recent sign-in");
        deletionNeedsSignIn(AppContext::current().preferences().getString(emailKey));
        return;
    }
    LogTaskCompletion(request, "Delete user");
}

void cloudManager::ForgotPassword(std::string emailAddress, platform::ui::Button* btn)
{
    // The panel with the button may be gone before the check or the reset is answered, so a weak
    // reference is kept. A replayed request may therefore pass null for `btn`, which the code
    // below allows.
    platform::WeakRef<platform::ui::Button> button;
    if (btn)
        button = platform::WeakRef<platform::ui::Button>(*btn);
    if (waitForServiceCheck([this, emailAddress, button] { ForgotPassword(emailAddress, button.get()); }))
        return;
    if (!auth) {
        if (btn)
            btn->setInteractable(true);
        showAlert("Password Reset", "Opps something went wrong. Please try again.");
        return;
    }
    auth->sendPasswordReset(emailAddress).continueWith(*this, [button](const platform::AuthResult& request) {
        // Made usable again for every outcome, before the result is told apart, so the user can
        // ask once more.
        if (platform::ui::Button* live = button.get())
            live->setInteractable(true);
        if (request.isCancelled())
            showAlert("Password Reset", "Password Reset was cancelled.");
        else if (request.isFailed())
            showAlert("Password Reset", "Password Reset encountered an error.");
        else
            showAlert("Password Reset", "Password reset email sent successfully.");
    });
}

// --- Push messaging --------------------------------------------------------------------------

int cloudManager::GetLoadedRecipes() const
{
    // The default of 1 keeps an installation without a stored counter from starting push messaging
    // at launch.
    return AppContext::current().preferences().getInt(loadedRecipeKey, 1);
}

void cloudManager::SetLoadedRecioes(int v)
{
    platform::PreferencesStore& preferences = AppContext::current().preferences();
    preferences.setInt(loadedRecipeKey, v);
    if (auto saved = preferences.save(); !saved)
        log("saving the preferences failed: " + saved.errorText());
}

void cloudManager::ActivatePush()
{
    InitializeCloudMessaging();
}

void cloudManager::InitializeCloudMessaging()
{
    startSequence(WaitForAuth());
}

platform::Sequence cloudManager::WaitForAuth()
{
    // `auth` may be set much later, after several retries of the service check, so this looks
    // again in each frame instead of giving up.
    while (!auth)
        co_await platform::nextFrame();
    platform::PushClient* push = AppContext::current().pushIfAny();
    if (!push) {
        log("no push service is set; no notifications arrive");
        co_return;
    }
    if (m_push)
        co_return; // already listening
    // Set before permission is asked: a second start in the meantime sees it and leaves, and the
    // answer below compares against it to learn whether messaging was torn down while the question
    // was open.
    m_push = push;
    platform::WeakRef<cloudManager> self(*this);
    push->requestPermission([self, push](bool granted) {
        cloudManager* live = self.get();
        if (!live || live->m_push != push)
            return;
        // The answer is just logged. The listeners are added after a refusal as well.
        live->log(std::string("notification permission ") + (granted ? "granted" : "refused"));
        // These two callbacks hold a plain pointer to this object, so removePushListeners() has to
        // run before the object goes away.
        live->m_pushMessageListener = push->addMessageListener(
            [live, push](const platform::PushMessage& message) { live->OnMessageReceived(*push, message); });
        live->m_pushTokenListener = push->addTokenListener(
            [live, push](const std::string& token) { live->OnTokenReceived(*push, token); });
    });
}

void cloudManager::removePushListeners()
{
    if (!m_push)
        return;
    m_push->removeMessageListener(m_pushMessageListener);
    m_push->removeTokenListener(m_pushTokenListener);
    // Besides allowing a new start, this makes a permission answer that is still on its way do
    // nothing.
    m_push = nullptr;
}

void cloudManager::OnTokenReceived(platform::PushClient&, const std::string&)
{
    // The token itself is a credential of this device: never logged.
    log("push token received");
    // The token need not be passed on: SubscribeTopics() reads the current one from the push
    // client.
    startSequence(SubscribeTopics());
}

// Started both by a new token and by a change of user, so two runs can overlap. The check of the
// stored subscription lets one of them through for the same pair.
platform::Sequence cloudManager::SubscribeTopics()
{
    co_await platform::seconds(0.5);
    // A session still being renewed at start is waited for; a user who
    // appears later is subscribed by the sign-in state listener.
    if (auth && !auth->currentUser() && auth->isRestoringSession()) {
        platform::AuthTask restore = auth->restoreSession();
        co_await restore;
    }
    // Looked up after the waits, during which the user may have changed or messaging may have been
    // stopped.
    const platform::AuthUser* user = currentUser();
    if (!user || !m_push)
        co_return;
    // Once per user and device token.
    const std::string subscription = user->userId + "\n" + m_push->token();
    // User "u1" with token "t1" gives "u1", a line break and "t1"; another user or a renewed token
    // gives a different text and subscribes again. Nothing waits between this test and the
    // assignment below, so overlapping runs cannot both pass.
    if (subscription == m_topicsSubscribedFor)
        co_return;
    m_topicsSubscribedFor = subscription;
    SubScribeTopic(topicANDROID);
    const std::string address = platform::asciiLowerCase(user->email);
    const std::vector<std::string>& testers = AppContext::current().settings().pushTestAccounts;
    // The user's address is lower-cased but the configured ones are compared as they stand, so
    // they must be written in lower case. A list shorter than three entries is fine, and an empty
    // address matches none.
    auto isTester = [&](std::size_t index) { return index < testers.size() && !address.empty() && address == testers[index]; };
    // Positions in the list decide the extra topics: the first two accounts get
    // "QuinbyOnly_Testing" and "Quinby_Testing", the third gets "Quinby_Testing" and
    // "Ardel_Testing".
    if (isTester(0) || isTester(1))
        SubScribeTopic("QuinbyOnly_Testing");
    if (isTester(0) || isTester(1) || isTester(2))
        SubScribeTopic("Quinby_Testing");
    if (isTester(2))
        SubScribeTopic("Ardel_Testing");
}

void cloudManager::SubScribeTopic(std::string _topic)
{
    if (!m_push)
        return;
    // The answer may arrive after the screen is gone; it is then dropped without logging.
    platform::WeakRef<cloudManager> self(*this);
    m_push->subscribe(_topic, [self, _topic](platform::Status status) {
        if (cloudManager* live = self.get())
            live->log(status ? "subscribed to " + _topic : status.errorText());
    });
}

void cloudManager::OnMessageReceived(platform::PushClient&, const platform::PushMessage& e)
{
    std::string text;
    if (e.notification) {
        // The push service reaches only a running app, so no message was
        // shown by the system before: the first of a run is shown like the
        // others (and a recipe it names is asked about, not opened at once).
        text = e.notification->body;
        fromBackground = 1;
    }
    platform::DialogService& dialogs = AppContext::current().dialogs();
    if (e.data.empty()) {
        if (!text.empty())
            dialogs.showAlert(notificationTitle, text, "Ok");
        return;
    }
    // A recipe that comes with text is offered as a question, one without text is opened directly,
    // and other keys lead to a plain alert if there is text.
    for (const auto& [key, value] : e.data) {
        if (key != "recipe") {
            if (!text.empty())
                dialogs.showAlert(notificationTitle, text, "Ok");
            continue;
        }
        // Kept in a field because the user's answer comes later. A newer message replaces it, so
        // an older question that is still open would then lead to the newer recipe.
        notificationrecipe = platform::trimBlanks(value);
        if (!text.empty()) {
            platform::WeakRef<cloudManager> self(*this);
            dialogs.showConfirmation(notificationTitle, text, "Go to Recipe", "Close", [self](bool yes) {
                if (cloudManager* live = self.get())
                    live->OpenRecipeFromNotification(yes);
            });
        } else if (!notificationrecipe.empty()) {
            openNotificationRecipe();
        }
    }
}

void cloudManager::OpenRecipeFromNotification(bool result)
{
    // The id can be empty here: a value of nothing but blanks is trimmed away, yet its text still
    // brings up the question.
    if (result && !notificationrecipe.empty())
        openNotificationRecipe();
}

void cloudManager::openNotificationRecipe()
{
    dvDatabseManager* client = dvDatabseManager::instance;
    if (!client)
        return;
    // Started on the client, so a panel change does not cut it off.
    client->startSequence(client->getRecipeDetails(notificationrecipe, true, ""));
}

} // namespace brazzly
