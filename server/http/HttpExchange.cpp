/*
 * Lets at most one answer out per exchange. Copies of an HttpExchange share one State, and whoever
 * first flips its flag, be it a handler, the timer or the State's destructor, is the one that
 * calls send().
 */
#include "server/http/HttpExchange.h"

#include <atomic>

namespace server::http {

struct HttpExchange::State {
    std::shared_ptr<const HttpRequest> request;
    std::shared_ptr<AnswerChannel> channel;
    std::atomic<bool> answered{false};

    // The old value comes back, so of two racing threads one reads false and wins; the other reads
    // true and drops its answer.
    bool claim() { return !answered.exchange(true); }

    ~State()
    {
        if (claim())
            channel->send(std::make_shared<HttpAnswer>(HttpAnswer::failure(500, "Internal Server Error")));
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
    m_state->channel->send(std::make_shared<const HttpAnswer>(std::move(answer)));
    return true;
}

bool HttpExchange::answer(SharedAnswer answer) const
{
    if (!m_state->claim())
        return false;
    m_state->channel->send(std::move(answer));
    return true;
}

void HttpExchange::answerAfter(std::chrono::milliseconds wait, std::function<HttpAnswer()> whenDue) const
{
    // Capturing the state keeps a parked exchange alive after its handler returns. whenDue runs
    // only after the claim, so it is not called once an answer has gone out.
    m_state->channel->startTimer(wait, [state = m_state, whenDue = std::move(whenDue)] {
        if (state->claim())
            state->channel->send(std::make_shared<const HttpAnswer>(whenDue()));
    });
}

bool HttpExchange::answered() const
{
    return m_state->answered.load();
}

} // namespace server::http
