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
// Devices, topics and inboxes live in a PushStore (SQLite in the data
// folder, or the shared PostgreSQL database), so a restart keeps every
// phone and instances on one database share them; every store call runs
// on the storage pool, never on an I/O thread. A waiting poll is a parked
// exchange, not a thread, so thousands wait at once: the pool reads its
// inbox, finds it empty and parks it. A send writes the message into every
// inbox of its topic and answers; the store then tells every instance
// (in-process on SQLite, NOTIFY on PostgreSQL), and each one's fan-out
// thread reads the inboxes of its waiting polls and answers those that
// have something. A poll that reaches its deadline answers with nothing
// (its inbox was empty and no message came). A device waits with one poll
// at most: a second poll ends the first, which answers at once with
// nothing. A poll whose client goes away stops waiting. Devices not heard
// from for deviceIdleSeconds are dropped. A store that is away answers 503
// with Retry-After.

#include "server/api/ApiRouter.h"
#include "server/push/PushMessage.h"
#include "server/push/PushStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace server::http {
class WorkerPool;
}

namespace server::push {

class PushStore;

class PushService {
public:
    using Clock = std::function<std::int64_t()>;
    using Runner = std::function<void(std::function<void()>)>;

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
        Runner fanOut;
        // Runs the store calls of the routes (the storage pool). Empty: at
        // once, on the calling thread.
        Runner storage;
        // What a 503 asks clients to wait while the store is away.
        int retryAfterSeconds = 2;
        // How many waiting devices one inbox read asks about.
        std::size_t wakeSlice = 500;
    };

    // The store's limits come from the settings given here.
    PushService(Settings settings, std::unique_ptr<PushStore> store);
    ~PushService();
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    void mount(ApiRouter& router);
    // Answers every waiting poll with what it has and makes later polls
    // answer at once. Called before the HTTP server stops, so that
    // stopping never waits for a long-poll.
    void shutDown();

    // The store calls, on the calling thread (the routes run them on the
    // storage pool).
    HttpReply registerDevice(const FormFields& form, const std::string& sourceAddress);
    HttpReply subscribe(const FormFields& form);
    // Reads the inbox on the storage runner; answers, or parks the exchange.
    void poll(const FormFields& form, const http::HttpExchange& exchange);
    HttpReply send(const FormFields& form);

    const std::string& prefix() const { return m_settings.prefix; }
    // Polls parked until a message or their deadline.
    std::size_t waitingPolls();
    // Devices the store knows (0 when it does not answer).
    std::size_t devices();
    static PushStore::Limits limitsOf(const Settings& settings);

    static bool isTopicName(const std::string& topic);
    static std::int64_t unixSeconds();
    static constexpr const char* dataFieldPrefix = "data.";

private:
    struct Waiter {
        std::uint64_t id = 0;
        http::HttpExchange exchange;
        // False while its inbox is read; a wake then asks for a new read.
        bool parked = false;
        bool readAgain = false;
    };
    struct PollAsk {
        std::string key;
        std::int64_t after = 0;
        int wait = 0;
    };

    HttpReply unavailable(const platform::Error& error, const char* what) const;
    void pollNow(const PollAsk& ask, const http::HttpExchange& exchange);
    // The waiter's id, or 0 when the poll does not wait.
    std::uint64_t startWaiting(const PollAsk& ask, const http::HttpExchange& exchange);
    // After an empty read: true when the waiter is parked, false when it
    // must read again or is no longer this poll's.
    bool park(const std::string& key, std::uint64_t waiter, bool& readAgain);
    // Forgets the waiter if it is still the device's; true when it was.
    bool dropWaiter(const std::string& key, std::uint64_t waiter);
    void requestWake();
    void wakeWaiting();
    void answerInboxes(const std::vector<PushStore::Inbox>& inboxes);
    void sweepIfDue(std::int64_t now);

    Settings m_settings;
    std::unique_ptr<PushStore> m_store;
    std::mutex m_mutex;
    std::unordered_map<std::string, Waiter> m_waiters;
    std::uint64_t m_lastWaiter = 0;
    std::size_t m_parked = 0;
    bool m_wakePending = false;
    bool m_shutDown = false;
    std::mutex m_sweepMutex;
    std::int64_t m_lastSweep = 0;
    // Declared last: it stops, and finishes its answers, first.
    std::unique_ptr<http::WorkerPool> m_fanOutThread;
};

} // namespace server::push
