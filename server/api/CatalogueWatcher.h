#pragma once
// Runs a check every few seconds on a thread of its own until stopped:
// the server's look at the catalogue's version, so answers built from the
// catalogue follow an edit to the database without a restart. wake() runs
// it at once (a notification that the catalogue changed); the period is
// then only the fallback for a notification that never came.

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

    // Runs the check as soon as the one under way, if any, is done; wakes
    // during a check are not lost, and several at once make one check.
    void wake();
    // Ends the waiting at once; a check under way finishes first.
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_stopping = false;
    bool m_wanted = false;
    std::thread m_thread;
};

} // namespace server
