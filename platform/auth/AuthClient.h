#pragma once
// The app's client of brazzly-server's account service: e-mail and
// password accounts, the signed-in user and session, and listeners for
// sign-in changes and ID-token changes.
//
//     AuthClient auth(*HttpClient::current(), settings.accountServiceUrl); // ".../auth"
//     auth.addAuthStateListener([](AuthClient& sender) { ... sender.currentUser() ... });
//     auth.signIn(email, password).continueWith(*this, [](const AuthResult& result) { ... });
//
// Every operation starts at once and returns an AuthTask (see AuthTask.h):
// continue with a callback, or co_await it from a step sequence. Each ends
// cancelled, failed (with its errors, each with the service's code name)
// or completed. Everything here runs on the main thread: requests go
// through the platform HttpClient, which the frame loop polls, so
// continuations, awaiting sequences and listeners all run inside
// Runtime::frame. Listeners run before the continuations of the request
// that caused the change.
//
// When the client is destroyed its requests in flight end cancelled; their
// continuations (if their owners live) run in the next frame, never inside
// the destructor. The same happens when the runtime goes away first.
//
// The ID token lives in this object only. Given a secure credential store
// (Settings::sessionStore), the client keeps the session's refresh token
// there, and only that: written whenever a session is made or renewed
// (sign-up, sign-in, renewal, re-authentication), before anything is told
// of the new token or uses it, and removed on sign-out, deletion and when
// the service refuses a renewal. restoreSession() turns the stored token
// into a session again, so a new run of the app starts signed in until one
// of those ends it. Without a store a new run starts signed out. No token
// is ever logged.
//
// Signing out, and signing in or up over another session, also ends the
// session left behind at the service (POST /signOut), so its tokens stop
// working wherever they are.
//
// An ID token close to its expiry is renewed before a request uses it, and
// once more if the service calls it invalid; if the renewal is refused the
// user is signed out here (listeners run) and the request fails.
//
// Operations that act on the signed-in user (sendEmailVerification,
// updateDisplayName, reloadUser, reauthenticate, deleteUser, getIdToken)
// fail at once with the code "NoCurrentUser" when there is none.
//
// Made and used on the main thread, with a live Runtime; the HttpClient
// must outlive it.

#include "platform/auth/AuthListeners.h"
#include "platform/auth/AuthSession.h"
#include "platform/auth/AuthTask.h"
#include "platform/auth/AuthUser.h"
#include "platform/net/FormField.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Sequence.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HttpClient;
class SecureCredentialStore;
struct AuthAnswer;

class AuthClient {
public:
    using Listener = AuthListeners::Listener;
    using ListenerId = AuthListeners::Id;

    struct Settings {
        // The service's address with its prefix, e.g. http://127.0.0.1:8080/auth
        std::string serviceUrl;
        // Seconds on a steady clock, for token expiry; tests move it by hand.
        std::function<double()> clock;
        // Where the refresh token is kept between runs; none: memory only.
        // Must outlive the client.
        SecureCredentialStore* sessionStore = nullptr;
        // The secret's name in that store.
        std::string sessionName = "account_session";
    };

    AuthClient(HttpClient& http, std::string serviceUrl);
    AuthClient(HttpClient& http, Settings settings);
    ~AuthClient();
    AuthClient(const AuthClient&) = delete;
    AuthClient& operator=(const AuthClient&) = delete;

    // The dependency check: completes with dependencyStatus 0 when the
    // service answers its health check, another DependencyStatus otherwise.
    AuthTask checkDependencies();

    // On completion the new or signed-in user is the current user.
    AuthTask createUser(const std::string& email, const std::string& password);
    AuthTask signIn(const std::string& email, const std::string& password);
    // Checks the password again for the current user (deletion needs a
    // recent check); the credentials must be the current user's.
    AuthTask reauthenticate(const std::string& email, const std::string& password);

