#pragma once
// What the links in the service's mails open: the verification link marks
// the address verified; the reset link shows a form that posts a new
// password back. Codes are used up by what they do and expire (see
// AccountLifetimes).

#include "server/accounts/AccountReply.h"
#include "server/accounts/AccountRequest.h"
#include "server/accounts/AccountServiceParts.h"

namespace server::accounts {

class LinkPages {
public:
    explicit LinkPages(AccountServiceParts& parts) : m_parts(parts) {}

    AccountReply verify(const AccountRequest& request);
    AccountReply resetForm(const AccountRequest& request);
    AccountReply resetSubmit(const AccountRequest& request);

private:
    AccountReply storeFailure(const platform::Error& error);

    AccountServiceParts& m_parts;
};

} // namespace server::accounts
