#pragma once
// The push store in a SQLite file of its own in the data folder (the
// embedded default, one instance). One connection, used by one thread at a
// time; a send tells the watcher itself once it has committed, since no
// other process writes the file.

#include "platform/sqlite/SqliteDatabase.h"
#include "server/push/PushStore.h"

#include <memory>
#include <mutex>

namespace server::push {

class SqlitePushStore final : public PushStore {
public:
    // ":memory:" keeps everything in memory (tests).
    static platform::Result<std::unique_ptr<SqlitePushStore>> open(const std::string& path, Limits limits);

    SqlitePushStore(platform::SqliteDatabase database, Limits limits);

    platform::Result<Registration> registerDevice(const NewDevice& device) override;
    platform::Result<Subscription> subscribe(const std::string& key, const std::string& topic,
                                             std::int64_t now) override;
    platform::Result<std::optional<std::vector<std::string>>> startPoll(const std::string& key, std::int64_t after,
                                                                        std::int64_t now) override;
    platform::Result<Sent> send(const PushMessage& message, std::int64_t now) override;
    platform::Result<std::vector<Inbox>> inboxesOf(const std::vector<std::string>& keys) override;
    platform::Result<std::size_t> dropIdleDevices(std::int64_t seenBefore, std::int64_t now) override;
    platform::Result<std::size_t> deviceCount() override;
    void watch(std::function<void()> changed) override;
    void stopWatching() override;

    static constexpr int schemaVersion = 1;

private:
    platform::Result<Registration> registerNew(const NewDevice& device);
    platform::Result<std::optional<std::int64_t>> touchDevice(const std::string& key, std::int64_t now);
    platform::Result<std::vector<std::string>> inboxOf(std::int64_t device);
    platform::Result<Sent> sendLocked(const PushMessage& message, std::int64_t now);

    std::mutex m_mutex;
    platform::SqliteDatabase m_database;
    Limits m_limits;
    std::mutex m_watchMutex;
    std::function<void()> m_changed;
};

} // namespace server::push
