#pragma once
// HttpTransport on libcurl's multi interface: every transfer runs inside one
// multi handle that poll() drives without blocking, so the frame loop keeps
// its pace and no thread is started per request. TLS is verified with
// libcurl's defaults.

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
    std::size_t activeCount() const override { return m_transfers.size() + m_notStarted.size(); }

private:
    struct Transfer;
    struct MultiDeleter {
        void operator()(void* multi) const;
    };

    void finishNotStarted();
    void dropAbandoned();
    void finishCompleted();
    static HttpResult resultOf(Transfer& transfer, int curlCode);
    void remove(void* easy);

    std::unique_ptr<void, MultiDeleter> m_multi;
    // Keyed by the easy handle, which is also how curl names a finished one.
    std::unordered_map<void*, std::unique_ptr<Transfer>> m_transfers;
    // Transfers curl could not take; they fail at the next poll.
    std::vector<std::shared_ptr<HttpTransferState>> m_notStarted;
};

} // namespace platform
