#include "server/push/PushService.h"

#include "server/accounts/SecretToken.h"
#include "server/http/ClientAddress.h"
#include "server/http/WorkerPool.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>

namespace server::push {

namespace {

HttpReply jsonText(int status, std::string body)
{
    return {status, "application/json; charset=utf-8", std::move(body), {}, {}};
}

HttpReply jsonReply(int status, const nlohmann::json& body)
{
    return jsonText(status, body.dump());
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

constexpr std::int64_t secondsPerHour = 3600;

} // namespace

PushService::PushService(Settings settings) : m_settings(std::move(settings))
{
    if (!m_settings.fanOut) {
        m_fanOutThread = std::make_unique<http::WorkerPool>(1);
        m_settings.fanOut = [pool = m_fanOutThread.get()](std::function<void()> job) { pool->post(std::move(job)); };
    }
}

PushService::~PushService()
{
    if (m_fanOutThread)
        m_fanOutThread->stop();
}

std::int64_t PushService::unixSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void PushService::mount(ApiRouter& router)
{
    const std::string& prefix = m_settings.prefix;
    router.addExchange(prefix + "/register", [this](const FormFields& form, const http::HttpExchange& exchange) {
        exchange.answer(registerDevice(form, exchange.request().remoteAddress));
    });
    router.add(HttpMethod::post, prefix + "/subscribe", KeyCheck::none, RunsOn::memory,
               [this](const FormFields& form) { return subscribe(form); });
    router.addExchange(prefix + "/poll",
                       [this](const FormFields& form, const http::HttpExchange& exchange) { poll(form, exchange); });
    // Anyone could otherwise put text on every phone. A send touches every
    // device, so it runs on the worker pool; its waiting polls are
    // answered from the fan-out thread.
    router.add(HttpMethod::post, prefix + "/send", KeyCheck::sender, RunsOn::storage,
               [this](const FormFields& form) { return send(form); });
}

void PushService::shutDown()
{
    Answering answering;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        for (auto& [token, device] : m_devices) {
            if (device.waiting)
                answering.emplace_back(std::move(device.waiting->exchange), messagesOf(&device));
            device.waiting.reset();
        }
        m_waiting = 0;
    }
    for (auto& [exchange, reply] : answering)
        exchange.answer(std::move(reply));
    // What a send left for the fan-out is answered before the stop goes on.
    if (m_fanOutThread)
        m_fanOutThread->stop();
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
    auto received = std::find_if(device.inbox.begin(), device.inbox.end(),
                                 [after](const auto& sent) { return sent->message.id > after; });
    device.inbox.erase(device.inbox.begin(), received);
}

HttpReply PushService::messagesOf(const Device* device)
{
    std::string body = R"({"messages":[)";
    if (device) {
        for (std::size_t i = 0; i < device->inbox.size(); ++i) {
            if (i)
                body.push_back(',');
            body += device->inbox[i]->json;
        }
    }
    body += "]}";
    return jsonText(200, std::move(body));
}

bool PushService::mayRegister(const std::string& source, std::int64_t now)
{
    Registrations& made = m_registrations[source];
    if (now - made.hourStart >= secondsPerHour)
        made = Registrations{now, 0};
    if (made.count >= m_settings.registrationsPerHour)
        return false;
    ++made.count;
    return true;
}

void PushService::dropIdleDevices(std::int64_t now)
{
    m_lastSweep = now;
    std::erase_if(m_devices, [&](const auto& entry) {
        const Device& device = entry.second;
        return !device.waiting && now - device.lastSeen > m_settings.deviceIdleSeconds;
    });
    std::erase_if(m_registrations,
                  [&](const auto& entry) { return now - entry.second.hourStart >= secondsPerHour; });
}

HttpReply PushService::registerDevice(const FormFields& form, const std::string& sourceAddress)
{
    const std::int64_t now = m_settings.clock();
    const std::string known = form.text("token");
    std::lock_guard lock(m_mutex);
    // Often enough that idle devices go within a small part of their
    // idle time; each sweep walks every device once.
    if (now - m_lastSweep >= std::min<std::int64_t>(secondsPerHour, m_settings.deviceIdleSeconds / 10 + 1))
        dropIdleDevices(now);
    if (Device* device = known.empty() ? nullptr : findDevice(known)) {
        device->lastSeen = now;
        return jsonReply(200, {{"token", known}});
    }
    if (m_devices.size() >= m_settings.mostDevices) {
        dropIdleDevices(now);
        if (m_devices.size() >= m_settings.mostDevices)
            return refusal(503, "TooManyDevices");
    }
    if (!mayRegister(http::ClientAddress::sourceOf(sourceAddress), now))
        return refusal(429, "TooManyRegistrations");
    std::string token = accounts::SecretToken::make();
    m_devices[token].lastSeen = now;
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
    device->lastSeen = m_settings.clock();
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

std::size_t PushService::devices()
{
    std::lock_guard lock(m_mutex);
    return m_devices.size();
}

void PushService::poll(const FormFields& form, const http::HttpExchange& exchange)
{
    const std::string token = form.text("token");
    const std::int64_t after = std::max(0, form.integer("after").value_or(0));
    const int wait = std::clamp(form.integer("wait").value_or(0), 0, m_settings.longestWaitSeconds);

    std::optional<HttpReply> now;
    std::optional<Waiter> replaced;
    HttpReply replacedReply;
    std::uint64_t waiter = 0;
    {
        std::lock_guard lock(m_mutex);
        Device* device = findDevice(token);
        if (!device) {
            now = refusal(404, "UnknownDevice");
        } else {
            device->lastSeen = m_settings.clock();
            dropReceived(*device, after);
            // One poll waits per device: a phone that asks again has given
            // up on the first, which would otherwise hold a connection.
            if (device->waiting) {
                replaced = std::move(device->waiting);
                device->waiting.reset();
                --m_waiting;
                replacedReply = messagesOf(device);
            }
            // An empty answer at once would have the device ask again at
            // once, over and over; waiting tells it to pause first.
            if (!device->inbox.empty() || wait == 0 || m_shutDown) {
                now = messagesOf(device);
            } else {
                waiter = ++m_lastWaiter;
                device->waiting = Waiter{waiter, exchange};
                ++m_waiting;
            }
        }
    }
    if (replaced)
        replaced->exchange.answer(std::move(replacedReply));
    if (now) {
        exchange.answer(std::move(*now));
        return;
    }
    exchange.answerAfter(
        std::chrono::seconds(wait), [this, token, waiter] { return pollDue(token, waiter); },
        [this, token, waiter] { dropWaiter(token, waiter); });
}

bool PushService::dropWaiter(const std::string& token, std::uint64_t waiter)
{
    std::lock_guard lock(m_mutex);
    Device* device = findDevice(token);
    if (!device || !device->waiting || device->waiting->id != waiter)
        return false;
    device->waiting.reset();
    --m_waiting;
    return true;
}

HttpReply PushService::pollDue(const std::string& token, std::uint64_t waiter)
{
    dropWaiter(token, waiter);
    std::lock_guard lock(m_mutex);
    return messagesOf(findDevice(token));
}

void PushService::answerWoken(const Woken& woken)
{
    // In slices, so a send or a poll never waits long for the lock.
    constexpr std::size_t slice = 256;
    Answering answering;
    for (std::size_t start = 0; start < woken.size(); start += slice) {
        answering.clear();
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = start; i < std::min(woken.size(), start + slice); ++i)
                answering.emplace_back(woken[i].first, messagesOf(findDevice(woken[i].second)));
        }
        for (auto& [exchange, reply] : answering)
            exchange.answer(std::move(reply));
    }
}

