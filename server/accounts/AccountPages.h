#pragma once
// The few HTML pages of the account service: what a verification link
// shows, the password-reset form and its outcome, and the outbox listing of
// development mode. Every text that comes from a request, an account or a
// mail goes through escape().

#include "server/accounts/OutboxMail.h"

#include <string>
#include <string_view>
#include <vector>

namespace server::accounts {

class AccountPages {
public:
    static std::string escape(std::string_view text);

    static std::string emailVerified(const std::string& email);
    static std::string linkNotValid();
    // `problem` is shown above the form when not empty.
    static std::string resetForm(const std::string& action, const std::string& code, const std::string& email,
                                 const std::string& problem);
    static std::string passwordChanged(const std::string& email);
    static std::string outbox(const std::vector<OutboxMail>& mails);
    static std::string failure(const std::string& message);

private:
    static std::string page(const std::string& title, const std::string& bodyHtml);
};

} // namespace server::accounts
