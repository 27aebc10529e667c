#include "platform/net/CurlHttpTransport.h"

#include "platform/net/FormEncoding.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Browsers keep about this many connections to one host; further transfers
// wait inside curl for a free one instead of crowding the server. Downloads
// have a smaller pool of their own beside the requests' one. Paced
// downloads are limited by their senders, so their pool sets no limit of
// its own (0 is none to curl): a list's pictures never queue behind
// another list's still on the wire.
constexpr long requestConnectionsPerHost = 6;
constexpr long downloadConnectionsPerHost = 4;
constexpr long pacedConnectionsPerHost = 0;
constexpr long maxRedirects = 5;

const char* const resendRefusedText =
    "The connection closed before an answer came; the request is not sent again";

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string trimLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

using SteadyClock = std::chrono::steady_clock;

// What one transfer has sent and heard, as curl's callbacks report it.
struct Exchange {
    // When the request first went on the wire; a transfer's time-out counts
    // from here, not from while it waited for a connection of its pool.
    std::optional<SteadyClock::time_point> sentAt;
    // The status line of the last answer; redirects and "100 Continue"
    // each bring their own, and the final one is the one that counts.
    std::string statusLine;
    int requestsSent = 0;
    bool answeredSinceSent = false;
    bool resendRefused = false;
};

} // namespace

struct CurlHttpTransport::Transfer {
    std::shared_ptr<HttpTransferState> state;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    void* multi = nullptr;
    // curl reads the form from here while the transfer runs.
    std::string form;
    std::string body;
    Exchange exchange;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    body->append(data, size * count);
    return size * count;
}

size_t collectStatusLine(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::string_view header(data, size * count);
    if (header.starts_with("HTTP/")) {
        exchange->statusLine = trimLineEnd(std::string(header));
        exchange->answeredSinceSent = true;
    }
    return size * count;
}

// curl calls this each time it is about to send the request: once, then
// once per redirect it follows (after that redirect's answer). A second
// call with no answer since the last one is curl resending on its own.
int sendOnlyOnce(void* user, char* /*remoteIp*/, char* /*localIp*/, int /*remotePort*/, int /*localPort*/)
{
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange->requestsSent > 0 && !exchange->answeredSinceSent) {
        exchange->resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    if (!exchange->sentAt)
        exchange->sentAt = SteadyClock::now();
    ++exchange->requestsSent;
    exchange->answeredSinceSent = false;
    return CURL_PREREQFUNC_OK;
}

long timeoutMilliseconds(double seconds)
{
    return std::max(1L, std::lround(seconds * 1000.0));
}

CURLM* newMulti(long connectionsPerHost)
{
    CURLM* multi = curl_multi_init();
    if (multi)
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connectionsPerHost);
    return multi;
}

void configure(CURL* easy, const HttpRequest& request, std::string& form)
{
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Addresses come from servers: never a local file or another protocol,
    // not even through a redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (request.method == HttpMethod::Post) {
        form = FormEncoding::encode(request.fields);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (request.timeoutSeconds) {
        // curl's own whole-transfer time-out would count the wait for a free
        // connection too; the poll keeps the time from the send instead
        // (finishOverdue). The connect, which curl counts from when the
        // transfer leaves that wait, gets the same limit.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMilliseconds(*request.timeoutSeconds));
    }
    if (request.redirects == Redirects::Follow) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    }
}

} // namespace

void CurlHttpTransport::MultiDeleter::operator()(void* multi) const
{
    curl_multi_cleanup(multi);
}

CurlHttpTransport::CurlHttpTransport()
{
    initialiseCurlOnce();
    m_requests.reset(newMulti(requestConnectionsPerHost));
    m_downloads.reset(newMulti(downloadConnectionsPerHost));
    m_pacedDownloads.reset(newMulti(pacedConnectionsPerHost));
}

void* CurlHttpTransport::multiFor(TransferPool pool) const
{
    switch (pool) {
    case TransferPool::Downloads: return m_downloads.get();
    case TransferPool::PacedDownloads: return m_pacedDownloads.get();
    case TransferPool::Requests: break;
    }
    return m_requests.get();
}

CurlHttpTransport::~CurlHttpTransport()
{
    // Easy handles leave the multi handle before either is cleaned up.
    while (!m_transfers.empty())
        remove(m_transfers.begin()->first);
}

void CurlHttpTransport::begin(std::shared_ptr<HttpTransferState> state)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->state = std::move(state);
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    transfer->multi = multiFor(transfer->state->request.pool);
    if (!transfer->multi || !easy) {
        // Answered at the next poll, like every other transfer.
        m_notStarted.push_back(std::move(transfer->state));
        return;
    }
    configure(easy, transfer->state->request, transfer->form);
    // Without this header curl may wait for a "100 Continue" before sending
    // a larger form.
    transfer->headers.reset(curl_slist_append(nullptr, "Expect:"));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer->exchange);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, sendOnlyOnce);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer->exchange);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    if (curl_multi_add_handle(transfer->multi, easy) != CURLM_OK) {
        m_notStarted.push_back(std::move(transfer->state));
        return;
    }
    m_transfers.emplace(easy, std::move(transfer));
    m_begun.push_back(easy);
}

