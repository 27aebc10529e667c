/*
 * Turns a message into compact JSON text that polls later join into their answers as it stands.
 */
#include "server/push/PushMessage.h"

#include <nlohmann/json.hpp>

namespace server::push {

std::string messageJson(const PushMessage& message)
{
    // Made an array up front, so a message without data entries gives [] and not null.
    nlohmann::json data = nlohmann::json::array();
    for (const auto& [key, value] : message.data)
        data.push_back({{"key", key}, {"value", value}});
    nlohmann::json json = {{"id", message.id}, {"topic", message.topic}, {"data", std::move(data)}};
    if (message.notification)
        json["notification"] = {{"title", message.notification->title}, {"body", message.notification->body}};
    // Any bytes a sender gave: replaced, never thrown over.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace server::push
