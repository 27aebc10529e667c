/*
 * Runs account requests as coroutine sequences on m_worker and keeps the user and session they
 * bring. Most public calls describe themselves as a Call; start() launches run(), which gets the
 * answer through exchange() and send(), lets apply() change the state, and finishes the task.
 * Renewing tokens and restoring a stored session have sequences of their own. m_sessionGeneration
 * rises whenever a session is adopted or forgotten, and those two compare it after their wait to
 * learn whether their answer still applies.
 */
#include "platform/auth/AuthClient.h"

#include "platform/auth/AuthAnswer.h"
#include "platform/auth/DependencyStatus.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/DebugLog.h"
#include "platform/secure/SecureCredentialStore.h"

#include <chrono>
#include <utility>

namespace platform {

namespace {

// In exchange() this code leads to a renewal and a second try; as the answer to a refresh it means
// the session is over.
constexpr const char* invalidToken = "InvalidToken";

double steadySeconds()
{
    using namespace std::chrono;
    // A steady clock does not follow changes of the system time, but its values can only be
    // compared with others from the same clock.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string withoutTrailingSlash(std::string url)
{
    // Operations begin with a slash, so a base ending in "/api//" is cut to "/api" and gives
    // "/api/signIn".
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

AuthAnswer noUserAnswer()
{
    return AuthAnswer::failure(AuthClient::noCurrentUser, "no user is signed in");
}

AuthAnswer unreadableAnswer()
{
    return AuthAnswer::failure("", "the account service gave an answer that cannot be read");
}

// Ends a request as cancelled when its sequence is stopped before it could
// end it: the client or the runtime went away.
struct CancelUnlessFinished {
    std::shared_ptr<AuthTaskState> task;
    ~CancelUnlessFinished()
    {
        // A task that is already done is left alone, so a sequence can finish its task on any path
        // and still hold this guard.
        if (task && !task->done)
            task->finishLater(AuthResult::cancelled());
    }
};

} // namespace

AuthClient::AuthClient(HttpClient& http, std::string serviceUrl) : AuthClient(http, Settings{std::move(serviceUrl), {}})
{
}

AuthClient::AuthClient(HttpClient& http, Settings settings) : m_http(http), m_settings(std::move(settings))
{
    m_settings.serviceUrl = withoutTrailingSlash(std::move(m_settings.serviceUrl));
    if (!m_settings.clock)
        m_settings.clock = steadySeconds;
}

AuthClient::~AuthClient()
{
    // Ends every request in flight first, while the members they use exist.
    m_worker.destroy();
}

// --- Starting requests ---------------------------------------------------

AuthTask AuthClient::start(Call call)
{
    auto task = std::make_shared<AuthTaskState>();
    // Without a runtime nothing can run the sequence, so the caller gets a task that has already
    // finished as cancelled.
    if (!m_worker.runtime()) {
        debugLog("accounts: a request was not sent: no runtime existed when the account client was made");
        task->finish(AuthResult::cancelled());
        return AuthTask(task);
    }
    m_worker.startSequence(run(task, std::move(call)));
    return AuthTask(task);
}

AuthTask AuthClient::checkDependencies()
{
    auto task = std::make_shared<AuthTaskState>();
    if (!m_worker.runtime()) {
        task->finish(AuthResult::cancelled());
        return AuthTask(task);
    }
    m_worker.startSequence(runDependencyCheck(task));
    return AuthTask(task);
}

AuthTask AuthClient::createUser(const std::string& email, const std::string& password)
{
    // The braces give the operation's path, its form fields, whether it needs a session, and what
    // a good answer changes here.
    return start({"/signUp", {{"email", email}, {"password", password}}, false, Adopt::newSession});
}

AuthTask AuthClient::signIn(const std::string& email, const std::string& password)
{
    return start({"/signIn", {{"email", email}, {"password", password}}, false, Adopt::newSession});
}

AuthTask AuthClient::reauthenticate(const std::string& email, const std::string& password)
{
    // Needs a session, so it fails with noCurrentUser when nobody is signed in. The new tokens
    // replace the old ones without a "/signOut" for them.
    return start({"/reauthenticate", {{"email", email}, {"password", password}}, true, Adopt::sameSession});
}

AuthTask AuthClient::sendEmailVerification()
{
    return start({"/sendVerification", {}, true, Adopt::nothing});
}

AuthTask AuthClient::updateDisplayName(const std::string& displayName)
{
    return start({"/updateProfile", {{"displayName", displayName}}, true, Adopt::user});
}

AuthTask AuthClient::reloadUser()
{
    return start({"/getUser", {}, true, Adopt::user});
}

AuthTask AuthClient::deleteUser()
{
    return start({"/deleteAccount", {}, true, Adopt::signedOut});
}

AuthTask AuthClient::sendPasswordReset(const std::string& email)
{
    return start({"/sendPasswordReset", {{"email", email}}, false, Adopt::nothing});
}

AuthTask AuthClient::getIdToken(bool forceRefresh)
{
    auto task = std::make_shared<AuthTaskState>();
    if (!m_worker.runtime()) {
        task->finish(AuthResult::cancelled());
        return AuthTask(task);
    }
    // The lambda captures nothing on purpose: a coroutine copies its parameters into its own
    // frame, while captures would stay in the lambda object, which is gone once getIdToken()
    // returns.
    auto body = [](AuthClient& client, std::shared_ptr<AuthTaskState> state, bool force) -> Sequence {
        CancelUnlessFinished guard{state};
        // A token that is not about to expire is handed out without asking the service, unless the
        // caller forces a renewal.
        if (client.m_session && (force || client.m_session->idTokenExpiresSoon(client.now()))) {
            AuthAnswer renewed;
            co_await client.renew(renewed);
            if (!renewed.ok) {
                state->finish(AuthResult::failed(renewed.errors));
                co_return;
            }
        }
        // Tested after the wait too, since a sign-out during the renewal may have cleared the
        // session.
        if (!client.m_session) {
            state->finish(AuthResult::failed(noUserAnswer().errors));
            co_return;
        }
        AuthResult result = AuthResult::completed();
        result.idToken = client.m_session->idToken;
        state->finish(std::move(result));
    };
    m_worker.startSequence(body(*this, task, forceRefresh));
    return AuthTask(task);
}

void AuthClient::signOut()
{
    std::vector<FormField> tokens;
    // The tokens are copied first because forgetSession() wipes both the member and the store.
    if (m_session) {
        tokens = {{"refreshToken", m_session->refreshToken}, {"idToken", m_session->idToken}};
    } else if (m_settings.sessionStore) {
        // Not renewed yet this run: the kept token still names the session.
        auto stored = m_settings.sessionStore->get(m_settings.sessionName);
        // The read may fail, find nothing or find empty text; in each case there is no session to
        // end at the service.
        if (stored && stored->has_value() && !(*stored)->empty())
            tokens = {{"refreshToken", **stored}};
    }
    // The local sign-out comes first and does not depend on the service, so it holds even when the
    // request below fails.
    forgetSession();
    if (!tokens.empty())
        endAtService(std::move(tokens));
}

void AuthClient::endAtService(std::vector<FormField> tokens)
{
    if (!m_worker.runtime())
        return;
    m_worker.startSequence(runEndAtService(std::move(tokens)));
}

Sequence AuthClient::runEndAtService(std::vector<FormField> tokens)
{
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/signOut", std::move(tokens));
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    // No task waits for this answer and nothing is retried; a failure only shows in the log.
    if (!AuthAnswer::read(result).ok)
        debugLog("accounts: the service did not confirm the end of a session");
}

AuthTask AuthClient::restoreSession()
{
    // A second call during a restore gets the same task, so the stored token is sent once.
    if (isRestoringSession())
        return AuthTask(m_restore);
    auto task = std::make_shared<AuthTaskState>();
    // A user who is signed in already counts as a finished restore.
    if (m_user) {
        task->finish(AuthResult::completed());
        return AuthTask(task);
    }
    if (!m_worker.runtime()) {
        task->finish(AuthResult::cancelled());
        return AuthTask(task);
    }
    std::string refreshToken;
    if (m_settings.sessionStore) {
        auto stored = m_settings.sessionStore->get(m_settings.sessionName);
        if (!stored)
            debugLog("accounts: reading the stored session failed: " + stored.errorText());
        else if (stored->has_value())
            refreshToken = std::move(**stored);
    }
    // No store, a failed read, no entry and an empty entry all end here.
    if (refreshToken.empty()) {
        task->finish(AuthResult::failed({{noStoredSession, "no session is stored"}}));
        return AuthTask(task);
    }
    m_restore = task;
    m_worker.startSequence(runRestore(task, std::move(refreshToken)));
    return AuthTask(task);
}

// --- Running requests ----------------------------------------------------

Sequence AuthClient::run(std::shared_ptr<AuthTaskState> task, Call call)
{
    CancelUnlessFinished guard{task};
    // Copied now because another user may be signed in by the time the answer comes; apply()
    // compares the two ids.
    const std::string userIdAtStart = m_user ? m_user->userId : std::string();
    AuthAnswer answer;
    // call and answer are passed by reference; both live in this coroutine's frame, which stays in
    // place while it waits.
    co_await exchange(call, answer);
    AuthResult result = answer.ok ? apply(call.adopt, answer, userIdAtStart) : AuthResult::failed(answer.errors);
    // The continuations may destroy this client: nothing here touches it
    // after this line.
    task->finish(std::move(result));
}

Sequence AuthClient::exchange(const Call& call, AuthAnswer& answer)
{
    if (!call.needsSession) {
        co_await send(call, answer);
        co_return;
    }
    if (!m_session) {
        answer = noUserAnswer();
        co_return;
    }
    // Renewing ahead of time avoids a request that would be refused. If the renewal fails, its
    // errors are already in answer and the operation is not sent.
    if (m_session->idTokenExpiresSoon(now())) {
        co_await renew(answer);
        if (!answer.ok)
            co_return;
    }
    co_await send(call, answer);
    // Success and other errors are final. If the session is gone by now, there is nothing to renew
    // and the first answer stands.
    if (!answer.hasErrorCode(invalidToken) || !m_session)
        co_return;
    // The service may know better than our clock (the session was renewed
    // elsewhere, the clock jumped): renew once and try again.
    AuthAnswer renewed;
    co_await renew(renewed);
    if (!renewed.ok) {
        answer = std::move(renewed);
        co_return;
    }
    // This answer is final whatever it says, so one call sends its operation at most twice.
    co_await send(call, answer);
}

Sequence AuthClient::send(const Call& call, AuthAnswer& answer)
{
    // Checked here as well as in exchange(), because the session can end while a renewal is
    // awaited.
    if (call.needsSession && !m_session) {
        answer = noUserAnswer();
        co_return;
    }
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + call.operation, call.fields);
    // The token is read at the moment of sending, so the second try carries the renewed one.
    if (call.needsSession)
        request.withField("idToken", m_session->idToken);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    answer = AuthAnswer::read(result);
}

Sequence AuthClient::renew(AuthAnswer& answer)
{
    // Requests that find the token expiring together share one renewal: the
    // service replaces the refresh token each time, so a second renewal
    // with the old one would be refused.
    std::shared_ptr<Renewal> renewal = m_renewal;
    if (!renewal) {
        renewal = std::make_shared<Renewal>();
        // Set before the sequence starts: runRenewal() clears it at its end, and setting it
        // afterwards could leave a finished renewal in place for later requests.
        m_renewal = renewal;
        m_worker.startSequence(runRenewal(renewal));
    }
    // Awaitables are kept in named locals rather than as temporaries of the
    // co_await expression: g++ 12 may destroy such temporaries twice.
    WaitFor<void> renewed([renewal] { return renewal->done; });
    co_await renewed;
    // Copied, not moved, since other waiting requests read the same answer.
    answer = renewal->answer ? *renewal->answer : unreadableAnswer();
}

Sequence AuthClient::runRenewal(std::shared_ptr<Renewal> renewal)
{
    const std::uint64_t generation = m_sessionGeneration;
    // This answer stands if the session has gone before the renewal gets to run.
    AuthAnswer answer = noUserAnswer();
    if (m_session) {
        HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/refresh");
        request.withField("refreshToken", m_session->refreshToken);
        HttpTransfer transfer = m_http.send(std::move(request));
        HttpResult result = co_await std::move(transfer);
        answer = AuthAnswer::read(result);
        // If the generation was 4 at the start and a sign-out made it 5, the answer still goes to
        // the waiting requests but changes no session.
        if (generation == m_sessionGeneration && m_session) {
            if (answer.ok) {
                auto session = answer.session(now());
                auto user = answer.user();
                if (session) {
                    // Stored before the move below empties it. The old refresh token has been
                    // replaced at the service, so the store must follow for the next run.
                    storeRefreshToken(session->refreshToken);
                    m_session = std::move(*session);
                    // The user is optional in this answer and is taken over only if the id matches
                    // the one signed in.
                    if (user && m_user && user->userId == m_user->userId)
                        m_user = std::move(*user);
                    // The generation stays as it is and the state listeners are not called: it is
                    // the same session with new tokens.
                    m_tokenListeners.notify(*this);
                } else {
                    // Clears ok, so the waiting requests do not go on with the old token.
                    answer = unreadableAnswer();
                }
            } else if (answer.hasErrorCode(invalidToken)) {
                // The session has ended at the service (expired, password
                // reset, account deleted): so it has here.
                forgetSession();
            }
        }
    }
    // Set before done, because a waiter reads the answer as soon as done is true.
    renewal->answer = std::make_shared<AuthAnswer>(std::move(answer));
    renewal->done = true;
    if (m_renewal == renewal)
        m_renewal.reset();
}

Sequence AuthClient::runRestore(std::shared_ptr<AuthTaskState> task, std::string refreshToken)
{
    CancelUnlessFinished guard{task};
    const std::uint64_t generation = m_sessionGeneration;
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/refresh");
    request.withField("refreshToken", refreshToken);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    AuthAnswer answer = AuthAnswer::read(result);

    if (generation != m_sessionGeneration) {
        // Signed in or out meanwhile: that session counts, not this one.
        task->finish(m_user ? AuthResult::completed() : AuthResult::failed(noUserAnswer().errors));
        co_return;
    }
    if (answer.ok) {
        auto session = answer.session(now());
        auto user = answer.user();
        // Unlike a renewal, a restore needs the user too, as none is known yet. The stored token
        // is kept.
        if (!session || !user) {
            debugLog("accounts: the stored session was not renewed: the answer cannot be read");
            task->finish(AuthResult::failed(unreadableAnswer().errors));
            co_return;
        }
        debugLog("accounts: the stored session was renewed");
        // The listeners run here, as after a sign-in; they and the
        // continuations may destroy this client.
        adoptSession(std::move(*session), std::move(*user));
        task->finish(AuthResult::completed());
        co_return;
    }
    // Only this code removes the stored token; a lost connection or another error must not cost
    // the user the session.
    if (answer.hasErrorCode(invalidToken)) {
        // Expired, replaced by a password reset, or the account is gone.
        debugLog("accounts: the stored session has ended at the service; it is removed");
        removeStoredRefreshToken();
    } else {
        debugLog("accounts: the stored session could not be renewed now; it is kept for a later try");
    }
    task->finish(AuthResult::failed(answer.errors));
}

Sequence AuthClient::runDependencyCheck(std::shared_ptr<AuthTaskState> task)
{
    CancelUnlessFinished guard{task};
    HttpTransfer transfer = m_http.send(HttpRequest::get(m_settings.serviceUrl + "/health"));
    HttpResult result = co_await std::move(transfer);
    // The check completes even when the service is down; the finding is in dependencyStatus, not
    // in a failed result.
    AuthResult checked = AuthResult::completed();
    if (result.kind == HttpResultKind::ConnectionError) {
        checked.dependencyStatus = DependencyStatus::unreachable;
    } else {
        AuthAnswer answer = AuthAnswer::read(result);
        // ok is tested first because value() needs a JSON object, which read() guarantees for a
        // success. A missing "status" counts as unhealthy.
        const bool healthy = answer.ok && answer.json.value("status", std::string()) == "ok";
        checked.dependencyStatus = healthy ? DependencyStatus::available : DependencyStatus::unavailable;
    }
    task->finish(std::move(checked));
}

// --- What answers change ---------------------------------------------------

AuthResult AuthClient::apply(Adopt adopt, const AuthAnswer& answer, const std::string& userIdAtStart)
{
    switch (adopt) {
    case Adopt::nothing:
        break;
    case Adopt::newSession:
    case Adopt::sameSession: {
        auto session = answer.session(now());
        auto user = answer.user();
        if (!session || !user)
            return AuthResult::failed(unreadableAnswer().errors);
        // A sign-in over another session leaves that one behind: end it.
        std::vector<FormField> leftBehind;
        // Equal refresh tokens mean the same session, which must not be ended. The old tokens are
        // copied before adoptSession() overwrites them.
        if (adopt == Adopt::newSession && m_session && m_session->refreshToken != session->refreshToken)
            leftBehind = {{"refreshToken", m_session->refreshToken}, {"idToken", m_session->idToken}};
        adoptSession(std::move(*session), std::move(*user));
        if (!leftBehind.empty())
            endAtService(std::move(leftBehind));
        break;
    }
    case Adopt::user: {
        auto user = answer.user();
        if (!user)
            return AuthResult::failed(unreadableAnswer().errors);
        // Only news about the user still signed in counts.
        if (m_user && m_user->userId == user->userId)
            m_user = std::move(*user);
        break;
    }
    case Adopt::signedOut:
        // If another user signed in while the deletion was under way, the ids differ and that user
        // stays signed in.
        if (m_user && m_user->userId == userIdAtStart)
            forgetSession();
        break;
    }
    return AuthResult::completed();
}

void AuthClient::adoptSession(AuthSession session, std::optional<AuthUser> user)
{
    // Worked out before m_user is replaced. A missing user on either side counts as a change.
    const bool userChanged = !m_user || !user || m_user->userId != user->userId;
    storeRefreshToken(session.refreshToken);
    m_session = std::move(session);
    m_user = std::move(user);
    // User, tokens and generation are all in place before the first listener runs.
    ++m_sessionGeneration;
    // When the same user signs in again, only the token listeners are told.
    if (userChanged)
        m_stateListeners.notify(*this);
    m_tokenListeners.notify(*this);
}

void AuthClient::forgetSession()
{
    // Comes before the early return below, so a token kept from an earlier run is removed even
    // when nobody is signed in.
    removeStoredRefreshToken();
    // Moves on even when nobody is signed in, so a restore in flight
    // adopts nothing.
    ++m_sessionGeneration;
    // Nothing changes for the listeners in this case, so they are not called.
    if (!m_session && !m_user)
        return;
    m_session.reset();
    m_user.reset();
    m_stateListeners.notify(*this);
    m_tokenListeners.notify(*this);
}

void AuthClient::storeRefreshToken(const std::string& refreshToken)
{
    // Without a store the session lasts only as long as this client.
    if (!m_settings.sessionStore)
        return;
    auto stored = m_settings.sessionStore->set(m_settings.sessionName, refreshToken);
    // A failed write does not undo the sign-in: the session goes on in memory and only the next
    // run lacks it.
    if (!stored)
        debugLog("accounts: keeping the session for the next run failed: " + stored.errorText());
}

void AuthClient::removeStoredRefreshToken()
{
    if (!m_settings.sessionStore)
        return;
    auto removed = m_settings.sessionStore->remove(m_settings.sessionName);
    if (!removed)
        debugLog("accounts: removing the stored session failed: " + removed.errorText());
}

} // namespace platform