    AuthTask sendEmailVerification();
    AuthTask updateDisplayName(const std::string& displayName);
    // Refreshes currentUser() (e-mail, display name, verified flag).
    AuthTask reloadUser();
    // On completion there is no current user.
    AuthTask deleteUser();
    AuthTask sendPasswordReset(const std::string& email);
    // The current ID token in AuthResult::idToken; renewed first when it is
    // close to expiry or when asked to.
    AuthTask getIdToken(bool forceRefresh = false);

    // Forgets the session here and the stored refresh token (listeners run
    // at once) and asks the service to end the session. The service's
    // answer is not waited for.
    void signOut();

    // Renews the session of the stored refresh token (POST /refresh). On
    // success the user is current and the listeners run, as after a
    // sign-in. When the service refuses the token the stored one is removed
    // (failed, "InvalidToken"); without an answer it is kept and the client
    // stays signed out: a later call tries again, nothing retries by
    // itself. Fails with "NoStoredSession" when no store or no token is
    // there; completes at once when a user is signed in already. A call
    // while a restore runs joins it.
    AuthTask restoreSession();
    bool isRestoringSession() const { return m_restore && !m_restore->done; }

    const std::optional<AuthUser>& currentUser() const { return m_user; }
    const std::string& serviceUrl() const { return m_settings.serviceUrl; }

    ListenerId addAuthStateListener(Listener listener) { return m_stateListeners.add(std::move(listener)); }
    void removeAuthStateListener(ListenerId id) { m_stateListeners.remove(id); }
    ListenerId addIdTokenListener(Listener listener) { return m_tokenListeners.add(std::move(listener)); }
    void removeIdTokenListener(ListenerId id) { m_tokenListeners.remove(id); }

    // Requests started and not yet ended.
    std::size_t requestsInFlight() const { return m_worker.runningSequenceCount(); }

    static constexpr const char* noCurrentUser = "NoCurrentUser";
    static constexpr const char* noStoredSession = "NoStoredSession";

private:
    // What a completed answer changes in the client.
    // newSession replaces whatever session was held (sign-in, sign-up);
    // sameSession gives the held one new tokens (re-authentication).
    enum class Adopt { nothing, newSession, sameSession, user, signedOut };

    struct Call {
        std::string operation;
        std::vector<FormField> fields;
        bool needsSession = false;
        Adopt adopt = Adopt::nothing;
    };

    struct Renewal {
        bool done = false;
        std::shared_ptr<AuthAnswer> answer;
    };

    AuthTask start(Call call);
    AuthTask startDependencyCheck();
    Sequence run(std::shared_ptr<AuthTaskState> task, Call call);
    Sequence runDependencyCheck(std::shared_ptr<AuthTaskState> task);
    Sequence exchange(const Call& call, AuthAnswer& answer);
    Sequence send(const Call& call, AuthAnswer& answer);
    Sequence renew(AuthAnswer& answer);
    Sequence runRenewal(std::shared_ptr<Renewal> renewal);
    Sequence runRestore(std::shared_ptr<AuthTaskState> task, std::string refreshToken);
    // Ends a session at the service; nothing waits for it.
    void endAtService(std::vector<FormField> tokens);
    Sequence runEndAtService(std::vector<FormField> tokens);

    AuthResult apply(Adopt adopt, const AuthAnswer& answer, const std::string& userIdAtStart);
    void adoptSession(AuthSession session, std::optional<AuthUser> user);
    void forgetSession();
    // The stored refresh token follows the session held here; it is written
    // before the session is.
    void storeRefreshToken(const std::string& refreshToken);
    void removeStoredRefreshToken();
    double now() const { return m_settings.clock(); }

    HttpClient& m_http;
    Settings m_settings;
    std::optional<AuthUser> m_user;
    std::optional<AuthSession> m_session;
    // Moves on with every sign-in and sign-out, so an answer that belongs
    // to an earlier session changes nothing.
    std::uint64_t m_sessionGeneration = 0;
    std::shared_ptr<Renewal> m_renewal;
    std::shared_ptr<AuthTaskState> m_restore;
    AuthListeners m_stateListeners;
    AuthListeners m_tokenListeners;
    // Requests run as step sequences on this component, so they end when
    // the client goes.
    Component m_worker;
};

} // namespace platform