void CurlHttpTransport::sendBegun()
{
    // One begun and cancelled in the same frame never goes out, as when
    // the poll is the first to see it.
    dropAbandoned();
    std::vector<void*> begun = std::exchange(m_begun, {});
    std::vector<void*> multis;
    for (void* easy : begun) {
        auto found = m_transfers.find(easy);
        if (found != m_transfers.end() && std::find(multis.begin(), multis.end(), found->second->multi) == multis.end())
            multis.push_back(found->second->multi);
    }
    auto waitingToSend = [&](void* multi) {
        return std::any_of(begun.begin(), begun.end(), [&](void* easy) {
            auto found = m_transfers.find(easy);
            return found != m_transfers.end() && found->second->multi == multi && !found->second->exchange.sentAt;
        });
    };
    for (void* multi : multis) {
        // A new connection is started by one call and found connected, and
        // the request sent, by the next: on loopback or a fast network that
        // is at once. One still connecting after that, or waiting for a free
        // connection of its pool, goes at a later poll.
        int running = 0;
        curl_multi_perform(multi, &running);
        if (waitingToSend(multi))
            curl_multi_perform(multi, &running);
    }
}

void CurlHttpTransport::poll(double /*clockSeconds*/)
{
    // curl keeps its own time for time-outs: they are about the network, not
    // about the frame clock.
    finishNotStarted();
    dropAbandoned();
    if (m_transfers.empty()) {
        m_begun.clear();
        return;
    }
    for (void* multi : {m_requests.get(), m_downloads.get(), m_pacedDownloads.get()}) {
        if (!multi)
            continue;
        int running = 0;
        curl_multi_perform(multi, &running);
        finishCompleted(multi);
    }
    finishOverdue();
    // Where no frame's end comes (a client polled by hand), the list keeps
    // only transfers still running.
    std::erase_if(m_begun, [this](void* easy) { return !m_transfers.contains(easy); });
}

void CurlHttpTransport::finishOverdue()
{
    const auto now = SteadyClock::now();
    std::vector<void*> overdue;
    for (const auto& [easy, transfer] : m_transfers) {
        const auto& timeout = transfer->state->request.timeoutSeconds;
        const auto& sentAt = transfer->exchange.sentAt;
        if (timeout && sentAt && now - *sentAt >= std::chrono::milliseconds(timeoutMilliseconds(*timeout)))
            overdue.push_back(easy);
    }
    for (void* easy : overdue) {
        Transfer& transfer = *m_transfers.at(easy);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *transfer.exchange.sentAt);
        std::shared_ptr<HttpTransferState> state = transfer.state;
        std::string text = "Operation timed out after " + std::to_string(waited.count()) + " milliseconds with " +
                           std::to_string(transfer.body.size()) + " bytes received";
        remove(easy);
        state->finish(HttpResult::connectionError(std::move(text)));
    }
}

void CurlHttpTransport::finishNotStarted()
{
    auto states = std::move(m_notStarted);
    m_notStarted.clear();
    for (auto& state : states)
        state->finish(HttpResult::connectionError("Could not start the HTTP transfer"));
}

void CurlHttpTransport::dropAbandoned()
{
    std::vector<void*> cancelled;
    for (const auto& [easy, transfer] : m_transfers) {
        // Cancelled by its owner, or ended by the client (a transport swap).
        if (transfer->state->finished())
            cancelled.push_back(easy);
    }
    for (void* easy : cancelled)
        remove(easy);
}

void CurlHttpTransport::finishCompleted(void* multi)
{
    int messagesLeft = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &messagesLeft)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto found = m_transfers.find(message->easy_handle);
        if (found == m_transfers.end())
            continue;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        m_transfers.erase(found);
        curl_multi_remove_handle(multi, transfer->easy.get());
        HttpResult result = resultOf(*transfer, message->data.result);
        transfer->state->finish(std::move(result));
    }
}

HttpResult CurlHttpTransport::resultOf(Transfer& transfer, int code)
{
    if (code != CURLE_OK) {
        if (transfer.exchange.resendRefused)
            return HttpResult::connectionError(resendRefusedText);
        std::string text = transfer.errorBuffer;
        if (text.empty())
            text = curl_easy_strerror(static_cast<CURLcode>(code));
        return HttpResult::connectionError(trimLineEnd(std::move(text)));
    }
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // Only a 2xx answer is the one asked for: a redirect not followed is an
    // HTML page about somewhere else, never data.
    HttpResult result = HttpResult::isSuccessStatus(static_cast<int>(status))
        ? HttpResult::success(static_cast<int>(status))
        : HttpResult::protocolError(static_cast<int>(status), transfer.exchange.statusLine);
    if (transfer.state->request.body == ResponseBody::Bytes)
        result.bytes.assign(transfer.body.begin(), transfer.body.end());
    else
        result.text = std::move(transfer.body);
    return result;
}

void CurlHttpTransport::remove(void* easy)
{
    auto found = m_transfers.find(easy);
    if (found == m_transfers.end())
        return;
    curl_multi_remove_handle(found->second->multi, easy);
    m_transfers.erase(found);
}

} // namespace platform
