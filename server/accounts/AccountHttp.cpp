/*
 * Carries requests and replies between the HTTP layer and the account service: requestOf parses
 * the query string where the method calls for it, and answerOf moves the reply's strings and
 * headers into the answer.
 */
#include "server/accounts/AccountHttp.h"

#include "server/http/RequestTarget.h"

namespace server::accounts {

AccountRequest AccountHttp::requestOf(const http::HttpRequest& request)
{
    AccountRequest incoming{request.method, request.path, {}, request.contentType, request.body,
                            request.remoteAddress};
    if (request.method == "GET" || request.method == "HEAD")
        incoming.query = http::RequestTarget::queryFields(request.query);
    return incoming;
}

http::HttpAnswer AccountHttp::answerOf(AccountReply reply)
{
    http::HttpAnswer answer{reply.status, std::move(reply.contentType), std::move(reply.body), {}, {}};
    answer.headers = std::move(reply.headers);
    return answer;
}

} // namespace server::accounts
