/*
 * Registers one answer function per operation on the scripted backend. A request is logged, then
 * gets the one-off answer waiting for its operation, or else goes to handle, which works on the
 * accounts in memory. Sign-up, sign-in, refresh and reauthentication end in sessionAnswer, which
 * issues a pair of tokens; the operations in withSession find their account again through the ID
 * token. Both token maps lead to an account by its e-mail address.
 */
#include "tests/accounts/ScriptedAccountService.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace brazzly::test {

namespace {

// The constructor turns each name into a route under /auth/. A new operation needs its name here
// and a branch in handle or withSession.
const char* const operationNames[] = {"health",         "signUp",          "signIn",     "refresh",
                                      "signOut",        "getUser",         "updateProfile",
                                      "sendVerification", "reauthenticate", "deleteAccount",
                                      "sendPasswordReset"};

platform::ScriptedAnswer json(const nlohmann::json& body, int status = 200)
{
    return platform::ScriptedAnswer::text(body.dump(), status);
}

// The code doubles as the message, so a test can look for it in either field.
platform::ScriptedAnswer refused(const std::string& code, int status = 400)
{
    return json({{"error", {{"code", code}, {"message", code}}}}, status);
}

nlohmann::json userJson(const ScriptedAccountService::Account& account)
{
    return {{"userId", account.userId},
            {"email", account.email},
            {"displayName", account.displayName},
            {"emailVerified", account.verified}};
}

// A missing field reads as an empty one, so both lead to the same refusal, such as MissingEmail.
std::string fieldOf(const platform::RecordedHttpRequest& request, const std::string& name)
{
    return request.field(name).value_or("");
}

} // namespace

ScriptedAccountService::ScriptedAccountService(platform::ScriptedHttpBackend& backend) : m_backend(backend)
{
    for (const char* name : operationNames)
        route(name);
}

// The log and the waiting answers live in members, not in the lambda, so delayAnswers can register
// an operation again without losing either.
platform::ScriptedRoute& ScriptedAccountService::route(const std::string& operation)
{
    return m_backend.on("/auth/" + operation).replyWith([this, operation](const platform::RecordedHttpRequest& request) {
        // Logged before the answer is chosen, so callsTo also counts requests that a one-off
        // answer serves.
        m_operations.push_back(operation);
        auto next = m_next.find(operation);
        if (next != m_next.end()) {
            // Copied out before the erase destroys the entry. A one-off answer bypasses handle, so
            // a signUp failed this way creates no account.
            platform::ScriptedAnswer answer = next->second;
            m_next.erase(next);
            return answer;
        }
        return handle(operation, request);
    });
}

void ScriptedAccountService::delayAnswers(const std::string& operation, int frames)
{
    route(operation).afterFrames(frames);
}

// The two counters run on, so ids and tokens issued after a reset differ from those a client may
// still hold. Delays set on the routes stay as well.
void ScriptedAccountService::reset()
{
    m_accounts.clear();
    m_sessions.clear();
    m_refreshTokens.clear();
    m_next.clear();
    m_operations.clear();
    verificationMails.clear();
    resetMails.clear();
    signedOut.clear();
    m_away = false;
}

std::string ScriptedAccountService::addAccount(const std::string& email, const std::string& password, bool verified)
{
    Account account{"uid-" + std::to_string(++m_lastId), email, password, "", verified};
    // Replaces an account already held under the address, under a new id; the check for duplicates
    // is in signUp.
    m_accounts[email] = account;
    return account.userId;
}

void ScriptedAccountService::verify(const std::string& email)
{
    auto found = m_accounts.find(email);
    if (found != m_accounts.end())
        found->second.verified = true;
}

// The pointer leads into the map. It survives adding other accounts, but not the deletion of this
// one or a reset.
const ScriptedAccountService::Account* ScriptedAccountService::account(const std::string& email) const
{
    auto found = m_accounts.find(email);
    return found == m_accounts.end() ? nullptr : &found->second;
}

void ScriptedAccountService::failNext(const std::string& operation, const std::string& code)
{
    // One answer waits per operation, so a second call before the request arrives replaces the
    // first.
    m_next[operation] = code.empty() ? platform::ScriptedAnswer::connectionError() : refused(code);
}

void ScriptedAccountService::answerNext(const std::string& operation, platform::ScriptedAnswer answer)
{
    m_next[operation] = std::move(answer);
}

std::size_t ScriptedAccountService::callsTo(const std::string& operation) const
{
    return static_cast<std::size_t>(std::count(m_operations.begin(), m_operations.end(), operation));
}

