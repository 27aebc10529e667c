/*
 * Builds finished results for a transfer: each factory starts from a default HttpResult, sets the
 * kind and fills in just what that kind needs. Body text and bytes stay empty here and are left to
 * the caller. statusLine supplies the error text when a protocol error brings no line of its own.
 */
#include "platform/net/HttpResult.h"

#include <utility>

namespace platform {

namespace {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

} // namespace

HttpResult HttpResult::success(int status)
{
    HttpResult result;
    result.kind = HttpResultKind::Success;
    result.status = status;
    return result;
}

HttpResult HttpResult::protocolError(int status, std::string line)
{
    HttpResult result;
    result.kind = HttpResultKind::ProtocolError;
    result.status = status;
    // The fallback keeps errorText from being empty, since callers read an empty one as success.
    result.errorText = line.empty() ? statusLine(status) : std::move(line);
    return result;
}

HttpResult HttpResult::connectionError(std::string message)
{
    HttpResult result;
    result.kind = HttpResultKind::ConnectionError;
    // An empty message is replaced for the same reason; status keeps its default of 0.
    result.errorText = message.empty() ? "Connection error" : std::move(message);
    return result;
}

std::string HttpResult::statusLine(int status)
{
    std::string line = "HTTP/1.1 " + std::to_string(status);
    const std::string reason = reasonPhrase(status);
    // A code without a phrase ends after the number: 418 gives "HTTP/1.1 418" with no trailing
    // space.
    if (!reason.empty())
        line += " " + reason;
    return line;
}

} // namespace platform
