/*
 * Turns a scripted answer into the result a request receives. The body stays one byte string until
 * resultFor() sees which form the request wants.
 */
#include "platform/net/ScriptedAnswer.h"

#include <utility>

namespace platform {

ScriptedAnswer ScriptedAnswer::text(std::string body, int status)
{
    ScriptedAnswer answer;
    // 204 counts as success, 302 and 404 as protocol errors.
    answer.kind = HttpResult::isSuccessStatus(status) ? HttpResultKind::Success : HttpResultKind::ProtocolError;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::bytes(const std::vector<std::uint8_t>& body, int status)
{
    // Copies by length, one char per byte, so zero bytes inside a picture survive.
    return text(std::string(body.begin(), body.end()), status);
}

ScriptedAnswer ScriptedAnswer::connectionError(std::string message)
{
    ScriptedAnswer answer;
    answer.kind = HttpResultKind::ConnectionError;
    answer.status = 0;
    answer.errorText = std::move(message);
    return answer;
}

HttpResult ScriptedAnswer::resultFor(const HttpRequest& request) const
{
    HttpResult result;
    switch (kind) {
    case HttpResultKind::ConnectionError:
        // Leaves before the body is copied, so a body set on a connection error is dropped.
        return HttpResult::connectionError(errorText);
    case HttpResultKind::ProtocolError:
        result = HttpResult::protocolError(status);
        break;
    case HttpResultKind::Success:
        result = HttpResult::success(status);
        break;
    }
    if (request.body == ResponseBody::Bytes)
        result.bytes.assign(body.begin(), body.end());
    else
        result.text = body;
    return result;
}

} // namespace platform
