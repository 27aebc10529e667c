#pragma once
// Hears other instances' sends: a connection of its own (not one of the
// pool's) that LISTENs on a channel, on a thread of its own, and calls
// `heard` for each batch of notifications. A lost connection is opened
// again after `reconnectDelay`, and `heard` then runs as if notified,
// since a notification may have come and gone while it was away. A quiet
// connection is checked every `checkEvery`, so a database gone without a
// word is noticed too.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace server::push {

class PushNotificationListener {
public:
    struct Options {
        std::string url;
        std::chrono::seconds connectTimeout{0};
        std::string channel;
        std::chrono::milliseconds reconnectDelay{1000};
        std::chrono::milliseconds checkEvery{10000};
    };

    PushNotificationListener(Options options, std::function<void()> heard);
    ~PushNotificationListener();
    PushNotificationListener(const PushNotificationListener&) = delete;
    PushNotificationListener& operator=(const PushNotificationListener&) = delete;

    // Ends the thread; `heard` does not run after this returns.
    void stop();

private:
    class WakeFd {
    public:
        WakeFd();
        ~WakeFd();
        WakeFd(const WakeFd&) = delete;
        WakeFd& operator=(const WakeFd&) = delete;
        int fd() const { return m_fd; }
        void ring() const;

    private:
        int m_fd = -1;
    };

    void run();
    // Listens until the connection is lost or the stop; false at the stop.
    bool listenOnce(bool& warned);
    // Waits for the stop up to `wait`; true when stopping.
    bool stopWithin(std::chrono::milliseconds wait);

    Options m_options;
    std::function<void()> m_heard;
    WakeFd m_stopSignal;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace server::push
