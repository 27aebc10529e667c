#include "platform/net/HttpClient.h"

#include "platform/base/WebAddress.h"
#include "platform/net/CurlHttpTransport.h"
#include "platform/runtime/Runtime.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

HttpClient* currentClient = nullptr;

} // namespace

HttpClient::HttpClient() : HttpClient(std::make_unique<CurlHttpTransport>()) {}

HttpClient::HttpClient(HttpTransport& transport) : m_transport(&transport)
{
    currentClient = this;
    keepPolled();
}

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport)
    : m_ownedTransport(std::move(transport)), m_transport(m_ownedTransport.get())
{
    currentClient = this;
    keepPolled();
}

HttpClient::~HttpClient()
{
    abandonInFlight("The HTTP client was shut down");
    // A client made later may be the current one by now, and has to stay so.
    if (currentClient == this)
        currentClient = nullptr;
}

HttpClient* HttpClient::current()
{
    return currentClient;
}

HttpTransfer HttpClient::send(HttpRequest request)
{
    if (request.pool != TransferPool::Requests && !request.timeoutSeconds)
        request.timeoutSeconds = m_defaultDownloadTimeout;
    auto state = std::make_shared<HttpTransferState>();
    state->request = std::move(request);
    if (!state->request.timeoutSeconds)
        state->request.timeoutSeconds = m_defaultTimeout;
    state->sentAt = clockNow();
    keepPolled();
    if (m_hasSignal && !m_hasSignal()) {
        // Never leaves the phone: ended at the next poll.
        m_inFlight.push_back(state);
        return HttpTransfer(std::move(state));
    }
    if (isWebAddress(state->request.url))
        m_transport->begin(state);
    else
        m_refused.push_back(state); // answered at the next poll, like the rest
    m_inFlight.push_back(state);
    return HttpTransfer(std::move(state));
}

void HttpClient::useTransport(HttpTransport& transport)
{
    // Transfers are ended while the old transport still exists; the reset below destroys it if the
    // client owned it.
    abandonInFlight("The HTTP transport was replaced");
    m_transport = &transport;
    m_ownedTransport.reset();
}

void HttpClient::useTransport(std::unique_ptr<HttpTransport> transport)
{
    abandonInFlight("The HTTP transport was replaced");
    m_ownedTransport = std::move(transport);
    m_transport = m_ownedTransport.get();
}

std::size_t HttpClient::transfersInFlight() const
{
    // Finished states stay listed until the next poll removes them, so they are not counted.
    return static_cast<std::size_t>(std::count_if(m_inFlight.begin(), m_inFlight.end(),
                                                  [](const auto& state) { return !state->finished(); }));
}

void HttpClient::poll()
{
    for (auto& state : std::exchange(m_refused, {}))
        state->finish(HttpResult::connectionError("only http and https addresses are fetched"));
    if (m_hasSignal && !m_hasSignal()) {
        // The transport drops what is finished at its poll below.
        for (auto& state : m_inFlight)
            state->finish(HttpResult::connectionError("no signal"));
    }
    m_transport->poll(clockNow());
    std::erase_if(m_inFlight, [](const auto& state) { return state->finished(); });
}

void HttpClient::sendBegun()
{
    m_transport->sendBegun();
}

void HttpClient::keepPolled()
{
    // A runtime made after this client (a new test, a restart) gets the
    // poller at the next request.
    if (m_poller.isRegistered())
        return;
    if (Runtime* runtime = Runtime::current()) {
        m_poller = runtime->addPoller([this] { poll(); });
        m_frameEndPoller = runtime->addFrameEndPoller([this] { sendBegun(); });
    }
}

void HttpClient::abandonInFlight(const char* reason)
{
    for (auto& state : m_inFlight) {
        if (!state->finished())
            state->finish(HttpResult::connectionError(reason));
    }
    m_inFlight.clear();
    m_refused.clear();
}

double HttpClient::clockNow()
{
    const Runtime* runtime = Runtime::current();
    return runtime ? runtime->clock().time() : 0.0;
}

} // namespace platform
