#pragma once
// The push store on the shared PostgreSQL database, for any number of
// instances. Registrations and the device cap are counted in the database
// in the registering transaction, so they hold across instances. A send
// writes its message and every inbox row of its topic in one statement,
// and NOTIFYs `push_message` with the message's id when it commits; every
// instance's listener hears it (its own included) and tells its watcher.
// Sends take a transaction lock so they commit in the order of their ids.

#include "platform/postgres/PostgresMigrations.h"
#include "server/push/PushNotificationListener.h"
#include "server/push/PushStore.h"

#include <memory>
#include <mutex>
#include <span>

namespace platform {
class PostgresPool;
}

namespace server::push {

class PostgresPushStore final : public PushStore {
public:
    struct Options {
        // For the listener's own connection.
        std::string url;
        std::chrono::seconds connectTimeout{0};
        std::chrono::milliseconds reconnectDelay{1000};
    };

    PostgresPushStore(platform::PostgresPool& pool, Options options, Limits limits);
    ~PostgresPushStore() override;

    // The `push` track's steps.
    static std::span<const platform::PostgresMigration> migrations();
    static constexpr const char* channel = "push_message";

    platform::Result<Registration> registerDevice(const NewDevice& device) override;
    platform::Result<Subscription> subscribe(const std::string& key, const std::string& topic,
                                             std::int64_t now) override;
    platform::Result<std::optional<std::vector<std::string>>> startPoll(const std::string& key, std::int64_t after,
                                                                        std::int64_t now) override;
    platform::Result<Sent> send(const PushMessage& message, std::int64_t now) override;
    platform::Result<std::vector<Inbox>> inboxesOf(const std::vector<std::string>& keys) override;
    platform::Result<std::size_t> dropIdleDevices(std::int64_t seenBefore, std::int64_t now) override;
    platform::Result<std::size_t> deviceCount() override;
    platform::Result<std::map<std::string, std::size_t>> devicesPerTopic() override;
    void watch(std::function<void()> changed) override;
    void stopWatching() override;

private:
    platform::PostgresPool& m_pool;
    Options m_options;
    Limits m_limits;
    std::mutex m_watchMutex;
    std::unique_ptr<PushNotificationListener> m_listener;
};

} // namespace server::push
