/*
 * Moves mails from the queue to the transport on one background thread, keeping them sealed while
 * they wait. enqueue() seals and stores a mail, then wakes run(), which alternates between
 * sendDue() and a sleep measured by sleepTime(). sendDue() claims a mail, opens it and sends it,
 * and settle() decides whether it is removed, dropped or released for a later try. m_mutex guards
 * the counters and flags and is not held during queue or transport calls, so enqueue() and stop()
 * get through while a mail is being sent.
 */
#include "server/accounts/MailSender.h"

#include <sodium.h>

#include <algorithm>

namespace server::accounts {

namespace {

// Drawn anew for each sender, so that two instances on one queue do not pass for the same holder
// of a claim.
std::string randomOwner()
{
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string secondsText(std::int64_t milliseconds)
{
    // Rounds to the nearest tenth: 1250 ms gives 13 tenths, shown as "1.3 s".
    const std::int64_t tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

} // namespace

std::int64_t MailSender::unixMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

MailSender::MailSender(MailQueue& queue, MailTransport& transport, MailSeal seal, MailDeliverySettings settings,
                       Clock clock, LogSink log)
    : m_queue(queue),
      m_transport(transport),
      m_seal(std::move(seal)),
      m_settings(std::move(settings)),
      m_clock(std::move(clock)),
      m_log(std::move(log)),
      m_owner(randomOwner())
{
}

MailSender::~MailSender()
{
    stop();
}

void MailSender::start()
{
    std::lock_guard lock(m_mutex);
    // m_stopping is never cleared, so a stopped sender cannot be started again.
    if (m_running || m_stopping)
        return;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

// The flag is set before cancel(), so settle() sees the stop and releases the cancelled mail at
// once. The join happens without the mutex, because run() has to take it again to finish. A second
// call, as from the destructor, finds nothing to join.
void MailSender::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_transport.cancel();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_tried.notify_all();
}

platform::Status MailSender::enqueue(const QueuedMail& mail)
{
    QueuedMail sealed = mail;
    sealed.message = m_seal.seal(mail.message);
    auto stored = m_queue.enqueue(sealed, m_clock());
    if (!stored)
        return stored.error();
    {
        std::lock_guard lock(m_mutex);
        // Counted only after the mail is stored, so a pass that starts with this count can find it
        // in the queue.
        ++m_queued;
    }
    m_wake.notify_all();
    return {};
}

bool MailSender::waitUntilTried(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_queued;
    // The wait also ends when the thread is not running, since nothing would then move m_triedUpTo
    // on.
    return m_tried.wait_for(lock, timeout, [&] { return m_triedUpTo >= target || !m_running; });
}

std::int64_t MailSender::retryDelay(std::int64_t attempts) const
{
    const std::int64_t longest = m_settings.longestRetry.count();
    std::int64_t delay = m_settings.firstRetry.count();
    // Doubling stops at the longest delay, so many attempts cannot overflow. With a first delay of
    // 10 s and a longest of 60 s, attempts 1 to 4 give 10, 20, 40 and 60 s.
    for (std::int64_t i = 1; i < attempts && delay < longest; ++i)
        delay *= 2;
    return std::min(delay, longest);
}

int MailSender::sendDue()
{
    int tried = 0;
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return tried;
        }
        const std::int64_t now = m_clock();
        auto claimed = m_queue.claimNextDue(m_owner, now, m_settings.lease.count());
        if (!claimed) {
            m_log("mail: cannot read the mail queue: " + claimed.errorText());
            return tried;
        }
        if (!*claimed)
            return tried;
        ++tried;
        QueuedMail& mail = **claimed;
        auto message = m_seal.open(mail.message);
        // Another try would meet the same key and the same text, so the mail is dropped without
        // reaching the transport.
        if (!message) {
            drop(mail, message.errorText());
            continue;
        }
        mail.message = std::move(*message);
        MailSendResult result = m_transport.send(mail);
        // The clock is read again because send() may block for long; the retry delay counts from
        // its end.
        settle(mail, result, m_clock());
    }
}

void MailSender::drop(const QueuedMail& mail, const std::string& why)
{
    if (auto removed = m_queue.remove(mail.id, m_owner); !removed)
        m_log("mail: cannot remove " + mail.name + " from the queue: " + removed.errorText());
    m_log("mail: " + mail.name + " given up after " + std::to_string(mail.attempts) + " attempt(s): " + why);
}

void MailSender::settle(const QueuedMail& mail, const MailSendResult& result, std::int64_t now)
{
    using Outcome = MailSendResult::Outcome;
    if (result.outcome == Outcome::sent) {
        if (auto removed = m_queue.remove(mail.id, m_owner); !removed)
            m_log("mail: " + mail.name + " sent, but stays queued: " + removed.errorText());
        m_log("mail: " + mail.name + " sent");
        return;
    }
    if (result.outcome == Outcome::refused) {
        drop(mail, result.reason);
        return;
    }
    bool stopping = false;
    {
        std::lock_guard lock(m_mutex);
        stopping = m_stopping;
    }
    // When stopping, the mail is due again at once, so another instance or the next start can take
    // it without a delay.
    const std::int64_t next = stopping ? now : now + retryDelay(mail.attempts);
    // Judged by the next try, not by the present one: with a limit of 60 minutes, a mail that has
    // waited 50 and would go again in 15 is dropped now.
    if (next - mail.queuedAt > m_settings.giveUpAfter.count()) {
        drop(mail, result.reason + "; it waited " + secondsText(now - mail.queuedAt));
        return;
    }
    if (auto released = m_queue.retryAt(mail.id, m_owner, next); !released)
        m_log("mail: cannot let " + mail.name + " go again: " + released.errorText());
    m_log("mail: " + mail.name + " not sent (attempt " + std::to_string(mail.attempts) + "): " + result.reason +
          "; next try in " + secondsText(next - now));
}

std::chrono::milliseconds MailSender::sleepTime(int tried)
{
    auto wake = m_queue.nextWake();
    if (!wake || !*wake)
        return m_settings.poll;
    const std::int64_t until = **wake - m_clock();
    // Due, yet nothing could be claimed: the queue failed; no busy loop.
    if (until <= 0 && tried == 0)
        return m_settings.poll;
    // A wake time already past gives 0 and so another pass at once; one 90 s away with a poll of
    // 30 s gives 30 s.
    return std::chrono::milliseconds(std::clamp<std::int64_t>(until, 0, m_settings.poll.count()));
}

void MailSender::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Noted before the pass: a mail queued while it runs makes m_queued differ, so the wait
        // below returns at once, and m_triedUpTo does not claim that mail.
        const std::uint64_t queued = m_queued;
        lock.unlock();
        const int tried = sendDue();
        const std::chrono::milliseconds sleep = sleepTime(tried);
        lock.lock();
        m_triedUpTo = queued;
        m_tried.notify_all();
        m_wake.wait_for(lock, sleep, [&] { return m_stopping || m_queued != queued; });
    }
}

} // namespace server::accounts
