/*
 * Keeps one thread in a loop of opening a connection, listening on it until it fails and pausing
 * before the next attempt. The wait on an idle connection and the pause both poll an eventfd too,
 * so stop() ends either at once. The callback runs on this thread, so notifications that arrive
 * meanwhile wait until it returns.
 */
#include "server/api/CatalogueListener.h"

#include "server/StorageFailure.h"

#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace server {

CatalogueListener::CatalogueListener(Settings settings, std::function<void()> notified)
    : m_settings(std::move(settings)), m_notified(std::move(notified)), m_stopSignal(::eventfd(0, EFD_CLOEXEC))
{
    m_thread = std::thread([this] { run(); });
}

CatalogueListener::~CatalogueListener()
{
    stop();
    // Closed only after stop() has joined the thread, which polls it until then.
    if (m_stopSignal >= 0)
        ::close(m_stopSignal);
}

void CatalogueListener::stop()
{
    // Set before the write, so the woken thread finds it true. Nothing reads the eventfd, so it
    // stays readable and later polls return at once too.
    m_stopping = true;
    if (m_stopSignal >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(m_stopSignal, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
}

// True also when the time runs out; a negative socket makes this a plain pause that the stop can
// cut short.
bool CatalogueListener::waitFor(int socket, std::chrono::milliseconds wait)
{
    pollfd descriptors[2] = {{m_stopSignal, POLLIN, 0}, {socket, POLLIN, 0}};
    const nfds_t count = socket >= 0 ? 2 : 1;
    while (::poll(descriptors, count, static_cast<int>(wait.count())) < 0) {
        if (errno != EINTR)
            break;
    }
    return !m_stopping;
}

void CatalogueListener::listenOn(platform::PostgresConnection& connection)
{
    // Listening starts before the first callback, so a change made in between still arrives as a
    // notification.
    if (auto listening = connection.listen(m_settings.channel); !listening) {
        std::fprintf(stderr, "brazzly-server: cannot listen for catalogue changes: %s\n",
                     oneLine(listening.errorText()).c_str());
        return;
    }
    m_listening = true;
    // Anything may have changed while no one listened.
    m_notified();
    while (waitFor(connection.socket(), std::chrono::milliseconds(-1))) {
        auto notifications = connection.waitForNotifications(std::chrono::milliseconds(0));
        if (!notifications) {
            std::fprintf(stderr, "brazzly-server: catalogue notifications lost: %s\n",
                         oneLine(notifications.errorText()).c_str());
            break;
        }
        if (!notifications->empty())
            m_notified();
    }
    m_listening = false;
}

void CatalogueListener::run()
{
    bool reported = false;
    while (!m_stopping) {
        auto connection = platform::PostgresConnection::open(m_settings.url, m_settings.connectTimeout);
        if (connection) {
            reported = false;
            listenOn(*connection);
        } else if (!reported) {
            // One line for an outage, not one per attempt.
            std::fprintf(stderr, "brazzly-server: cannot listen for catalogue changes: %s\n",
                         oneLine(connection.errorText()).c_str());
            reported = true;
        }
        if (!m_stopping)
            waitFor(-1, m_settings.reconnectWait);
    }
}

} // namespace server
