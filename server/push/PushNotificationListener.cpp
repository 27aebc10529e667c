/*
 * Runs one thread that holds a LISTEN connection and calls back when notifications arrive,
 * reconnecting until it is told to stop. The outer loop goes through one connection's life at a
 * time; inside it the thread sleeps in poll on the database socket and an eventfd. A stop sets the
 * flag under the mutex and then rings the eventfd, so a sleep ends early, but the flag decides.
 */
#include "server/push/PushNotificationListener.h"

#include "platform/postgres/PostgresConnection.h"
#include "server/push/PushLog.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace server::push {

PushNotificationListener::WakeFd::WakeFd() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PushNotificationListener::WakeFd::~WakeFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PushNotificationListener::WakeFd::ring() const
{
    // Nothing reads the counter back, so after one ring the descriptor stays readable and each
    // later poll on it returns at once.
    const std::uint64_t one = 1;
    if (m_fd >= 0)
        (void)!::write(m_fd, &one, sizeof one);
}

PushNotificationListener::PushNotificationListener(Options options, std::function<void()> heard)
    : m_options(std::move(options)), m_heard(std::move(heard))
{
    m_thread = std::thread([this] { run(); });
}

PushNotificationListener::~PushNotificationListener()
{
    stop();
}

void PushNotificationListener::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopSignal.ring();
    // Makes a second stop harmless, such as the destructor's after an explicit one.
    if (m_thread.joinable())
        m_thread.join();
}

bool PushNotificationListener::stopWithin(std::chrono::milliseconds wait)
{
    pollfd stop{m_stopSignal.fd(), POLLIN, 0};
    (void)::poll(&stop, 1, static_cast<int>(wait.count()));
    // The poll's result is ignored: timeout, ring or interruption, the flag gives the answer.
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void PushNotificationListener::run()
{
    bool warned = false;
    while (listenOnce(warned)) {
        if (stopWithin(m_options.reconnectDelay))
            return;
    }
}

bool PushNotificationListener::listenOnce(bool& warned)
{
    auto connection = platform::PostgresConnection::open(m_options.url, m_options.connectTimeout);
    platform::Status listening = connection ? connection->listen(m_options.channel) : platform::Status(connection.error());
    if (!listening) {
        if (!warned)
            pushLog("not hearing other instances' messages, trying again: " + listening.errorText());
        warned = true;
        // A zero wait just reads the flag; true sends run() into its reconnect delay.
        return !stopWithin(std::chrono::milliseconds(0));
    }
    if (warned)
        pushLog("hearing other instances' messages again");
    warned = false;
    // Whatever was sent while nobody listened.
    m_heard();
    while (true) {
        pollfd waiting[2] = {{connection->socket(), POLLIN, 0}, {m_stopSignal.fd(), POLLIN, 0}};
        const int ready = ::poll(waiting, 2, static_cast<int>(m_options.checkEvery.count()));
        if (ready < 0 && errno != EINTR)
            return true;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
        }
        if (ready == 0) {
            // Quiet for a while: make sure the other side is still there.
            if (!connection->execute("SELECT 1"))
                return true;
            continue;
        }
        // No wait, since poll has already slept. A batch of several notifications leads to one
        // call of m_heard.
        auto heard = connection->waitForNotifications(std::chrono::milliseconds(0));
        if (!heard) {
            pushLog("lost the database's notifications: " + heard.errorText());
            return true;
        }
        if (!heard->empty())
            m_heard();
    }
}

} // namespace server::push
