#pragma once
// How a transfer ended. A caller first looks at errorText (or ok()): any
// error text means the answer must not be used.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class HttpResultKind {
    Success,
    // No answer: refused connection, unknown host, time-out, bad address,
    // a transfer given up.
    ConnectionError,
    // The server answered with a status other than 2xx: an error, or a
    // redirect that was not followed.
    ProtocolError,
};

struct HttpResult {
    HttpResultKind kind = HttpResultKind::ConnectionError;
    // 0 when no HTTP answer arrived.
    int status = 0;
    // Empty on success; the status line ("HTTP/1.1 404 Not Found") for a
    // protocol error; the transport's own message for a connection error.
    std::string errorText;
    // The body, filled according to the request's ResponseBody choice. A
    // protocol error keeps the server's error page here.
    std::string text;
    std::vector<std::uint8_t> bytes;

    bool ok() const { return kind == HttpResultKind::Success; }

    static HttpResult success(int status);
    static HttpResult protocolError(int status, std::string statusLine = {});
    static HttpResult connectionError(std::string message);

    // 200 to 299: the only answers that carry what was asked for.
    static bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

    // "HTTP/1.1 404 Not Found" for 404, for answers whose own status line
    // is unknown.
    static std::string statusLine(int status);
};

} // namespace platform
