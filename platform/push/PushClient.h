#pragma once
// The app's client of brazzly-server's push service (see
// server/push/PushService.h for the routes): the notification permission,
// the device's registration token, topic subscriptions and the messages
// sent to those topics.
//
//     PushClient push(http, {.serviceUrl = settings.pushServiceUrl}, &android);
//     push.requestPermission([&](bool granted) {
//         push.addTokenListener([&](const std::string&) { push.subscribe("BZY_ANDROID", {}); });
//         push.addMessageListener([](const PushMessage& message) { ... });
//     });
//
// Adding the first token listener registers the device; the token then
// reaches every token listener, and one added later gets it in the next
// frame. Given a secure credential store (Settings::deviceStore), the token
// is kept there and sent back when registering on a later start, so the
// service keeps the device (and its topics) instead of making a new one;
// when the service answers with another token, that one is kept and the
// topics asked for are subscribed again. Once registered the client long-polls the service without end,
// from step sequences on its own component, so everything (listeners,
// completions) runs on the main thread inside Runtime::frame. Messages that
// arrive before any message listener wait for the first one. A failed poll
// is tried again after Settings::retrySeconds; when the service no longer
// knows the device (it was restarted) the client registers again, gets a
// new token (token listeners run) and subscribes its topics again.
//
// The permission comes from the phone: on an Android profile at the level
// that asks for notifications, the system prompt; elsewhere it is granted.
//
// Made and used on the main thread, with a live Runtime; the HttpClient and
// the AndroidProfile must outlive it.

#include "platform/base/Result.h"
#include "platform/push/PushMessage.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Sequence.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AndroidProfile;
class HttpClient;
class SecureCredentialStore;

class PushClient {
public:
    struct Settings {
        // The service's address with its prefix, e.g. http://127.0.0.1:8080/push
        std::string serviceUrl;
        // How long one poll may wait at the service for a message.
        int pollWaitSeconds = 25;
        // Pause after a failed request before the next try.
        double retrySeconds = 5;
        // Where the device token is kept between runs; none: memory only.
        // Must outlive the client.
        SecureCredentialStore* deviceStore = nullptr;
        // The secret's name in that store.
        std::string deviceName = "push_device";
    };

    using MessageListener = std::function<void(const PushMessage&)>;
    using TokenListener = std::function<void(const std::string& token)>;
    using ListenerId = std::uint64_t;

    PushClient(HttpClient& http, Settings settings, AndroidProfile* phone = nullptr);
    ~PushClient();
    PushClient(const PushClient&) = delete;
    PushClient& operator=(const PushClient&) = delete;

    // Whether notifications may be shown; `done` runs in a later frame,
    // never inside this call.
    void requestPermission(std::function<void(bool granted)> done);

    ListenerId addMessageListener(MessageListener listener);
    void removeMessageListener(ListenerId id);
    ListenerId addTokenListener(TokenListener listener);
    void removeTokenListener(ListenerId id);

    // Subscribes the device to the topic (after registering, if that is
    // still to come). `done`, if given, gets the outcome.
    void subscribe(const std::string& topic, std::function<void(Status)> done);

    // Empty until the service has given one.
    const std::string& token() const { return m_token; }
    // Topics the service has confirmed for the current token.
    const std::vector<std::string>& subscribedTopics() const { return m_subscribed; }
    bool isRegistered() const { return !m_token.empty(); }
    const std::string& serviceUrl() const { return m_settings.serviceUrl; }

private:
    void startRegistering();
    Sequence registerAndPoll();
    Sequence registerDevice(Status& outcome, std::string kept);
    Sequence subscribeNow(std::string topic, std::function<void(Status)> done);
    Sequence pollOnce(bool& deviceUnknown);
    void deliver(const PushMessage& message);
    void notifyToken();
    // The token kept from an earlier run; empty without one.
    std::string keptToken() const;
    void keepToken();
    void log(const std::string& line) const;

    HttpClient& m_http;
    Settings m_settings;
    AndroidProfile* m_phone = nullptr;
    std::string m_token;
    std::int64_t m_lastMessageId = 0;
    bool m_registering = false;
    // Every topic asked for, so a new token can subscribe them again.
    std::vector<std::string> m_wanted;
    std::vector<std::string> m_subscribed;
    std::vector<PushMessage> m_undelivered;
    std::map<ListenerId, MessageListener> m_messageListeners;
    std::map<ListenerId, TokenListener> m_tokenListeners;
    ListenerId m_nextListener = 1;
    // Requests run as step sequences on this component, so they end when
    // the client goes.
    Component m_worker;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace platform
