#pragma once
// Listens for the catalogue's change notifications on a connection of its
// own (never a pooled one), on a thread of its own, and calls `notified`
// for each batch of them. A lost connection is opened again after
// `reconnectWait`; once back it calls `notified` too, since a change may
// have come while it was away.

#include "platform/postgres/PostgresConnection.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace server {

class CatalogueListener {
public:
    struct Settings {
        std::string url;
        std::chrono::seconds connectTimeout{0};
        std::string channel;
        std::chrono::milliseconds reconnectWait{2000};
    };

    CatalogueListener(Settings settings, std::function<void()> notified);
    ~CatalogueListener();
    CatalogueListener(const CatalogueListener&) = delete;
    CatalogueListener& operator=(const CatalogueListener&) = delete;

    // Ends the listening at once and closes the connection.
    void stop();
    // True while the connection is open and listening.
    bool isListening() const { return m_listening.load(); }

private:
    void run();
    // Listens on one connection until it is lost or the listener stops.
    void listenOn(platform::PostgresConnection& connection);
    // Waits for the connection's socket or the stop; false on the stop.
    bool waitFor(int socket, std::chrono::milliseconds wait);

    Settings m_settings;
    std::function<void()> m_notified;
    // Written to wake the thread from its poll at the stop.
    int m_stopSignal = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_listening{false};
    std::thread m_thread;
};

} // namespace server
