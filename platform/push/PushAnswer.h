#pragma once
// The push service's answers, read the way the client needs them. Any text
// may come back, so nothing here throws: an answer of the wrong shape reads
// as nothing, and a poll entry of the wrong shape is skipped, so a message
// with a broken data entry still arrives with the rest.

#include "platform/push/PushMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PushAnswer {
public:
    // A poll's messages, in the order given; none when the answer is not an
    // object with a "messages" array.
    static std::optional<std::vector<PushMessage>> pollMessages(std::string_view text);
    // The messages after `lastId`, in order, each newer than the one before;
    // `lastId` becomes the newest id taken.
    static std::vector<PushMessage> newMessages(std::vector<PushMessage> messages, std::int64_t& lastId);
    // The token of a registration; empty when the answer holds none.
    static std::string registeredToken(std::string_view text);
    // The topic a subscription confirms; empty when the answer holds none.
    static std::string confirmedTopic(std::string_view text);
    // Whether an error answer says the service does not know the device.
    static bool saysUnknownDevice(std::string_view text);
};

} // namespace platform
