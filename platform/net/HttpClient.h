#pragma once
// The app's HTTP client. It never blocks the main thread: requests go to a
// transport (libcurl's multi interface unless a test swaps in another),
// which the client polls from the frame loop, once per frame in step 4, just
// before waiting sequences resume. So an answer that arrives during a frame's
// poll reaches its sequence in the same frame. At the frame's end (step 9)
// the transport puts on the wire what was sent during the frame, so a
// request sent after step 4 is not left for the next frame's poll to send:
// its answer can come then instead.
//
//     HttpResult result = co_await HttpClient::current()->send(
//         HttpRequest::post(url + "/getRecipeDetails.php").withField("name", name));
//     if (!result.errorText.empty()) ...
//
// Requests follow no redirects unless they ask (HttpRequest::redirects).
// Only http and https addresses are fetched, redirects included: any other
// (file:, ftp:, gopher:, ...) ends as a connection error without reaching
// the transport, and curl is told the same on every transfer.

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/HttpTransport.h"
#include "platform/runtime/PollerHandle.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class HttpClient {
public:
    // Carries requests with libcurl.
    HttpClient();
    // Carries requests through `transport`, which must outlive the client
    // or be swapped out before it goes.
    explicit HttpClient(HttpTransport& transport);
    explicit HttpClient(std::unique_ptr<HttpTransport> transport);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The client made last, or null once that one is gone.
    static HttpClient* current();

    // Starts the request. Its answer comes in a later poll; the handle
    // cancels the request if dropped before then.
    [[nodiscard]] HttpTransfer send(HttpRequest request);

    // The time-out of downloads sent without one of their own, so that no
    // download holds its connection for ever. None: they may take as long
    // as they take.
    void setDefaultDownloadTimeout(std::optional<double> seconds) { m_defaultDownloadTimeout = seconds; }
    std::optional<double> defaultDownloadTimeout() const { return m_defaultDownloadTimeout; }

    // The longest any other request that names no time-out of its own may
    // take before it ends with a connection error, so that no answer is
    // waited for without end; none (the start) waits as long as it takes.
    void setDefaultTimeout(std::optional<double> seconds) { m_defaultTimeout = seconds; }
    std::optional<double> defaultTimeout() const { return m_defaultTimeout; }

    // The phone's signal, asked at every request and poll: while it says
    // none, new requests and those on their way end with a connection
    // error, as on a phone without signal. None set: always signal.
    void setSignalCheck(std::function<bool()> hasSignal) { m_hasSignal = std::move(hasSignal); }

    // Swaps the transport. Transfers still in flight on the old one end
    // with a connection error.
    void useTransport(HttpTransport& transport);
    void useTransport(std::unique_ptr<HttpTransport> transport);
    HttpTransport& transport() { return *m_transport; }

    // Sent, and neither answered nor cancelled yet.
    std::size_t transfersInFlight() const;

    // Runs by itself in every frame of the live runtime; callable by hand
    // where no runtime runs.
    void poll();
    // Runs by itself at the end of every frame.
    void sendBegun();

private:
    void keepPolled();
    void abandonInFlight(const char* reason);
    static double clockNow();

    std::unique_ptr<HttpTransport> m_ownedTransport;
    HttpTransport* m_transport = nullptr;
    std::vector<std::shared_ptr<HttpTransferState>> m_inFlight;
    // Not http or https: never handed to the transport.
    std::vector<std::shared_ptr<HttpTransferState>> m_refused;
    std::optional<double> m_defaultDownloadTimeout;
    std::optional<double> m_defaultTimeout;
    std::function<bool()> m_hasSignal;
    PollerHandle m_poller;
    PollerHandle m_frameEndPoller;
};

} // namespace platform
