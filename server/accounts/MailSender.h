#pragma once
// Sends the queued mails from a thread of its own: wakes when a mail is
// queued, when a retry falls due, and every `poll` for what other server
// instances left; claims one due mail at a time, hands it to the
// transport, and then removes it (sent, or refused for good: logged),
// or lets it go again after a growing delay, until it has waited
// `giveUpAfter` (then it is dropped with a log line).
//
// Log lines name the mail by its file name, never its recipient or link.

#include "platform/base/Result.h"
#include "server/accounts/MailDeliverySettings.h"
#include "server/accounts/MailQueue.h"
#include "server/accounts/MailSeal.h"
#include "server/accounts/MailTransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace server::accounts {

class MailSender {
public:
    // Milliseconds since the epoch.
    using Clock = std::function<std::int64_t()>;
    using LogSink = std::function<void(const std::string& line)>;

    // Messages are kept in the queue sealed with `seal`.
    MailSender(MailQueue& queue, MailTransport& transport, MailSeal seal, MailDeliverySettings settings,
               Clock clock, LogSink log);
    ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    void start();
    // Ends the mail in progress soon (it goes again later) and the thread.
    void stop();

    // Stores the mail (committed when this returns) and wakes the thread.
    platform::Status enqueue(const QueuedMail& mail);
    // Sends every mail due now, one after another; how many were tried.
    // The thread calls it; tests without the thread call it by hand.
    int sendDue();
    // Waits until every mail queued before the call has been tried once;
    // false when `timeout` passed first.
    bool waitUntilTried(std::chrono::milliseconds timeout);

    // The delay before the try after try number `attempts` (1 or more).
    std::int64_t retryDelay(std::int64_t attempts) const;

    static std::int64_t unixMilliseconds();

private:
    void run();
    void settle(const QueuedMail& mail, const MailSendResult& result, std::int64_t now);
    void drop(const QueuedMail& mail, const std::string& why);
    std::chrono::milliseconds sleepTime(int tried);

    MailQueue& m_queue;
    MailTransport& m_transport;
    MailSeal m_seal;
    MailDeliverySettings m_settings;
    Clock m_clock;
    LogSink m_log;
    // This sender's name on its claims.
    std::string m_owner;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_tried;
    std::uint64_t m_queued = 0;
    std::uint64_t m_triedUpTo = 0;
    bool m_stopping = false;
    bool m_running = false;
    std::thread m_thread;
};

} // namespace server::accounts
