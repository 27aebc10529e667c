#pragma once
// The account service on the HTTP layer: a request as the service reads it
// (the query only for GET and HEAD, where the links carry their codes; a
// POST's fields are in its body) and its reply as the layer writes it.

#include "server/accounts/AccountReply.h"
#include "server/accounts/AccountRequest.h"
#include "server/http/HttpAnswer.h"
#include "server/http/HttpRequest.h"

namespace server::accounts {

class AccountHttp {
public:
    static AccountRequest requestOf(const http::HttpRequest& request);
    static http::HttpAnswer answerOf(AccountReply reply);
};

} // namespace server::accounts
