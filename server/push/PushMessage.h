#pragma once
// One message sent to a topic, as devices receive it: an optional
// notification part (title and body) and the data entries in the order the
// sender gave them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server::push {

struct PushNotification {
    std::string title;
    std::string body;
};

struct PushMessage {
    std::int64_t id = 0;
    std::string topic;
    std::optional<PushNotification> notification;
    std::vector<std::pair<std::string, std::string>> data;
};

// The message as a poll answers it: {"id", "topic", "notification"?, "data"}.
std::string messageJson(const PushMessage& message);

} // namespace server::push
