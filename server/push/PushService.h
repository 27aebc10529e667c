#pragma once
// The push service of brazzly-server: devices register, subscribe to
// topics and long-poll for the messages sent to those topics; an operator
// (or a test) sends a message to a topic with the server's API key.
//
//   POST <prefix>/register                  -> {"token": "..."}
//   POST <prefix>/subscribe  token, topic   -> {"topic": "..."}
//   POST <prefix>/poll       token, after, wait
//        -> {"messages": [{"id", "topic", "notification"?: {"title", "body"},
//                          "data": [{"key", "value"}, ...]}]}
//        waits up to `wait` seconds (at most Settings::longestWait) for a
//        message with an id above `after`; messages up to `after` count as
//        received and are dropped from the device's inbox. When as many
//        polls wait already as may, one that would wait answers 503
//        {"error": "Busy"} instead.
//   POST <prefix>/send       key, topic, [title], [body], [data.<key>=value]...
//        -> {"id": N, "devices": count}; a missing or wrong key answers 403
//        through the router's key check.
//
// Everything is kept in memory: a restarted server knows no devices, and
// the app registers again at each start. Handlers run on the HTTP server's
// threads; one mutex guards the state. A waiting poll holds one of those
// threads, so only a few may wait at once.

#include "server/ApiRouter.h"
#include "server/push/PushMessage.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace server::push {

class PushService {
public:
    struct Settings {
        std::string prefix = "/push";
        int longestWaitSeconds = 30;
        std::size_t largestInbox = 100;
        std::size_t mostWaitingPolls = 4;
        std::size_t mostDevices = 10000;
        std::size_t mostTopicsPerDevice = 50;
    };

    PushService() : PushService(Settings{}) {}
    explicit PushService(Settings settings);
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    void mount(ApiRouter& router);
    // Ends every waiting poll (they answer with what they have) and makes
    // later polls answer at once. Called before the HTTP server stops, so
    // that stopping never waits for a long-poll.
    void shutDown();

    HttpReply registerDevice(const FormFields& form);
    HttpReply subscribe(const FormFields& form);
    HttpReply poll(const FormFields& form);
    HttpReply send(const FormFields& form);

    const std::string& prefix() const { return m_settings.prefix; }
    // Polls waiting for a message now.
    std::size_t waitingPolls();

    static bool isTopicName(const std::string& topic);
    static constexpr const char* dataFieldPrefix = "data.";

private:
    struct Device {
        std::set<std::string> topics;
        std::deque<PushMessage> inbox;
    };

    Device* findDevice(const std::string& token);
    static void dropReceived(Device& device, std::int64_t after);

    Settings m_settings;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<std::string, Device> m_devices;
    std::int64_t m_lastId = 0;
    std::size_t m_waiting = 0;
    bool m_shutDown = false;
};

} // namespace server::push
