#pragma once
// The answers a ScriptedHttpBackend gives for one path, in order. Each
// reply adds an answer; the last one repeats for every further request.
// afterFrames, afterSeconds and hold change the answer added last.
//
//   backend.on("/getRecipeDetails.php").reply("").reply(detailsJson).hold();

#include "platform/net/RecordedHttpRequest.h"
#include "platform/net/ScriptedAnswer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class ScriptedRoute {
public:
    using Responder = std::function<ScriptedAnswer(const RecordedHttpRequest&)>;

    ScriptedRoute& reply(std::string body, int status = 200);
    ScriptedRoute& replyBytes(const std::vector<std::uint8_t>& body, int status = 200);
    ScriptedRoute& failConnection(std::string message = "Couldn't connect to server");
    ScriptedRoute& answer(ScriptedAnswer answer);
    // Builds each answer from the request, for answers that depend on the
    // form; replaces any answers given so far. A timing set after it applies
    // to every answer it builds.
    ScriptedRoute& replyWith(Responder responder);

    ScriptedRoute& afterFrames(int frames);
    ScriptedRoute& afterSeconds(double seconds);
    ScriptedRoute& hold();

    // The answer for the next request; moves on to the following answer.
    ScriptedAnswer next(const RecordedHttpRequest& request);

private:
    ScriptedAnswer& last();

    std::deque<ScriptedAnswer> m_answers;
    Responder m_responder;
    // Timing given after replyWith; applies to each answer it builds.
    ScriptedAnswer m_responderTiming;
};

} // namespace platform
