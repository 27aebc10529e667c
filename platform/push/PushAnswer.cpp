/*
 * Turns the text of the push service's answers into messages, tokens and topics. The methods that
 * take text parse it through objectOf, which reduces everything but a JSON object to null, and
 * then pick out string fields with textOf. A poll goes through two steps: pollMessages reads the
 * entries, then newMessages drops those already seen.
 */
#include "platform/push/PushAnswer.h"

#include <nlohmann/json.hpp>

namespace platform {

namespace {

using nlohmann::json;

json objectOf(std::string_view text)
{
    // With exceptions off, text that is not JSON comes back as a discarded value, which is no
    // object and so becomes null below.
    json answer = json::parse(text.begin(), text.end(), nullptr, false);
    return answer.is_object() ? answer : json(nullptr);
}

// A field of another type counts as absent: a "value" of 5 reads as an empty string.
std::string textOf(const json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<PushMessage> messageOf(const json& entry)
{
    // The id is the one field an entry must have, since newMessages tells old from new by it; a
    // topic or notification of the wrong shape just stays empty.
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_integer())
        return std::nullopt;
    PushMessage message;
    message.id = entry["id"].get<std::int64_t>();
    message.topic = textOf(entry, "topic");
    if (auto part = entry.find("notification"); part != entry.end() && part->is_object())
        message.notification = PushNotificationPart{textOf(*part, "title"), textOf(*part, "body")};
    if (auto data = entry.find("data"); data != entry.end() && data->is_array()) {
        for (const json& item : *data) {
            if (item.is_object() && item.contains("key") && item["key"].is_string())
                message.data.emplace_back(item["key"].get<std::string>(), textOf(item, "value"));
        }
    }
    return message;
}

} // namespace

std::optional<std::vector<PushMessage>> PushAnswer::pollMessages(std::string_view text)
{
    const json answer = objectOf(text);
    auto messages = answer.is_object() ? answer.find("messages") : answer.end();
    // An empty array gives an empty list, not nullopt, so a poll without news can be told from a
    // bad answer.
    if (!answer.is_object() || messages == answer.end() || !messages->is_array())
        return std::nullopt;
    std::vector<PushMessage> read;
    for (const json& entry : *messages) {
        if (std::optional<PushMessage> message = messageOf(entry))
            read.push_back(std::move(*message));
    }
    return read;
}

std::vector<PushMessage> PushAnswer::newMessages(std::vector<PushMessage> messages, std::int64_t& lastId)
{
    std::vector<PushMessage> fresh;
    for (PushMessage& message : messages) {
        // With lastId 5, the ids 4, 6, 6, 9, 8 give 6 and 9 and leave lastId at 9: the repeat and
        // the late 8 are dropped.
        if (message.id <= lastId)
            continue;
        lastId = message.id;
        fresh.push_back(std::move(message));
    }
    return fresh;
}

std::string PushAnswer::registeredToken(std::string_view text)
{
    const json answer = objectOf(text);
    return answer.is_object() ? textOf(answer, "token") : std::string();
}

std::string PushAnswer::confirmedTopic(std::string_view text)
{
    const json answer = objectOf(text);
    return answer.is_object() ? textOf(answer, "topic") : std::string();
}

bool PushAnswer::saysUnknownDevice(std::string_view text)
{
    const json answer = objectOf(text);
    return answer.is_object() && textOf(answer, "error") == "UnknownDevice";
}

} // namespace platform
