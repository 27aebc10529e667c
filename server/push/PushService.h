#pragma once
// The push service of brazzly-server: devices register, subscribe to
// topics and long-poll for the messages sent to those topics; the brand's
// sender puts a message on a topic with the sender key, which the app
// never holds.
//
//   POST <prefix>/register   [token]                -> {"token": "..."}
//        a token the service knows keeps its device and topics and comes
//        back as it is; a missing or unknown one gets a new device. New
//        devices are limited per source address (429
//        {"error": "TooManyRegistrations"}), and past the device cap
//        answer 503 {"error": "TooManyDevices"}.
//   POST <prefix>/subscribe  token, topic           -> {"topic": "..."}
//   POST <prefix>/poll       token, after, wait
//        -> {"messages": [{"id", "topic", "notification"?: {"title", "body"},
//                          "data": [{"key", "value"}, ...]}]}
//        waits up to `wait` seconds (at most Settings::longestWaitSeconds)
//        for a message with an id above `after`; messages up to `after`
//        count as received and are dropped from the device's inbox.
//   POST <prefix>/send       key, topic, [title], [body], [data.<key>=value]...
//        -> {"id": N, "devices": count}; anything but the sender key
//        answers 403 through the router's key check.
//
// Everything is kept in memory: a restarted server knows no devices, and
// the app registers again. A waiting poll is a parked exchange, not a
// thread, so thousands wait at once; a message answers every waiting
// device of its topic, off the send's path: the send answers once the
// message is in the inboxes, and the waiting polls are answered after.
// A device waits with one poll at most: a second poll ends the first,
// which answers at once with what the device has (nothing). A poll whose
// client goes away stops waiting. Devices not heard from for
// deviceIdleSeconds are dropped.

#include "server/api/ApiRouter.h"
#include "server/push/PushMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace server::http {
class WorkerPool;
}

namespace server::push {

class PushService {
public:
    using Clock = std::function<std::int64_t()>;

    struct Settings {
        std::string prefix = "/push";
        int longestWaitSeconds = 30;
        std::size_t largestInbox = 100;
        std::size_t mostDevices = 1'000'000;
        std::size_t mostTopicsPerDevice = 50;
        std::int64_t deviceIdleSeconds = 30LL * 24 * 3600;
        // New devices per source address (IPv6: per /64) and hour.
        std::size_t registrationsPerHour = 60;
        // Seconds; tests move it by hand.
        Clock clock = unixSeconds;
        // Runs the answering of a message's waiting polls. Empty: a
        // thread of the service's own.
        std::function<void(std::function<void()>)> fanOut;
    };

    PushService() : PushService(Settings{}) {}
    explicit PushService(Settings settings);
    ~PushService();
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    void mount(ApiRouter& router);
    // Answers every waiting poll with what it has and makes later polls
    // answer at once. Called before the HTTP server stops, so that
    // stopping never waits for a long-poll.
    void shutDown();

    HttpReply registerDevice(const FormFields& form, const std::string& sourceAddress);
    HttpReply subscribe(const FormFields& form);
    void poll(const FormFields& form, const http::HttpExchange& exchange);
    HttpReply send(const FormFields& form);
    // The same send from inside the server (the console, whose editor's
    // session is the authority, so no sender key): answers the devices the
    // message reached, or the refusal's status (400 for a bad topic, 503
    // when the devices' store is away).
    platform::Result<std::size_t> sendMessage(const PushMessage& message);
    // Devices subscribed to each topic, by topic name (an error once the
    // devices live in a store that can be away).
    platform::Result<std::map<std::string, std::size_t>> devicesPerTopic();

    const std::string& prefix() const { return m_settings.prefix; }
    std::size_t waitingPolls();
    std::size_t devices();

    static bool isTopicName(const std::string& topic);
    static std::int64_t unixSeconds();
    static constexpr const char* dataFieldPrefix = "data.";

private:
    struct Sent {
        PushMessage message;
        std::string json;
    };
    struct Waiter {
        std::uint64_t id = 0;
        http::HttpExchange exchange;
    };
    struct Device {
        std::set<std::string> topics;
        std::vector<std::shared_ptr<const Sent>> inbox;
        std::optional<Waiter> waiting;
        std::int64_t lastSeen = 0;
    };
    struct Registrations {
        std::int64_t hourStart = 0;
        std::size_t count = 0;
    };
    using Answering = std::vector<std::pair<http::HttpExchange, HttpReply>>;
    // Waiting polls a message ended, with their device's token.
    using Woken = std::vector<std::pair<http::HttpExchange, std::string>>;

    Device* findDevice(const std::string& token);
    static void dropReceived(Device& device, std::int64_t after);
    static HttpReply messagesOf(const Device* device);
    HttpReply pollDue(const std::string& token, std::uint64_t waiter);
    // Forgets the waiter if it is still the device's; true when it was.
    bool dropWaiter(const std::string& token, std::uint64_t waiter);
    void answerWoken(const Woken& woken);
    bool mayRegister(const std::string& source, std::int64_t now);
    void dropIdleDevices(std::int64_t now);

    Settings m_settings;
    std::mutex m_mutex;
    std::unordered_map<std::string, Device> m_devices;
    std::unordered_map<std::string, Registrations> m_registrations;
    std::int64_t m_lastId = 0;
    std::uint64_t m_lastWaiter = 0;
    std::size_t m_waiting = 0;
    std::int64_t m_lastSweep = 0;
    bool m_shutDown = false;
    // Declared last: it stops, and finishes its answers, first.
    std::unique_ptr<http::WorkerPool> m_fanOutThread;
};

} // namespace server::push
