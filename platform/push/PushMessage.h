#pragma once
// A message received from the push service: the optional notification
// part (a title and a body) and the data entries, in the order the service
// gave them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct PushNotificationPart {
    std::string title;
    std::string body;
};

struct PushMessage {
    std::int64_t id = 0;
    std::string topic;
    std::optional<PushNotificationPart> notification;
    std::vector<std::pair<std::string, std::string>> data;
};

} // namespace platform
