#pragma once
// The state one transfer shares between its owner (HttpTransfer), the
// client and the transport that carries it. Only the main thread touches it,
// and finishing a transfer only fills it in: waiters notice at their next
// look, so a transport never runs its callers' code.

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResult.h"

#include <utility>

namespace platform {

struct HttpTransferState {
    HttpRequest request;
    // The runtime clock when the request was handed to the transport.
    double sentAt = 0.0;
    bool done = false;
    // Set when the owner let go before the answer came; the transport then
    // drops the transfer at its next poll and the result is never filled.
    bool cancelled = false;
    HttpResult result;

    bool finished() const { return done || cancelled; }

    void finish(HttpResult answer)
    {
        if (finished())
            return;
        result = std::move(answer);
        done = true;
    }
};

} // namespace platform