platform::ScriptedAnswer ScriptedAccountService::handle(const std::string& operation, const Form& request)
{
    // goAway affects this operation alone; the others keep answering while m_away is set.
    if (operation == "health")
        return m_away ? platform::ScriptedAnswer::connectionError() : json({{"status", "ok"}});
    if (operation == "signUp")
        return signUp(request);
    if (operation == "signIn")
        return signIn(request);
    if (operation == "sendPasswordReset") {
        std::string email = fieldOf(request, "email");
        if (email.empty())
            return refused("MissingEmail");
        if (!m_accounts.count(email))
            return refused("UserNotFound");
        resetMails.push_back(email);
        return json({{"sent", true}});
    }
    if (operation == "refresh")
        return refresh(request);
    // Needs no valid session: erasing an unknown token does nothing. The refresh token also ends
    // its partner, so "refresh-token-3-uid-1" removes the session "token-3-uid-1" even when the ID
    // token sent is a different one.
    if (operation == "signOut") {
        const std::string idToken = fieldOf(request, "idToken");
        const std::string refreshToken = fieldOf(request, "refreshToken");
        m_sessions.erase(idToken);
        m_refreshTokens.erase(refreshToken);
        // A refresh token here is "refresh-" and its session's ID token.
        if (refreshToken.rfind("refresh-", 0) == 0)
            m_sessions.erase(refreshToken.substr(8));
        signedOut.push_back(refreshToken);
        return json(nlohmann::json::object());
    }
    return withSession(operation, request);
}

platform::ScriptedAnswer ScriptedAccountService::signUp(const Form& request)
{
    std::string email = fieldOf(request, "email");
    std::string password = fieldOf(request, "password");
    // The order of the checks decides the code: a known address with a short password gives
    // EmailAlreadyInUse, not WeakPassword.
    if (email.empty())
        return refused("MissingEmail");
    if (email.find('@') == std::string::npos)
        return refused("InvalidEmail");
    if (m_accounts.count(email))
        return refused("EmailAlreadyInUse");
    // Five characters are refused, six are enough.
    if (password.size() < 6)
        return refused("WeakPassword");
    addAccount(email, password);
    return sessionAnswer(m_accounts[email]);
}

platform::ScriptedAnswer ScriptedAccountService::signIn(const Form& request)
{
    std::string email = fieldOf(request, "email");
    if (email.empty())
        return refused("MissingEmail");
    auto found = m_accounts.find(email);
    if (found == m_accounts.end())
        return refused("UserNotFound");
    if (found->second.password != fieldOf(request, "password"))
        return refused("WrongPassword");
    return sessionAnswer(found->second);
}

platform::ScriptedAnswer ScriptedAccountService::refresh(const Form& request)
{
    // A refresh token is good for one renewal, as at the real service.
    auto found = m_refreshTokens.find(fieldOf(request, "refreshToken"));
    if (found == m_refreshTokens.end())
        return refused("InvalidToken", 401);
    // Copied before the erase, which leaves found invalid. The token is spent even if its account
    // turns out to be gone.
    const std::string email = found->second;
    m_refreshTokens.erase(found);
    auto account = m_accounts.find(email);
    if (account == m_accounts.end())
        return refused("InvalidToken", 401);
    return sessionAnswer(account->second);
}

void ScriptedAccountService::endSessions(const std::string& email)
{
    // Both maps must be cleared together, or a client could renew its session with the refresh
    // token that was left.
    std::erase_if(m_sessions, [&](const auto& entry) { return entry.second == email; });
    std::erase_if(m_refreshTokens, [&](const auto& entry) { return entry.second == email; });
}

platform::ScriptedAnswer ScriptedAccountService::sessionAnswer(const Account& account)
{
    // The running number keeps tokens distinct when one account has several sessions. The first
    // session of uid-1 gets token-1-uid-1 and refresh-token-1-uid-1; signOut relies on that
    // prefix.
    std::string token = "token-" + std::to_string(++m_lastSession) + "-" + account.userId;
    m_sessions[token] = account.email;
    m_refreshTokens["refresh-" + token] = account.email;
    return json({{"idToken", token}, {"refreshToken", "refresh-" + token}, {"expiresIn", 3600}, {"user", userJson(account)}});
}

// Goes from token to address to account. A session can outlast its deleted account, so the second
// lookup may fail too; withSession answers both cases with InvalidToken.
ScriptedAccountService::Account* ScriptedAccountService::accountOfToken(const Form& request)
{
    auto session = m_sessions.find(fieldOf(request, "idToken"));
    if (session == m_sessions.end())
        return nullptr;
    auto found = m_accounts.find(session->second);
    return found == m_accounts.end() ? nullptr : &found->second;
}

platform::ScriptedAnswer ScriptedAccountService::withSession(const std::string& operation, const Form& request)
{
    Account* account = accountOfToken(request);
    if (!account)
        return refused("InvalidToken", 401);
    if (operation == "getUser")
        return json({{"user", userJson(*account)}});
    if (operation == "updateProfile") {
        account->displayName = fieldOf(request, "displayName");
        return json({{"user", userJson(*account)}});
    }
    if (operation == "sendVerification") {
        verificationMails.push_back(account->email);
        return json({{"sent", true}});
    }
    if (operation == "reauthenticate") {
        if (fieldOf(request, "email") != account->email)
            return refused("UserMismatch");
        if (fieldOf(request, "password") != account->password)
            return refused("WrongPassword");
        // Issues a further pair of tokens; the session the request came with stays open.
        return sessionAnswer(*account);
    }
    if (operation == "deleteAccount") {
        // Copied because account points into the entry that the erase destroys.
        std::string email = account->email;
        m_accounts.erase(email);
        return json({{"deleted", true}});
    }
    // Comes after the session check, so an unknown operation without a valid token gets
    // InvalidToken instead.
    return refused("UnknownOperation", 404);
}

} // namespace brazzly::test
