/*
 * Registers the device with the push service, polls it for messages and subscribes topics. One
 * endless sequence, registerAndPoll, does the first two; each subscription is a sequence of its
 * own that waits until m_token is filled. That token is the state they share: registerDevice sets
 * it, polls and subscriptions send it, and it is cleared when the service no longer knows the
 * device, which makes later subscriptions wait again. The sequences run on m_worker, so none is
 * started when it has no runtime.
 */
#include "platform/push/PushClient.h"

#include "platform/android/AndroidProfile.h"
#include "platform/net/HttpClient.h"
#include "platform/push/PushAnswer.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// Both signs are needed: a 404 without that error text, say from a wrong path, is an ordinary
// failure and leads to a retry, not to a new registration.
bool isUnknownDevice(const HttpResult& result)
{
    return result.status == 404 && PushAnswer::saysUnknownDevice(result.text);
}

std::string failureText(const HttpResult& result)
{
    return result.errorText.empty() ? std::string("the answer cannot be read") : result.errorText;
}

} // namespace

PushClient::PushClient(HttpClient& http, Settings settings, AndroidProfile* phone)
    : m_http(http), m_settings(std::move(settings)), m_phone(phone)
{
    // The routes are added with a leading slash, so an address ending in "/push/" would otherwise
    // give "/push//poll".
    m_settings.serviceUrl = withoutTrailingSlash(std::move(m_settings.serviceUrl));
}

PushClient::~PushClient()
{
    // Ends the poll and every request in flight while the members they use
    // still exist.
    m_worker.destroy();
}

void PushClient::log(const std::string& line) const
{
    debugLog("push: " + line);
}

// --- Permission -------------------------------------------------------------

void PushClient::requestPermission(std::function<void(bool granted)> done)
{
    if (m_phone) {
        m_phone->requestPermission(
            AndroidProfile::postNotifications, [done](const std::string&) { if (done) done(true); },
            [done](const std::string&) { if (done) done(false); });
        return;
    }
    // The posted function holds done and not this, so it does not depend on the client still
    // existing in that frame.
    if (Runtime* runtime = m_worker.runtime()) {
        runtime->post([done] { if (done) done(true); });
        return;
    }
    log("the permission request was not answered: no runtime existed when the push client was made");
}

// --- Listeners ----------------------------------------------------------------

PushClient::ListenerId PushClient::addMessageListener(MessageListener listener)
{
    const ListenerId id = m_nextListener++;
    m_messageListeners.emplace(id, std::move(listener));
    // The waiting list is emptied before delivery, so if the new listener removes itself halfway,
    // deliver() puts the remaining messages back for the next one. The listener runs here before
    // the caller has its id.
    for (const PushMessage& message : std::exchange(m_undelivered, {}))
        deliver(message);
    return id;
}

void PushClient::removeMessageListener(ListenerId id)
{
    m_messageListeners.erase(id);
}

PushClient::ListenerId PushClient::addTokenListener(TokenListener listener)
{
    const ListenerId id = m_nextListener++;
    m_tokenListeners.emplace(id, std::move(listener));
    if (!m_token.empty()) {
        // As after a registration: never inside the call that added it.
        if (Runtime* runtime = m_worker.runtime()) {
            // The posted call can outlive the client, and the listener may be removed before it
            // runs; m_alive and the lookup by id cover the two cases. The token is read at that
            // time, as it may have been cleared or replaced.
            runtime->post([this, id, alive = std::weak_ptr<const bool>(m_alive)] {
                if (!alive.lock())
                    return;
                auto found = m_tokenListeners.find(id);
                if (found != m_tokenListeners.end() && !m_token.empty())
                    found->second(m_token);
            });
        }
    }
    startRegistering();
    return id;
}

void PushClient::removeTokenListener(ListenerId id)
{
    m_tokenListeners.erase(id);
}

void PushClient::deliver(const PushMessage& message)
{
    if (m_messageListeners.empty()) {
        m_undelivered.push_back(message);
        return;
    }
    // A listener may add or remove listeners; walk a copy.
    auto listeners = m_messageListeners;
    for (auto& [id, listener] : listeners) {
        // The copy still holds listeners that an earlier one in this loop removed; they are
        // skipped. One added meanwhile is not in the copy and starts with the next message.
        if (m_messageListeners.contains(id))
            listener(message);
    }
}

void PushClient::notifyToken()
{
    auto listeners = m_tokenListeners;
    for (auto& [id, listener] : listeners) {
        if (m_tokenListeners.contains(id))
            listener(m_token);
    }
}

// --- Registration and polling ----------------------------------------------------

void PushClient::startRegistering()
{
    // Once set, the flag is not cleared, so a client runs one registerAndPoll loop however many
    // listeners and subscriptions call this.
    if (m_registering)
        return;
    if (!m_worker.runtime()) {
        log("the device was not registered: no runtime existed when the push client was made");
        return;
    }
    m_registering = true;
    m_worker.startSequence(registerAndPoll());
}

