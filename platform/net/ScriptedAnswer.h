#pragma once
// One answer a ScriptedHttpBackend gives: what comes back, and when.

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ScriptedAnswer {
    HttpResultKind kind = HttpResultKind::Success;
    int status = 200;
    // Body bytes; handed back as text or bytes as the request asks.
    std::string body;
    // Error text of a connection error.
    std::string errorText;

    // Extra frames to wait beyond the next poll.
    int delayFrames = 0;
    // Runtime-clock seconds to wait after the request was sent. A request
    // whose own time-out is shorter times out instead, as on a network.
    double delaySeconds = 0.0;
    // Kept back until ScriptedHttpBackend::release().
    bool held = false;

    // A status other than 2xx makes a protocol error with the usual status line.
    static ScriptedAnswer text(std::string body, int status = 200);
    static ScriptedAnswer bytes(const std::vector<std::uint8_t>& body, int status = 200);
    static ScriptedAnswer connectionError(std::string message = "Couldn't connect to server");

    HttpResult resultFor(const HttpRequest& request) const;
};

} // namespace platform
