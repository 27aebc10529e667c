/*
 * Signs editors in, finds the session behind a request's cookie and ends it again. signIn() has
 * the account service check the password, asks the store for the editor role, then stores a new
 * session under the digest of a random token and returns the token in a cookie. sessionOf() and
 * signOut() go the other way, from the Cookie header through cookieToken() and digestOf() to the
 * stored row, so all three must build the digest alike.
 */
#include "server/console/ConsoleSessions.h"

#include "server/accounts/SecretToken.h"
#include "server/accounts/SourceAddress.h"
#include "server/console/ConsoleAnswers.h"

#include <sodium.h>

namespace server::console {

namespace {

std::string trimmed(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

} // namespace

ConsoleSessions::ConsoleSessions(Settings settings, ConsoleStore& store, accounts::AccountService& accounts)
    : m_settings(std::move(settings)), m_store(store), m_accounts(accounts)
{
}

std::variant<ConsoleSessions::SignedIn, http::HttpAnswer>
ConsoleSessions::signIn(const std::string& email, const std::string& password, const std::string& remoteAddress)
{
    auto checked = m_accounts.checkSignIn(email, password, accounts::SourceAddress::keyOf(remoteAddress));
    if (auto* failure = std::get_if<accounts::AccountFailure>(&checked)) {
        // Unknown address and wrong password read alike.
        const bool credentials = failure->code == "UserNotFound" || failure->code == "WrongPassword" ||
                                 failure->status == 400;
        // A 400 from the account service is folded into the same 403 answer, so a malformed
        // address reads like a wrong password. Other failures keep their own status and message.
        return ConsoleAnswers::refused(credentials ? 403 : failure->status,
                                       credentials ? "wrong e-mail address or password" : failure->message);
    }
    const accounts::AccountRecord& account = std::get<accounts::AccountRecord>(checked);
    auto editor = m_store.isEditor(account.userId);
    if (!editor)
        return ConsoleAnswers::storeFailure(editor.error());
    if (!*editor)
        return ConsoleAnswers::refused(403, "this account is not an editor");
    // This token leaves only in the cookie and the store sees just its digest. The CSRF token
    // below is a second, separate one, kept readable in the session because the page has to be
    // told it.
    const std::string token = accounts::SecretToken::make();
    SignedIn signedIn;
    signedIn.session = {account.userId, account.email, accounts::SecretToken::make(), m_settings.clock()};
    if (auto added = m_store.addSession(digestOf(token), signedIn.session); !added)
        return ConsoleAnswers::storeFailure(added.error());
    signedIn.cookie = std::string(cookieName) + "=" + token + cookieAttributes();
    return signedIn;
}

platform::Result<std::optional<ConsoleSession>> ConsoleSessions::sessionOf(const http::HttpRequest& request)
{
    const std::string token = cookieToken(request.cookie);
    // A missing or misshapen cookie is no session rather than an error, and costs no store call.
    if (!accounts::SecretToken::hasTokenShape(token))
        return std::optional<ConsoleSession>{};
    auto session = m_store.useSession(digestOf(token), m_settings.clock(), m_settings.idleSeconds);
    if (!session || !*session)
        return session;
    // A deleted account's sessions end with it, though the role row is the console's.
    auto account = m_accounts.accountOfEmail((*session)->email);
    // When the accounts cannot be read the session is left in place and the error returned, so a
    // passing outage signs nobody out.
    if (!account)
        return account.error();
    // The user id is compared as well, because the address may since belong to a new account,
    // which must not take over the old one's session.
    if (*account && (*account)->userId == (*session)->userId)
        return session;
    if (auto ended = m_store.endSession(digestOf(token)); !ended)
        return ended.error();
    return std::optional<ConsoleSession>{};
}

platform::Status ConsoleSessions::signOut(const http::HttpRequest& request)
{
    const std::string token = cookieToken(request.cookie);
    if (!accounts::SecretToken::hasTokenShape(token))
        return {};
    return m_store.endSession(digestOf(token));
}

// The attributes repeat those of the sign-in cookie: a browser replaces a cookie only when name
// and path match, so another Path would leave the old one in place.
std::string ConsoleSessions::clearingCookie() const
{
    return std::string(cookieName) + "=" + cookieAttributes() + "; Max-Age=0";
}

bool ConsoleSessions::carriesCsrfToken(const http::HttpRequest& request, const ConsoleSession& session)
{
    // An empty session token matches nothing, or a request without the header would pass. The
    // sizes are compared first because sodium_memcmp reads the same length from both sides; it
    // takes the same time wherever they differ.
    const std::string& sent = request.csrfToken;
    return !session.csrfToken.empty() && sent.size() == session.csrfToken.size() &&
           sodium_memcmp(sent.data(), session.csrfToken.data(), sent.size()) == 0;
}

std::string ConsoleSessions::cookieToken(const std::string& cookieHeader)
{
    // "a=1; brazzly_console=TOKEN"; several Cookie headers arrive joined by ", ".
    const std::string name = std::string(cookieName) + "=";
    std::size_t start = 0;
    // Each round takes one pair and the first match wins. In "a=1; brazzly_console=T" the first
    // cut is at 3, the next round starts at 4 and trimming drops the space. The last pair ends at
    // size(), so start becomes size() + 1 and the loop stops.
    while (start <= cookieHeader.size()) {
        std::size_t end = cookieHeader.find_first_of(";,", start);
        if (end == std::string::npos)
            end = cookieHeader.size();
        const std::string pair = trimmed(std::string_view(cookieHeader).substr(start, end - start));
        if (pair.compare(0, name.size(), name) == 0)
            return pair.substr(name.size());
        start = end + 1;
    }
    return {};
}

std::string ConsoleSessions::digestOf(const std::string& token)
{
    // Apart from the account service's digests of the same shape of token.
    return accounts::SecretToken::digest("console-session:" + token);
}

std::string ConsoleSessions::cookieAttributes() const
{
    return std::string("; HttpOnly; SameSite=Strict; Path=/console") + (m_settings.secureCookie ? "; Secure" : "");
}

} // namespace server::console
