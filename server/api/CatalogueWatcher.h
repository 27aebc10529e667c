#pragma once
// Runs a check every few seconds on a thread of its own until stopped:
// the server's look at the catalogue's version, so answers built from the
// catalogue follow an edit to the database without a restart.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

class CatalogueWatcher {
public:
    CatalogueWatcher(std::chrono::milliseconds every, std::function<void()> check);
    ~CatalogueWatcher();
    CatalogueWatcher(const CatalogueWatcher&) = delete;
    CatalogueWatcher& operator=(const CatalogueWatcher&) = delete;

    // Ends the waiting at once; a check under way finishes first.
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace server
