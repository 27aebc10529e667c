#pragma once
// The owner's handle on one transfer, as HttpClient::send returns it.
// Dropping the handle before the answer came cancels the transfer, so a
// sequence that is stopped while it waits takes its request with it.
//
//     HttpResult result = co_await client.send(request);   // in a Sequence
//
// or, outside a sequence, keep the handle and look at done() each frame.

#include "platform/net/HttpResult.h"
#include "platform/net/HttpTransferState.h"
#include "platform/runtime/Sequence.h"

#include <memory>

namespace platform {

class [[nodiscard]] HttpTransfer {
public:
    HttpTransfer() = default;
    explicit HttpTransfer(std::shared_ptr<HttpTransferState> state) : m_state(std::move(state)) {}
    HttpTransfer(HttpTransfer&& other) noexcept = default;
    HttpTransfer& operator=(HttpTransfer&& other) noexcept;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    ~HttpTransfer() { cancel(); }

    // False for a default-made or moved-from handle.
    bool isValid() const { return static_cast<bool>(m_state); }
    bool done() const { return m_state && m_state->done; }
    bool isCancelled() const { return m_state && m_state->cancelled; }
    // Meaningful once done().
    const HttpResult& result() const;

    // Gives the transfer up unless it is already done; its answer is never
    // filled in. Safe to call more than once.
    void cancel();

    // A wait for the result that leaves this handle the owner.
    WaitFor<HttpResult> finished() const;
    // co_await on the handle itself: the wait takes the transfer over.
    WaitFor<HttpResult> operator co_await() &&;

private:
    std::shared_ptr<HttpTransferState> m_state;
};

} // namespace platform
