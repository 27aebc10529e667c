#include "platform/push/PushClient.h"

#include "platform/android/AndroidProfile.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/secure/SecureCredentialStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

using nlohmann::json;

std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// The answer's JSON object, or null when the request failed or the body is
// not one.
json objectOf(const HttpResult& result)
{
    if (!result.ok())
        return nullptr;
    json answer = json::parse(result.text, nullptr, false);
    return answer.is_object() ? answer : json(nullptr);
}

std::string textOf(const json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// One message of a poll's answer; entries of the wrong shape are skipped,
// so a message with a broken data entry still arrives with the rest.
std::optional<PushMessage> messageOf(const json& entry)
{
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_integer())
        return std::nullopt;
    PushMessage message;
    message.id = entry["id"].get<std::int64_t>();
    message.topic = textOf(entry, "topic");
    if (auto part = entry.find("notification"); part != entry.end() && part->is_object())
        message.notification = PushNotificationPart{textOf(*part, "title"), textOf(*part, "body")};
    if (auto data = entry.find("data"); data != entry.end() && data->is_array()) {
        for (const json& item : *data) {
            if (item.is_object() && item.contains("key") && item["key"].is_string())
                message.data.emplace_back(item["key"].get<std::string>(), textOf(item, "value"));
        }
    }
    return message;
}

bool isUnknownDevice(const HttpResult& result)
{
    if (result.status != 404)
        return false;
    json answer = json::parse(result.text, nullptr, false);
    return answer.is_object() && textOf(answer, "error") == "UnknownDevice";
}

std::string failureText(const HttpResult& result)
{
    return result.errorText.empty() ? std::string("the answer cannot be read") : result.errorText;
}

} // namespace

PushClient::PushClient(HttpClient& http, Settings settings, AndroidProfile* phone)
    : m_http(http), m_settings(std::move(settings)), m_phone(phone)
{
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
        const std::string asked = m_token.empty() ? keptToken() : m_token;
        Status registered;
        co_await registerDevice(registered, asked);
        if (!registered) {
            log("registering failed: " + registered.errorText());
            co_await seconds(m_settings.retrySeconds);
            continue;
        }
        const bool newToken = m_token != asked;
        if (newToken)
            keepToken();
        // A new token after the service forgot the device: the topics asked
        // for before are subscribed again. The first time, the waiting
        // subscriptions go on by themselves.
        if (again && newToken) {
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
    const json answer = objectOf(result);
    const std::string token = answer.is_object() ? textOf(answer, "token") : std::string();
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
    request.withField("token", m_token)
        .withField("after", std::to_string(m_lastMessageId))
        .withField("wait", std::to_string(m_settings.pollWaitSeconds));
    // Longer than the service's own wait, so only a lost answer times out.
    request.withTimeout(m_settings.pollWaitSeconds + 15.0);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    if (isUnknownDevice(result)) {
        deviceUnknown = true;
        co_return;
    }
    const json answer = objectOf(result);
    if (!answer.is_object() || !answer.contains("messages") || !answer["messages"].is_array()) {
        log("polling failed: " + failureText(result));
        co_await seconds(m_settings.retrySeconds);
        co_return;
    }
    for (const json& entry : answer["messages"]) {
        std::optional<PushMessage> message = messageOf(entry);
        if (!message || message->id <= m_lastMessageId)
            continue;
        m_lastMessageId = message->id;
        deliver(*message);
    }
}

// --- Topics --------------------------------------------------------------------

void PushClient::subscribe(const std::string& topic, std::function<void(Status)> done)
{
    if (std::find(m_wanted.begin(), m_wanted.end(), topic) == m_wanted.end())
        m_wanted.push_back(topic);
    if (!m_worker.runtime()) {
        log("not subscribed to " + topic + ": no runtime existed when the push client was made");
        return;
    }
    m_worker.startSequence(subscribeNow(topic, std::move(done)));
}

Sequence PushClient::subscribeNow(std::string topic, std::function<void(Status)> done)
{
    startRegistering();
    WaitFor<void> registered([this] { return !m_token.empty(); });
    co_await registered;
    HttpRequest request = HttpRequest::post(m_settings.serviceUrl + "/subscribe");
    request.withField("token", m_token).withField("topic", topic);
    HttpTransfer transfer = m_http.send(std::move(request));
    HttpResult result = co_await std::move(transfer);
    const json answer = objectOf(result);
    Status outcome;
    if (answer.is_object() && textOf(answer, "topic") == topic) {
        if (std::find(m_subscribed.begin(), m_subscribed.end(), topic) == m_subscribed.end())
            m_subscribed.push_back(topic);
    } else {
        outcome = makeError("subscribing to " + topic + " failed: " + failureText(result));
    }
    if (done)
        done(outcome);
}

} // namespace platform
