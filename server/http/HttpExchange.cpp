/*
 * Sends at most one answer per request, whoever produces it: a handler, a timer or the release of
 * the last holder. Copies of an exchange share one State, and each path must win claim() before it
 * sends; the losers drop their answer.
 */
#include "server/http/HttpExchange.h"

#include <atomic>

namespace server::http {

struct HttpExchange::State {
    std::shared_ptr<const HttpRequest> request;
    std::shared_ptr<AnswerChannel> channel;
    std::atomic<bool> answered{false};
    std::string logNote;

    // exchange() returns the old value, so of several racing callers just the first gets true.
    bool claim() { return !answered.exchange(true); }

    ~State()
    {
        if (claim())
            channel->send(std::make_shared<HttpAnswer>(HttpAnswer::failure(500, "Internal Server Error")),
                          std::move(logNote));
    }
};

HttpExchange::HttpExchange(std::shared_ptr<const HttpRequest> request, std::shared_ptr<AnswerChannel> channel)
    : m_state(std::make_shared<State>())
{
    m_state->request = std::move(request);
    m_state->channel = std::move(channel);
}

HttpExchange::HttpExchange(HttpRequest request, std::shared_ptr<AnswerChannel> channel)
    : HttpExchange(std::make_shared<const HttpRequest>(std::move(request)), std::move(channel))
{
}

const HttpRequest& HttpExchange::request() const
{
    return *m_state->request;
}

bool HttpExchange::answer(HttpAnswer answer) const
{
    if (!m_state->claim())
        return false;
    m_state->channel->send(std::make_shared<const HttpAnswer>(std::move(answer)), std::move(m_state->logNote));
    return true;
}

bool HttpExchange::answer(SharedAnswer answer) const
{
    if (!m_state->claim())
        return false;
    m_state->channel->send(std::move(answer), std::move(m_state->logNote));
    return true;
}

void HttpExchange::answerAfter(std::chrono::milliseconds wait, std::function<HttpAnswer()> whenDue,
                               std::function<void()> whenGone) const
{
    if (whenGone) {
        // Once gone, nobody is left to answer: claiming it keeps the
        // release from answering 500 into a closed connection.
        m_state->channel->whenGone([state = std::weak_ptr<State>(m_state), whenGone = std::move(whenGone)] {
            // The weak pointer keeps this callback from holding State alive by itself and so
            // delaying the 500 on release.
            if (auto held = state.lock(); held && held->claim())
                whenGone();
        });
    }
    // The timer holds State strongly, so a parked exchange is not released, and answered 500, once
    // its handler returns. whenDue runs after the claim, so its work is skipped when an answer
    // came first.
    m_state->channel->startTimer(wait, [state = m_state, whenDue = std::move(whenDue)] {
        if (state->claim())
            state->channel->send(std::make_shared<const HttpAnswer>(whenDue()), std::move(state->logNote));
    });
}

void HttpExchange::noteForLog(std::string note) const
{
    // No lock guards the note, and sending moves it out, so a later one is lost.
    m_state->logNote = std::move(note);
}

bool HttpExchange::answered() const
{
    return m_state->answered.load();
}

} // namespace server::http