HttpReply PushService::send(const FormFields& form)
{
    auto sent = std::make_shared<Sent>();
    PushMessage& message = sent->message;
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
    auto woken = std::make_shared<Woken>();
    {
        std::lock_guard lock(m_mutex);
        message.id = ++m_lastId;
        sent->json = toJson(message).dump();
        std::shared_ptr<const Sent> shared = sent;
        for (auto& [token, device] : m_devices) {
            if (!device.topics.contains(message.topic))
                continue;
            device.inbox.push_back(shared);
            // A device that stopped polling must not grow without end.
            if (device.inbox.size() > m_settings.largestInbox)
                device.inbox.erase(device.inbox.begin(),
                                   device.inbox.begin() + (device.inbox.size() - m_settings.largestInbox));
            ++reached;
            if (!device.waiting)
                continue;
            woken->emplace_back(std::move(device.waiting->exchange), token);
            device.waiting.reset();
            --m_waiting;
        }
    }
    if (!woken->empty())
        m_settings.fanOut([this, woken] { answerWoken(*woken); });
    return jsonReply(200, {{"id", message.id}, {"devices", reached}});
}

platform::Result<std::size_t> PushService::sendMessage(const PushMessage& message)
{
    // Through the route's own handler, so both ways of sending stay one.
    std::vector<FormFields::Field> fields = {{"topic", message.topic}};
    if (message.notification) {
        fields.push_back({"title", message.notification->title});
        fields.push_back({"body", message.notification->body});
    }
    for (const auto& [key, value] : message.data)
        fields.push_back({dataFieldPrefix + key, value});
    const HttpReply reply = send(FormFields::of(std::move(fields)));
    if (reply.status != 200) {
        platform::Error error = platform::makeError("the push service refused the message (" +
                                                    std::to_string(reply.status) + ")");
        error.unavailable = reply.status == 503;
        return error;
    }
    auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    if (!answer.is_object() || !answer.contains("devices") || !answer["devices"].is_number_unsigned())
        return platform::makeError("the push service's answer has no device count");
    return answer["devices"].get<std::size_t>();
}

platform::Result<std::map<std::string, std::size_t>> PushService::devicesPerTopic()
{
    std::map<std::string, std::size_t> counts;
    std::lock_guard lock(m_mutex);
    for (const auto& [token, device] : m_devices) {
        for (const std::string& topic : device.topics)
            ++counts[topic];
    }
    return counts;
}

} // namespace server::push
