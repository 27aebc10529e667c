#pragma once
// The seam between HttpClient and whatever carries its requests: libcurl in
// the app, a scripted backend in tests.

#include "platform/net/HttpTransferState.h"

#include <memory>

namespace platform {

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Takes a new transfer. Its answer comes later, through
    // HttpTransferState::finish, during a poll; never inside begin().
    virtual void begin(std::shared_ptr<HttpTransferState> transfer) = 0;

    // Moves every transfer on without blocking, finishes those that are
    // complete and drops the cancelled ones. Called once per frame;
    // clockSeconds is the runtime's clock.
    virtual void poll(double clockSeconds) = 0;

    // Puts the transfers begun since the last call on their way without
    // blocking; finishes nothing (answers still come at a poll). Called at
    // the end of each frame, so what a frame sends after its poll is not
    // left waiting for the next frame's.
    virtual void sendBegun() {}

    // Transfers taken and neither finished nor dropped yet.
    virtual std::size_t activeCount() const = 0;
};

} // namespace platform