Sequence PushClient::registerAndPoll()
{
    bool again = false;
    for (;;) {
        // A copy is needed: registerDevice overwrites m_token, and the comparison below needs the
        // token that was sent.
        const std::string asked = m_token.empty() ? keptToken() : m_token;
        Status registered;
        co_await registerDevice(registered, asked);
        if (!registered) {
            log("registering failed: " + registered.errorText());
            co_await seconds(m_settings.retrySeconds);
            continue;
        }
        // An equal token means the service kept the device, so there is nothing new to store and
        // no topic to subscribe again.
        const bool newToken = m_token != asked;
        if (newToken)
            keepToken();
        // A new token after the service forgot the device: the topics asked
        // for before are subscribed again. The first time, the waiting
        // subscriptions go on by themselves.
        if (again && newToken) {
            // The confirmations were given for the old token, so the list starts over and fills as
            // answers for the new one come in.
            m_subscribed.clear();
            for (const std::string& topic : m_wanted)
                m_worker.startSequence(subscribeNow(topic, {}));
        }
        again = true;
        notifyToken();
        bool deviceUnknown = false;
        while (!deviceUnknown)
            co_await pollOnce(deviceUnknown);
        log("the service no longer knows this device; registering again");
        // Clearing the token sends new subscriptions back to waiting. The copy in the device store
        // stays and is sent with the next registration, which the service may answer with another
        // token.
        m_token.clear();
    }
}

std::string PushClient::keptToken() const
{
    if (!m_settings.deviceStore)
        return {};
    auto kept = m_settings.deviceStore->get(m_settings.deviceName);
    if (!kept) {
        log("reading the kept device token failed: " + kept.errorText());
        return {};
    }
    return kept->value_or("");
}

void PushClient::keepToken()
{
    if (!m_settings.deviceStore)
        return;
    if (auto kept = m_settings.deviceStore->set(m_settings.deviceName, m_token); !kept)
        log("keeping the device token failed: " + kept.errorText());
}

Sequence PushClient::registerDevice(Status& outcome, std::string kept)
{
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/register");
    // A known token keeps its device; an unknown one gets a new token.
    if (!kept.empty())
        request.withField("token", kept);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    const std::string token = result.ok() ? PushAnswer::registeredToken(result.text) : std::string();
    if (token.empty()) {
        outcome = makeError(failureText(result));
        co_return;
    }
    m_token = token;
    // Messages sent before this registration were never for this device.
    m_lastMessageId = 0;
    outcome = {};
}

Sequence PushClient::pollOnce(bool& deviceUnknown)
{
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/poll");
    // With the default wait of 25 seconds the service may hold the poll that long, and the request
    // gives up after 40.
    request.withField("token", m_token)
        .withField("after", std::to_string(m_lastMessageId))
        .withField("wait", std::to_string(m_settings.pollWaitSeconds));
    // Longer than the service's own wait, so only a lost answer times out.
    request.withTimeout(m_settings.pollWaitSeconds + 15.0);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    // Checked before the pause below, so the client registers again at once instead of waiting out
    // retrySeconds.
    if (isUnknownDevice(result)) {
        deviceUnknown = true;
        co_return;
    }
    std::optional<std::vector<PushMessage>> messages;
    if (result.ok())
        messages = PushAnswer::pollMessages(result.text);
    if (!messages) {
        log("polling failed: " + failureText(result));
        co_await seconds(m_settings.retrySeconds);
        co_return;
    }
    // newMessages moves m_lastMessageId on before the first listener runs, so the next poll asks
    // for what comes after this batch.
    for (const PushMessage& message : PushAnswer::newMessages(std::move(*messages), m_lastMessageId))
        deliver(message);
}

// --- Topics --------------------------------------------------------------------

void PushClient::subscribe(const std::string& topic, std::function<void(Status)> done)
{
    // The topic stays listed even if its request fails, so the next new token asks for it again. A
    // topic given twice is listed once, though each call starts its own request.
    if (std::find(m_wanted.begin(), m_wanted.end(), topic) == m_wanted.end())
        m_wanted.push_back(topic);
    if (!m_worker.runtime()) {
        log("not subscribed to " + topic + ": no runtime existed when the push client was made");
        return;
    }
    m_worker.startSequence(subscribeNow(topic, std::move(done)));
}

// The topic is taken by value: it may come from m_wanted, which can change while this sequence
// waits.
Sequence PushClient::subscribeNow(std::string topic, std::function<void(Status)> done)
{
    startRegistering();
    WaitFor<void> registered([this] { return !m_token.empty(); });
    co_await registered;
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/subscribe");
    request.withField("token", m_token).withField("topic", topic);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    Status outcome;
    // The answer must name the very topic asked for; a good status alone does not count as a
    // subscription.
    if (result.ok() && PushAnswer::confirmedTopic(result.text) == topic) {
        if (std::find(m_subscribed.begin(), m_subscribed.end(), topic) == m_subscribed.end())
            m_subscribed.push_back(topic);
    } else {
        outcome = makeError("subscribing to " + topic + " failed: " + failureText(result));
    }
    if (done)
        done(outcome);
}

} // namespace platform
