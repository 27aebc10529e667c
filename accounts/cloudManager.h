#pragma once
// The app's manager of the hosted account service, of push messaging and
// of recipe links (the share text and link of a recipe): start-up and the
// dependency check, the sign-in state and ID-token listeners, and every
// account flow: sign-up, sign-in, e-mail verification, re-authentication,
// reload, deletion and password reset, with the alerts shown at each
// outcome; the push service's listeners, its topics and what a received
// message shows or opens.
//
// Requests to the service go through the app's AuthClient; their
// completions run on the main thread, tied to this component, so none runs
// after the main screen is gone. The typed password is held only until its
// sign-up or sign-in request has been answered: the verification checks
// and the deletion go by the signed-in session, so no password is stored
// (one left in the secure store by an earlier version is removed at
// start). It and the ID token are never logged.
//
// A failed check of the service at start is tried again, with a growing
// pause, until the service answers; accounts and push messaging start then.

#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthResult.h"
#include "platform/auth/AuthUser.h"
#include "platform/push/PushClient.h"
#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
}

namespace brazzly {

class login;

class cloudManager : public platform::ui::SceneComponent {
public:
    static cloudManager* instance;

    // The account service's client, once initialised; null until then.
    platform::AuthClient* auth = nullptr;
    // The last user the sign-in state listener saw, by service instance.
    std::map<std::string, std::optional<platform::AuthUser>> userByAuth;
    // The current user's id, refreshed after each successful request but a
    // deletion.
    std::string userid;
    // What the sign-up or sign-in screen passed last.
    std::string email;
    std::string password;
    std::string username;
    std::string postcode;
    std::string phonenumber;
    int measuring = 1;
    std::string displayName;
    // The service's dependency check; "not available" until it answers.
    int dependencyStatus = -1;
    bool cloudInitialized = false;
    // The id of the user being deleted, for the server request afterwards.
    std::string currentid;
    // The recipe id of a link that arrived and was not opened yet.
    std::string dynamicLinkRecipeName;
    // The recipe link and share text built for the last share.
    std::string shortlinkrecipe;
    std::string _description;
    // Opens recipe 34 at start as if a link had brought it (a setting).
    bool testLink = false;
    // Set once the start-up login check has run.
    bool appOpened = false;
    // A job for the next frame: "createuser" or empty.
    std::string _action;
    // The sign-in, sign-up and verification screens (layout data).
    login* _login = nullptr;
    // An account was just created on this installation; cleared when the
    // app comes back to the foreground.
    bool justsignedup = false;

    ~cloudManager() override;
    void awake() override;
    // Asks for the service's dependency check.
    void start() override;
    // Picks up the sign-up job one frame after the account was created.
    void update(double deltaTime) override;
    void onDestroy() override;

    // --- Start-up and listeners ----------------------------------------------
    void InitializeCloud();
    void AuthStateChanged(platform::AuthClient& sender);
    void IdTokenChanged(platform::AuthClient& sender);

    // --- Sign-up ------------------------------------------------------------------
    void SignUp(std::string e, std::string p, std::string un, std::string pc, std::string pn, int m);
    void CreateUserWithEmailAsync();
    void CreatedUser();
    void UpdateUserProfileAsync(std::string newDisplayName);
    void SendEmailVerification();
    void UpdateErrorMessage(std::string v);

    // --- Sign-in --------------------------------------------------------------------
    void SignIn(std::string e, std::string p);
    void SigninAsync();
    void HandleSignInWithAuthResult(const platform::AuthResult& request);

    // Whether the request succeeded; shows one "SIGN IN ERROR" alert per
    // error of a failed one and makes the account buttons usable again.
    bool LogTaskCompletion(const platform::AuthResult& request, std::string operation);

    // --- Verification -----------------------------------------------------------------
    void CheckVerifiedEmail();
    // A service instance with a current user whose address is verified.
    bool IsEmailVerified() const;
    // Checks the signed-in session with the service, then deletes the
    // account (deleteAccount) or goes on as after a reload.
    void ReauthenticateAsync(bool deleteAccount);
    void ReloadUser();

    // --- Deletion and password reset --------------------------------------------------------
    void DeleteUser();
    void DeleteUserAsync();
    // A panel other than the sign-in one came up: a deletion that waited for
    // the sign-in is dropped, so a later sign-in to that account is only that.
    void signInPanelLeft() { m_deleteAfterSignIn.clear(); }
    void HandleDeleteResult(const platform::AuthResult& request);
    void ForgotPassword(std::string emailAddress, platform::ui::Button* btn);

