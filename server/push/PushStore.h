#pragma once
// Where the push service keeps its devices, their topics and their
// inboxes, so that a restart forgets no phone and every instance on one
// database sees the same ones. Devices are known by their token's digest
// (the token itself is never stored). Every call blocks on the database:
// callers run it on a worker thread, never on an I/O thread. A database
// that is away answers an error with `unavailable` set.
//
// Messages are numbered in the order their sends commit, so a device that
// has read message N has read every message of its topics before N.
// A device's inbox holds the newest `largestInbox` messages of its topics
// sent since it subscribed and not yet acknowledged.

#include "platform/base/Result.h"
#include "server/push/PushMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server::push {

class PushStore {
public:
    struct Limits {
        std::size_t largestInbox = 100;
        std::size_t mostDevices = 1'000'000;
        std::size_t mostTopicsPerDevice = 50;
        // New devices per source and hour.
        std::size_t registrationsPerHour = 60;
        // A device's last sight is written again only once it is this old,
        // so a poll every few seconds is not a write every few seconds.
        std::int64_t seenEverySeconds = 3600;
    };

    enum class Registration { kept, made, tooManyDevices, tooManyRegistrations };
    enum class Subscription { subscribed, unknownDevice, tooManyTopics };

    struct NewDevice {
        // The digest of the token the device came back with; empty for none.
        std::string knownKey;
        // The digest of the token it gets when it is new.
        std::string newKey;
        // Where it registers from, as registrations are counted.
        std::string source;
        std::int64_t now = 0;
    };

    struct Sent {
        std::int64_t id = 0;
        std::size_t devices = 0;
    };

    // The messages waiting for one device, each as its JSON, oldest first.
    struct Inbox {
        std::string key;
        std::vector<std::string> messages;
    };

    virtual ~PushStore() = default;

    virtual platform::Result<Registration> registerDevice(const NewDevice& device) = 0;
    virtual platform::Result<Subscription> subscribe(const std::string& key, const std::string& topic,
                                                     std::int64_t now) = 0;
    // Marks the device seen, drops its messages up to `after` and gives the
    // rest; nothing for a device the store does not know.
    virtual platform::Result<std::optional<std::vector<std::string>>> startPoll(const std::string& key,
                                                                                std::int64_t after,
                                                                                std::int64_t now) = 0;
    // Numbers the message, puts it in the inbox of every device of its
    // topic and lets every watcher know.
    virtual platform::Result<Sent> send(const PushMessage& message, std::int64_t now) = 0;
    // The inboxes of these devices that hold anything.
    virtual platform::Result<std::vector<Inbox>> inboxesOf(const std::vector<std::string>& keys) = 0;
    // Drops the devices not seen since `seenBefore` and the registration
    // counts of hours that have passed; gives the number of devices dropped.
    virtual platform::Result<std::size_t> dropIdleDevices(std::int64_t seenBefore, std::int64_t now) = 0;
    virtual platform::Result<std::size_t> deviceCount() = 0;

    // `changed` runs, on a thread of the store's, whenever messages may
    // have arrived for some device: after every send through any instance,
    // and whenever the store may have missed one. Called once, before use.
    virtual void watch(std::function<void()> changed) = 0;
    // After this, `changed` no longer runs.
    virtual void stopWatching() = 0;
};

} // namespace server::push
