#include "platform/net/HttpTransfer.h"

#include <utility>

namespace platform {

HttpTransfer& HttpTransfer::operator=(HttpTransfer&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

const HttpResult& HttpTransfer::result() const
{
    static const HttpResult none = HttpResult::connectionError("No transfer");
    return m_state ? m_state->result : none;
}

void HttpTransfer::cancel()
{
    if (m_state && !m_state->done)
        m_state->cancelled = true;
}

WaitFor<HttpResult> HttpTransfer::finished() const
{
    auto state = m_state;
    // A cancelled or empty transfer never finishes; waiting on it is a
    // mistake the caller sees as a wait that does not end.
    return WaitFor<HttpResult>([state] { return state && state->done; },
                               [state] { return state->result; });
}

WaitFor<HttpResult> HttpTransfer::operator co_await() &&
{
    // Shared by both functions of the wait; it cancels the transfer when the
    // wait goes away unanswered (the waiting sequence was stopped).
    auto owner = std::make_shared<HttpTransfer>(std::move(*this));
    return WaitFor<HttpResult>([owner] { return owner->done(); },
                               [owner] { return std::move(owner->m_state->result); });
}

} // namespace platform
