#pragma once
// A small account service in memory, answering the app's account client
// through the harness's scripted HTTP backend the way brazzly-server's
// service does: form posts under /auth, JSON answers, failures as
// {"error": {"code", "message"}} with a status of 400 or more.
//
//     AppHarness app;
//     ScriptedAccountService accounts(app.backend());
//     app.settings().accountServiceUrl = ScriptedAccountService::serviceUrl;
//     accounts.addAccount("cook@example.com", "secret1");
//
// Tests can make an operation fail with a code (or without an answer), mark
// an address verified as the mail's link would, and look at the accounts.

#include "platform/net/ScriptedHttpBackend.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brazzly::test {

class ScriptedAccountService {
public:
    static constexpr const char* serviceUrl = "http://127.0.0.1:8080/auth";

    struct Account {
        std::string userId;
        std::string email;
        std::string password;
        std::string displayName;
        bool verified = false;
    };

    explicit ScriptedAccountService(platform::ScriptedHttpBackend& backend);
    // The routes point at this object.
    ScriptedAccountService(const ScriptedAccountService&) = delete;
    ScriptedAccountService& operator=(const ScriptedAccountService&) = delete;

    // Forgets every account, session, scripted answer and count.
    void reset();

    // Adds an account as if it had signed up earlier; returns its user id.
    std::string addAccount(const std::string& email, const std::string& password, bool verified = false);
    void verify(const std::string& email);
    // Ends every session of the address, as a password reset does.
    void endSessions(const std::string& email);
    const Account* account(const std::string& email) const;
    std::size_t accountCount() const { return m_accounts.size(); }

    // The next request of the operation ("signUp", "reauthenticate", ...)
    // fails with this code, or, with an empty code, finds no service.
    void failNext(const std::string& operation, const std::string& code);
    // The next request of the operation gets exactly this answer.
    void answerNext(const std::string& operation, platform::ScriptedAnswer answer);
    // Every further answer of the operation arrives that many frames late.
    void delayAnswers(const std::string& operation, int frames);
    // Every further health check finds no service, until it comes back.
    void goAway() { m_away = true; }
    void comeBack() { m_away = false; }

    // How many requests of the operation arrived.
    std::size_t callsTo(const std::string& operation) const;
    // Operations in the order they arrived.
    const std::vector<std::string>& operations() const { return m_operations; }
    // Addresses the verification and reset mails went to.
    std::vector<std::string> verificationMails;
    std::vector<std::string> resetMails;
    // Refresh tokens whose sessions were ended by a sign-out.
    std::vector<std::string> signedOut;

private:
    using Form = platform::RecordedHttpRequest;

    platform::ScriptedRoute& route(const std::string& operation);
    platform::ScriptedAnswer handle(const std::string& operation, const Form& request);
    platform::ScriptedAnswer signUp(const Form& request);
    platform::ScriptedAnswer signIn(const Form& request);
    platform::ScriptedAnswer withSession(const std::string& operation, const Form& request);
    platform::ScriptedAnswer refresh(const Form& request);
    platform::ScriptedAnswer sessionAnswer(const Account& account);
    Account* accountOfToken(const Form& request);

    platform::ScriptedHttpBackend& m_backend;
    std::map<std::string, Account> m_accounts; // by e-mail address
    std::map<std::string, std::string> m_sessions; // id token -> e-mail
    std::map<std::string, std::string> m_refreshTokens; // refresh token -> e-mail
    int m_lastSession = 0;
    std::map<std::string, platform::ScriptedAnswer> m_next; // operation -> its next answer
    std::vector<std::string> m_operations;
    int m_lastId = 0;
    bool m_away = false;
};

} // namespace brazzly::test
