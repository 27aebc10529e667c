// A push poll's answer as the app reads it. What must hold: nothing throws
// or crashes; the messages handed on are each newer than the one before and
// than the last one seen; and the messages read, written as the push
// service writes them, read back the same.

#include "FuzzCheck.h"

#include "platform/push/PushAnswer.h"

#include <nlohmann/json.hpp>

namespace {

using platform::PushAnswer;
using platform::PushMessage;

// The push service's own form of a poll answer.
std::string serviceAnswer(const std::vector<PushMessage>& messages)
{
    nlohmann::json list = nlohmann::json::array();
    for (const PushMessage& message : messages) {
        nlohmann::json data = nlohmann::json::array();
        for (const auto& [key, value] : message.data)
            data.push_back({{"key", key}, {"value", value}});
        nlohmann::json entry = {{"id", message.id}, {"topic", message.topic}, {"data", std::move(data)}};
        if (message.notification)
            entry["notification"] = {{"title", message.notification->title}, {"body", message.notification->body}};
        list.push_back(std::move(entry));
    }
    return nlohmann::json{{"messages", std::move(list)}}.dump();
}

bool same(const PushMessage& a, const PushMessage& b)
{
    const bool notificationsMatch = a.notification.has_value() == b.notification.has_value()
        && (!a.notification || (a.notification->title == b.notification->title && a.notification->body == b.notification->body));
    return a.id == b.id && a.topic == b.topic && a.data == b.data && notificationsMatch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = brazzly::fuzz::textOf(data, size);
    // The other answers are read for what they name; they must just not fail.
    (void)PushAnswer::registeredToken(text);
    (void)PushAnswer::confirmedTopic(text);
    (void)PushAnswer::saysUnknownDevice(text);

    std::optional<std::vector<PushMessage>> messages = PushAnswer::pollMessages(text);
    if (!messages)
        return 0;

    const std::string written = serviceAnswer(*messages);
    std::optional<std::vector<PushMessage>> again = PushAnswer::pollMessages(written);
    FUZZ_CHECK(again && again->size() == messages->size(), "the service's form does not read back: " + written);
    for (std::size_t i = 0; i < messages->size(); ++i)
        FUZZ_CHECK(same((*messages)[i], (*again)[i]), "message " + std::to_string(i) + " changed: " + written);

    for (std::int64_t seen : {std::int64_t{0}, std::int64_t{5}}) {
        std::int64_t last = seen;
        std::vector<PushMessage> fresh = PushAnswer::newMessages(*messages, last);
        std::int64_t previous = seen;
        for (const PushMessage& message : fresh) {
            FUZZ_CHECK(message.id > previous, "message " + std::to_string(message.id) + " handed on after "
                                                  + std::to_string(previous));
            previous = message.id;
        }
        FUZZ_CHECK(last == previous, "the last id seen is " + std::to_string(last) + ", not the newest handed on");
    }
    return 0;
}
