#pragma once
// HttpTransport on libcurl's multi interface: every transfer runs inside a
// multi handle that poll() drives without blocking, so the frame loop keeps
// its pace and no thread is started per request. TLS is verified with
// libcurl's defaults.
//
// Three multi handles, three connection pools: API requests (at most 6
// connections to a host), downloads (at most 4), so slow pictures never hold
// a connection a request waits for, and paced downloads (no limit: their
// senders keep count, as the list cells do), so one list's pictures never
// wait behind another's.
//
// A time-out counts from when the request goes on the wire: a transfer that
// waits for a free connection of its pool is not running out of time.
//
// A transfer begun during a frame goes on the wire at that frame's end
// (sendBegun), not at the next frame's poll, so its answer can be read at
// that poll: on a fast network a request costs one frame, not two.
//
// A request goes on the wire at most once. curl sends a request again by
// itself when a reused connection closes before any answer came (and on a
// refused HTTP/2 stream); the server may have acted on the first copy, so
// such a transfer ends with a connection error instead. Keep-alive stays on
// for everything else.

#include "platform/net/HttpTransport.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class CurlHttpTransport final : public HttpTransport {
public:
    CurlHttpTransport();
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    void begin(std::shared_ptr<HttpTransferState> transfer) override;
    void poll(double clockSeconds) override;
    void sendBegun() override;
    std::size_t activeCount() const override { return m_transfers.size() + m_notStarted.size(); }

private:
    struct Transfer;
    struct MultiDeleter {
        void operator()(void* multi) const;
    };

    void finishNotStarted();
    void dropAbandoned();
    void finishCompleted(void* multi);
    // Ends the transfers whose time since their send is over their time-out.
    void finishOverdue();
    static HttpResult resultOf(Transfer& transfer, int curlCode);
    void remove(void* easy);
    void* multiFor(TransferPool pool) const;

    std::unique_ptr<void, MultiDeleter> m_requests;
    std::unique_ptr<void, MultiDeleter> m_downloads;
    std::unique_ptr<void, MultiDeleter> m_pacedDownloads;
    // Keyed by the easy handle, which is also how curl names a finished one.
    std::unordered_map<void*, std::unique_ptr<Transfer>> m_transfers;
    // Transfers curl could not take; they fail at the next poll.
    std::vector<std::shared_ptr<HttpTransferState>> m_notStarted;
    // Begun since the last sendBegun, by easy handle.
    std::vector<void*> m_begun;
};

} // namespace platform
