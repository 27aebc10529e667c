#include "server/push/PushService.h"

#include "server/accounts/SecretToken.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace server::push {

namespace {

HttpReply jsonReply(int status, const nlohmann::json& body)
{
    return {status, "application/json; charset=utf-8", body.dump()};
}

HttpReply refusal(int status, const char* code)
{
    return jsonReply(status, {{"error", code}});
}

nlohmann::json toJson(const PushMessage& message)
{
    nlohmann::json data = nlohmann::json::array();
    for (const auto& [key, value] : message.data)
        data.push_back({{"key", key}, {"value", value}});
    nlohmann::json json = {{"id", message.id}, {"topic", message.topic}, {"data", std::move(data)}};
    if (message.notification)
        json["notification"] = {{"title", message.notification->title}, {"body", message.notification->body}};
    return json;
}

} // namespace

PushService::PushService(Settings settings) : m_settings(std::move(settings)) {}

void PushService::mount(ApiRouter& router)
{
    using Operation = HttpReply (PushService::*)(const FormFields&);
    struct Route {
        const char* path;
        KeyCheck key;
        Operation operation;
    };
    static constexpr Route routes[] = {
        {"/register", KeyCheck::none, &PushService::registerDevice},
        {"/subscribe", KeyCheck::none, &PushService::subscribe},
        {"/poll", KeyCheck::none, &PushService::poll},
        // Anyone could otherwise put text on every phone.
        {"/send", KeyCheck::required, &PushService::send},
    };
    for (const Route& route : routes) {
        auto operation = route.operation;
        router.add(HttpMethod::post, m_settings.prefix + route.path, route.key,
                   [this, operation](const FormFields& form) { return (this->*operation)(form); });
    }
}

void PushService::shutDown()
{
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
    }
    m_changed.notify_all();
}

bool PushService::isTopicName(const std::string& topic)
{
    if (topic.empty() || topic.size() > 100)
        return false;
    return std::all_of(topic.begin(), topic.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '~';
    });
}

PushService::Device* PushService::findDevice(const std::string& token)
{
    auto found = m_devices.find(token);
    return found == m_devices.end() ? nullptr : &found->second;
}

void PushService::dropReceived(Device& device, std::int64_t after)
{
    while (!device.inbox.empty() && device.inbox.front().id <= after)
        device.inbox.pop_front();
}

HttpReply PushService::registerDevice(const FormFields&)
{
    std::string token = accounts::SecretToken::make();
    std::lock_guard lock(m_mutex);
    if (m_devices.size() >= m_settings.mostDevices)
        return refusal(503, "TooManyDevices");
    m_devices.emplace(token, Device{});
    return jsonReply(200, {{"token", token}});
}

HttpReply PushService::subscribe(const FormFields& form)
{
    const std::string topic = form.text("topic");
    if (!isTopicName(topic))
        return refusal(400, "InvalidTopic");
    std::lock_guard lock(m_mutex);
    Device* device = findDevice(form.text("token"));
    if (!device)
        return refusal(404, "UnknownDevice");
    if (!device->topics.contains(topic) && device->topics.size() >= m_settings.mostTopicsPerDevice)
        return refusal(400, "TooManyTopics");
    device->topics.insert(topic);
    return jsonReply(200, {{"topic", topic}});
}

std::size_t PushService::waitingPolls()
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

HttpReply PushService::poll(const FormFields& form)
{
    const std::string token = form.text("token");
    const std::int64_t after = std::max(0, form.integer("after").value_or(0));
    const int wait = std::clamp(form.integer("wait").value_or(0), 0, m_settings.longestWaitSeconds);

    std::unique_lock lock(m_mutex);
    Device* device = findDevice(token);
    if (!device)
        return refusal(404, "UnknownDevice");
    dropReceived(*device, after);
    if (device->inbox.empty() && wait > 0 && !m_shutDown) {
        // An empty answer at once would have the device ask again at once,
        // over and over; this tells it to pause first.
        if (m_waiting >= m_settings.mostWaitingPolls)
            return refusal(503, "Busy");
        ++m_waiting;
        // Devices are never removed and map entries do not move, so the
        // pointer stays good while the lock is released.
        m_changed.wait_for(lock, std::chrono::seconds(wait), [&] { return m_shutDown || !device->inbox.empty(); });
        --m_waiting;
    }
    nlohmann::json messages = nlohmann::json::array();
    for (const PushMessage& message : device->inbox)
        messages.push_back(toJson(message));
    return jsonReply(200, {{"messages", std::move(messages)}});
}

HttpReply PushService::send(const FormFields& form)
{
    PushMessage message;
    message.topic = form.text("topic");
    if (!isTopicName(message.topic))
        return refusal(400, "InvalidTopic");
    if (form.has("title") || form.has("body"))
        message.notification = PushNotification{form.text("title"), form.text("body")};
    const std::string prefix = dataFieldPrefix;
    for (const FormFields::Field& field : form.fields()) {
        if (field.name.size() > prefix.size() && field.name.compare(0, prefix.size(), prefix) == 0)
            message.data.emplace_back(field.name.substr(prefix.size()), field.value);
    }

    std::size_t reached = 0;
    {
        std::lock_guard lock(m_mutex);
        message.id = ++m_lastId;
        for (auto& [token, device] : m_devices) {
            if (!device.topics.contains(message.topic))
                continue;
            device.inbox.push_back(message);
            // A device that stopped polling must not grow without end.
            while (device.inbox.size() > m_settings.largestInbox)
                device.inbox.pop_front();
            ++reached;
        }
    }
    m_changed.notify_all();
    return jsonReply(200, {{"id", message.id}, {"devices", reached}});
}

} // namespace server::push
