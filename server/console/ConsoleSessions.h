#pragma once
// Signing in to the console and recognising a signed-in editor. The
// password is checked by the account service under its own rules and
// limits; the account must hold the editor role. The session is the
// console's own: a random token in the cookie "brazzly_console", stored
// only as a digest taken apart from the account service's (a phone's
// tokens never open a console session), ended when unused for the idle
// time or when its account is deleted, with a CSRF token of its own that
// every change must carry.

#include "server/accounts/AccountService.h"
#include "server/console/ConsoleStore.h"
#include "server/http/HttpAnswer.h"
#include "server/http/HttpRequest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace server::console {

class ConsoleSessions {
public:
    using Clock = std::function<std::int64_t()>;

    struct Settings {
        std::int64_t idleSeconds = 1800;
        // Cookies get Secure when the public URL is https.
        bool secureCookie = false;
        Clock clock;
    };

    struct SignedIn {
        ConsoleSession session;
        // Set-Cookie's value.
        std::string cookie;
    };

    ConsoleSessions(Settings settings, ConsoleStore& store, accounts::AccountService& accounts);

    // The editor's new session, or the refusal to answer.
    std::variant<SignedIn, http::HttpAnswer> signIn(const std::string& email, const std::string& password,
                                                    const std::string& remoteAddress);
    // The session the request's cookie names, if any is live.
    platform::Result<std::optional<ConsoleSession>> sessionOf(const http::HttpRequest& request);
    platform::Status signOut(const http::HttpRequest& request);
    // Set-Cookie's value that clears the cookie.
    std::string clearingCookie() const;
    // Whether a change carries its session's token.
    static bool carriesCsrfToken(const http::HttpRequest& request, const ConsoleSession& session);

    static constexpr const char* cookieName = "brazzly_console";

private:
    static std::string cookieToken(const std::string& cookieHeader);
    static std::string digestOf(const std::string& token);
    std::string cookieAttributes() const;

    Settings m_settings;
    ConsoleStore& m_store;
    accounts::AccountService& m_accounts;
};

} // namespace server::console
