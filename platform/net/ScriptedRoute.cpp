/*
 * Holds a route's script in one of two modes, a queue of ready answers or a responder function,
 * and next() serves from whichever is set. Adding an answer drops the responder, and setting a
 * responder clears the queue. Timing calls act through last() on the current mode, so they must
 * follow the reply they are meant for.
 */
#include "platform/net/ScriptedRoute.h"

#include <algorithm>
#include <utility>

namespace platform {

ScriptedRoute& ScriptedRoute::reply(std::string body, int status)
{
    return answer(ScriptedAnswer::text(std::move(body), status));
}

ScriptedRoute& ScriptedRoute::replyBytes(const std::vector<std::uint8_t>& body, int status)
{
    return answer(ScriptedAnswer::bytes(body, status));
}

ScriptedRoute& ScriptedRoute::failConnection(std::string message)
{
    return answer(ScriptedAnswer::connectionError(std::move(message)));
}

ScriptedRoute& ScriptedRoute::answer(ScriptedAnswer answer)
{
    m_responder = nullptr;
    m_answers.push_back(std::move(answer));
    return *this;
}

ScriptedRoute& ScriptedRoute::replyWith(Responder responder)
{
    m_answers.clear();
    // Cleared so that a hold or delay set for an earlier responder does not carry over.
    m_responderTiming = {};
    m_responder = std::move(responder);
    return *this;
}

ScriptedRoute& ScriptedRoute::afterFrames(int frames)
{
    last().delayFrames = frames;
    return *this;
}

ScriptedRoute& ScriptedRoute::afterSeconds(double seconds)
{
    last().delaySeconds = seconds;
    return *this;
}

ScriptedRoute& ScriptedRoute::hold()
{
    last().held = true;
    return *this;
}

ScriptedAnswer ScriptedRoute::next(const RecordedHttpRequest& request)
{
    if (m_responder) {
        ScriptedAnswer answer = m_responder(request);
        // The longer delay wins and either side can hold: 2 frames from the responder and 5 from
        // the route give 5.
        answer.delayFrames = std::max(answer.delayFrames, m_responderTiming.delayFrames);
        answer.delaySeconds = std::max(answer.delaySeconds, m_responderTiming.delaySeconds);
        answer.held = answer.held || m_responderTiming.held;
        return answer;
    }
    if (m_answers.empty())
        return ScriptedAnswer::text("");
    ScriptedAnswer answer = m_answers.front();
    // The final answer stays in the queue, so replies A and B serve A, B, B and so on.
    if (m_answers.size() > 1)
        m_answers.pop_front();
    return answer;
}

ScriptedAnswer& ScriptedRoute::last()
{
    if (m_responder)
        return m_responderTiming;
    // A timing given before any reply applies to an empty "200 OK".
    if (m_answers.empty())
        m_answers.push_back(ScriptedAnswer::text(""));
    return m_answers.back();
}

} // namespace platform