    // --- Push messaging ----------------------------------------------------------------------
    // The notification-prompt counter: 0 once push messaging is on, 1 when
    // the app has never counted.
    int GetLoadedRecipes() const;
    // Stores the counter and saves the preferences.
    void SetLoadedRecioes(int v);
    // Starts push messaging: the service's permission, then its listeners.
    void ActivatePush();
    void InitializeCloudMessaging();
    // Waits, frame by frame, until the account service is set.
    platform::Sequence WaitForAuth();
    // The push service's listeners.
    void OnTokenReceived(platform::PushClient& sender, const std::string& token);
    void OnMessageReceived(platform::PushClient& sender, const platform::PushMessage& e);
    platform::Sequence SubscribeTopics();
    void SubScribeTopic(std::string _topic);
    // The answer to "Go to Recipe" / "Close".
    void OpenRecipeFromNotification(bool result);

    // The counter as read when this component was made; 1 before that.
    int initMessaging = 1;
    std::string topicANDROID = "BZY_ANDROID";
    // The matching iOS topic; this app never subscribes to it.
    std::string topiciOS = "BZY_IOS";
    // Set by the first received message with a notification part.
    int fromBackground = 0;
    // The recipe named by the last received message.
    std::string notificationrecipe;

    // --- Recipe links ---------------------------------------------------------------------------
    // Builds the link and share text for a recipe and opens the share sheet.
    void GetLink(std::string _recipeid, std::string _name);
    // Builds _description and shortlinkrecipe; no request is made.
    void CreateAndDisplayShortLinkAsync(std::string _recipeid, std::string _name);

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

    // The preference of the address typed last, and the secure-store name
    // under which earlier versions kept the password.
    static constexpr const char* emailKey = "_brazz_email";
    static constexpr const char* secretName = "_brazz_secret";
    static constexpr const char* justSignedUpKey = "justsignedup";

private:
    const platform::AuthUser* currentUser() const;
    // Runs `then` once the service can say who is signed in: after the
    // start-up's dependency check, and, with nobody signed in, after the
    // client has tried the session kept from an earlier run. At once when
    // nothing is pending.
    void withCurrentUser(std::function<void()> then);
    // With the test link on, opens recipe 34 as a link would.
    void openTestLink();
    void reauthenticateNow(bool deleteAccount);
    void reloadNow();
    // What a completed or failed reload leads to.
    void reloaded(const platform::AuthResult& request);
    // Stores the typed address in the preferences.
    void rememberEmail(const std::string& e);
    void forgetStoredPassword();
    // The dependency check, and again after a pause while it fails.
    void checkService(platform::AuthClient& client);
    platform::Sequence CheckServiceLater(platform::AuthClient& client);
    void showExpiryAlert(const std::string& address);
    // The expiry alert with `address` and the sign-in panel.
    void sessionExpired(const std::string& address);
    std::string localEmail() const;
    // While the start-up's check of the service is on its way, keeps the
    // request to run once it has answered, and says so.
    bool waitForServiceCheck(std::function<void()> request);
    // A deletion that the user asked for needs a fresh sign-in: the expiry
    // alert, the sign-in panel with the address, and the deletion goes on
    // after the next sign-in to that address.
    void deletionNeedsSignIn(const std::string& address);
    // After a sign-in: deletes the account when that was asked for and the
    // user signed in to it again; says whether it did.
    bool carryOnWithDeletion();
    void enableAccountButtons();
    void log(const std::string& message) const;

    // The dependency check has not answered yet.
    bool m_startingUp = false;
    // Seconds before the next check of a service that did not answer.
    double m_serviceRetryPause = 0;
    // The user and device token the topics were subscribed for.
    std::string m_topicsSubscribedFor;
    // The latest check asked for while starting up; it runs afterwards.
    std::function<void()> m_afterStartUp;
    // Account requests pressed for before the start-up check answered.
    std::vector<std::function<void()>> m_waitingForService;
    // The address of an account whose deletion waits for a sign-in.
    std::string m_deleteAfterSignIn;
    platform::AuthClient::ListenerId m_stateListener = 0;
    platform::AuthClient::ListenerId m_tokenListener = 0;
    void removePushListeners();
    void openNotificationRecipe();

    // The push client the listeners below were added to.
    platform::PushClient* m_push = nullptr;
    platform::PushClient::ListenerId m_pushMessageListener = 0;
    platform::PushClient::ListenerId m_pushTokenListener = 0;
};

} // namespace brazzly
