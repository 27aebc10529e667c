#pragma once
// One notification the console sent, as its history keeps it.

#include <cstdint>
#include <optional>
#include <string>

namespace server::console {

struct SentNotification {
    std::int64_t id = 0;
    // The editor's e-mail address.
    std::string sentBy;
    // Unix seconds.
    std::int64_t sentAt = 0;
    std::string title;
    std::string text;
    std::string topic;
    std::optional<int> recipeId;
    // The name the message carried, as it was then.
    std::string recipeName;
    std::int64_t devices = 0;
};

} // namespace server::console
