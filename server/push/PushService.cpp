/*
 * Answers the push routes from a PushStore and keeps waiting polls in a map by device key until a
 * message, a deadline, a newer poll or the shutdown ends them. A poll enters the map before its
 * inbox is read and counts as parked after an empty read; a wake that finds messages in between
 * makes it read again. The store's watch callback queues a fan-out job that reads the waiting
 * devices' inboxes and answers those with messages. m_mutex guards the map, the parked count and
 * the wake and shutdown flags, and is released before the store is called or an exchange answered.
 */
#include "server/push/PushService.h"

#include "server/accounts/SecretToken.h"
#include "server/http/ClientAddress.h"
#include "server/http/WorkerPool.h"
#include "server/push/PushLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace server::push {

namespace {

HttpReply jsonText(int status, std::string body)
{
    return {status, "application/json; charset=utf-8", std::move(body), {}, {}, {}};
}

HttpReply jsonReply(int status, const nlohmann::json& body)
{
    return jsonText(status, body.dump());
}

HttpReply refusal(int status, const char* code)
{
    return jsonReply(status, {{"error", code}});
}

// Each message is already JSON text, so they are joined with commas and not parsed again: two give
// {"messages":[m1,m2]}, none gives {"messages":[]}.
HttpReply messagesReply(const std::vector<std::string>& messages)
{
    std::string body = R"({"messages":[)";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i)
            body.push_back(',');
        body += messages[i];
    }
    body += "]}";
    return jsonText(200, std::move(body));
}

HttpReply nothingYet()
{
    return messagesReply({});
}

// Only a token of ours is looked up; the store holds its digest.
std::string deviceKey(const std::string& token)
{
    // An empty key stands for no usable token: subscribe and poll answer it with 404, while
    // registerDevice passes it on as a device without a known token.
    return accounts::SecretToken::hasTokenShape(token) ? accounts::SecretToken::digest(token) : std::string();
}

constexpr std::int64_t secondsPerHour = 3600;

} // namespace

PushService::PushService(Settings settings, std::unique_ptr<PushStore> store)
    : m_settings(std::move(settings)), m_store(std::move(store))
{
    if (!m_settings.fanOut) {
        m_fanOutThread = std::make_unique<http::WorkerPool>(1);
        m_settings.fanOut = [pool = m_fanOutThread.get()](std::function<void()> job) { pool->post(std::move(job)); };
    }
    if (!m_settings.storage)
        m_settings.storage = [](std::function<void()> job) { job(); };
    // Comes after both runners are set, because the callback may run on the store's thread
    // straight away and needs fanOut.
    m_store->watch([this] { requestWake(); });
}

PushService::~PushService()
{
    // Watching ends first, so no callback posts a job to a pool that is already stopped.
    m_store->stopWatching();
    if (m_fanOutThread)
        m_fanOutThread->stop();
}

PushStore::Limits PushService::limitsOf(const Settings& settings)
{
    // With the default 30 days, 2592000 / 24 is 108000 and the hour wins; an idle time of 12 hours
    // gives 43200 / 24 = 1800 seconds.
    return {.largestInbox = settings.largestInbox,
            .mostDevices = settings.mostDevices,
            .mostTopicsPerDevice = settings.mostTopicsPerDevice,
            .registrationsPerHour = settings.registrationsPerHour,
            // Far finer than the idle time, which counts in days.
            .seenEverySeconds = std::min<std::int64_t>(secondsPerHour, settings.deviceIdleSeconds / 24)};
}

std::int64_t PushService::unixSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void PushService::mount(ApiRouter& router)
{
    const std::string& prefix = m_settings.prefix;
    // Takes the exchange because the source address is needed, and so has to move to the storage
    // runner itself. The job copies form and exchange, as it may run after this handler has
    // returned.
    router.addExchange(prefix + "/register", [this](const FormFields& form, const http::HttpExchange& exchange) {
        m_settings.storage([this, form, exchange] {
            exchange.answer(registerDevice(form, exchange.request().remoteAddress));
        });
    });
    router.add(HttpMethod::post, prefix + "/subscribe", KeyCheck::none, RunsOn::storage,
               [this](const FormFields& form) { return subscribe(form); });
    router.addExchange(prefix + "/poll",
                       [this](const FormFields& form, const http::HttpExchange& exchange) { poll(form, exchange); });
    // Anyone could otherwise put text on every phone.
    router.add(HttpMethod::post, prefix + "/send", KeyCheck::sender, RunsOn::storage,
               [this](const FormFields& form) { return send(form); });
}

void PushService::shutDown()
{
    std::vector<http::HttpExchange> waiting;
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock that empties the map: a poll that comes later sees the flag in
        // startWaiting, gets no waiter and answers after one read.
        m_shutDown = true;
        // Waiters whose inbox is still being read are taken too; after an empty read, park finds
        // them gone and pollNow returns without a further answer.
        for (auto& [key, waiter] : m_waiters)
            waiting.push_back(std::move(waiter.exchange));
        m_waiters.clear();
        m_parked = 0;
    }
    // A parked poll's inbox was empty, and every message since answered it.
    for (const http::HttpExchange& exchange : waiting)
        exchange.answer(nothingYet());
    m_store->stopWatching();
    // What a send left for the fan-out is answered before the stop goes on.
    if (m_fanOutThread)
        m_fanOutThread->stop();
}

// Accepts 1 to 100 characters from plain ASCII ranges, so the result does not depend on the
// locale.
bool PushService::isTopicName(const std::string& topic)
{
    if (topic.empty() || topic.size() > 100)
        return false;
    return std::all_of(topic.begin(), topic.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '~';
    });
}

// The error's text goes to the log, and the client gets just a code: 503 with Retry-After when the
// store is away, 500 for other failures.
HttpReply PushService::unavailable(const platform::Error& error, const char* what) const
{
    pushLog(std::string("cannot ") + what + ": " + error.message);
    if (!error.unavailable)
        return refusal(500, "StorageFailed");
    HttpReply reply = refusal(503, "Unavailable");
    reply.headers.emplace_back("Retry-After", std::to_string(m_settings.retryAfterSeconds));
    return reply;
}

void PushService::sweepIfDue(std::int64_t now)
{
    {
        // Often enough that idle devices go within a small part of their
        // idle time; each sweep walks the idle ones once.
        std::lock_guard lock(m_sweepMutex);
        // By default 2592000 / 10 + 1 is 259201, so the hour wins; an idle time of 600 seconds
        // gives 61. The + 1 keeps the interval above zero for idle times under ten seconds.
        if (now - m_lastSweep < std::min<std::int64_t>(secondsPerHour, m_settings.deviceIdleSeconds / 10 + 1))
            return;
        // Noted before the sweep runs, so registrations at the same time do not sweep as well, and
        // a failed sweep is tried again after the interval and not on the next call.
        m_lastSweep = now;
    }
    if (auto swept = m_store->dropIdleDevices(now - m_settings.deviceIdleSeconds, now); !swept)
        pushLog("cannot drop idle devices: " + swept.errorText());
}

HttpReply PushService::registerDevice(const FormFields& form, const std::string& sourceAddress)
{
    const std::int64_t now = m_settings.clock();
    sweepIfDue(now);
    const std::string known = form.text("token");
    // Made on each call, before it is known whether the device is new; when the store keeps the
    // known device, this token is dropped.
    std::string token = accounts::SecretToken::make();
    PushStore::NewDevice device{deviceKey(known), accounts::SecretToken::digest(token),
                                http::ClientAddress::sourceOf(sourceAddress), now};
    auto registered = m_store->registerDevice(device);
    // This sweep does not wait for the interval of sweepIfDue. The registration is repeated once,
    // and not at all if no device was dropped.
    if (registered && *registered == PushStore::Registration::tooManyDevices) {
        // Idle devices make room before anyone is turned away.
        if (auto swept = m_store->dropIdleDevices(now - m_settings.deviceIdleSeconds, now); swept && *swept > 0)
            registered = m_store->registerDevice(device);
    }
    if (!registered)
        return unavailable(registered.error(), "register a device");
    switch (*registered) {
    // The client's own token goes back, since the store has nothing but its digest.
    case PushStore::Registration::kept: return jsonReply(200, {{"token", known}});
    case PushStore::Registration::made: return jsonReply(200, {{"token", token}});
    case PushStore::Registration::tooManyDevices: return refusal(503, "TooManyDevices");
    case PushStore::Registration::tooManyRegistrations: return refusal(429, "TooManyRegistrations");
    }
    return refusal(500, "StorageFailed");
}

HttpReply PushService::subscribe(const FormFields& form)
{
    const std::string topic = form.text("topic");
    if (!isTopicName(topic))
        return refusal(400, "InvalidTopic");
    const std::string key = deviceKey(form.text("token"));
    if (key.empty())
        return refusal(404, "UnknownDevice");
    auto subscribed = m_store->subscribe(key, topic, m_settings.clock());
    if (!subscribed)
        return unavailable(subscribed.error(), "subscribe a device");
    switch (*subscribed) {
    case PushStore::Subscription::unknownDevice: return refusal(404, "UnknownDevice");
    case PushStore::Subscription::tooManyTopics: return refusal(400, "TooManyTopics");
    case PushStore::Subscription::subscribed: break;
    }
    return jsonReply(200, {{"topic", topic}});
}

std::size_t PushService::waitingPolls()
{
    // Leaves out waiters whose inbox is still being read; they are in the map but not yet parked.
    std::lock_guard lock(m_mutex);
    return m_parked;
}

std::size_t PushService::devices()
{
    return m_store->deviceCount().valueOr(0);
}

void PushService::poll(const FormFields& form, const http::HttpExchange& exchange)
{
    // A missing or negative number becomes 0. With the default limit of 30, a wait of 90 becomes
    // 30 and one of -5 becomes 0. The clamp needs longestWaitSeconds to be at least 0.
    PollAsk ask{deviceKey(form.text("token")), std::max(0, form.integer("after").value_or(0)),
                std::clamp(form.integer("wait").value_or(0), 0, m_settings.longestWaitSeconds)};
    if (ask.key.empty()) {
        exchange.answer(refusal(404, "UnknownDevice"));
        return;
    }
    m_settings.storage([this, ask = std::move(ask), exchange] { pollNow(ask, exchange); });
}

std::uint64_t PushService::startWaiting(const PollAsk& ask, const http::HttpExchange& exchange)
{
    std::optional<http::HttpExchange> replaced;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        // One poll waits per device: a phone that asks again, waiting or
        // not, has given up on the first, which would otherwise hold a
        // connection.
        auto earlier = m_waiters.find(ask.key);
        if (earlier != m_waiters.end()) {
            // Only parked waiters were counted, so one replaced during its read must not lower the
            // count.
            if (earlier->second.parked)
                --m_parked;
            replaced = std::move(earlier->second.exchange);
            m_waiters.erase(earlier);
        }
        if (ask.wait > 0 && !m_shutDown) {
            // Counts from 1, which leaves 0 to mean that the poll does not wait. The id tells this
            // poll from a later one of the same device under the same key.
            id = ++m_lastWaiter;
            // Known before the inbox is read, so a message that lands
            // during the read is not missed.
            m_waiters.emplace(ask.key, Waiter{id, exchange, false, false});
        }
    }
    if (replaced)
        replaced->answer(nothingYet());
    return id;
}

// Checks and parks under one lock, so answerInboxes sees the waiter either unparked, and sets
// readAgain, or parked, and answers it. Without that, a message landing just after the empty read
// could lie there until the deadline.
bool PushService::park(const std::string& key, std::uint64_t waiter, bool& readAgain)
{
    std::lock_guard lock(m_mutex);
    readAgain = false;
    auto found = m_waiters.find(key);
    if (found == m_waiters.end() || found->second.id != waiter)
        return false;
    if (found->second.readAgain) {
        // Cleared so that the next empty read can park; left set, it would send the poll round
        // again and again.
        found->second.readAgain = false;
        readAgain = true;
        return false;
    }
    found->second.parked = true;
    ++m_parked;
    return true;
}

void PushService::pollNow(const PollAsk& ask, const http::HttpExchange& exchange)
{
    const std::uint64_t waiter = startWaiting(ask, exchange);
    while (true) {
        auto inbox = m_store->startPoll(ask.key, ask.after, m_settings.clock());
        // Four cases end the poll here: the read failed, the device is unknown, there are
        // messages, or the poll does not wait. In the last, an empty inbox is an answer too.
        const bool answerNow = !inbox || !*inbox || !(*inbox)->empty() || waiter == 0;
        if (answerNow) {
            if (waiter)
                dropWaiter(ask.key, waiter);
            if (!inbox)
                exchange.answer(unavailable(inbox.error(), "read an inbox"));
            else if (!*inbox)
                exchange.answer(refusal(404, "UnknownDevice"));
            else
                exchange.answer(messagesReply(**inbox));
            return;
        }
        bool readAgain = false;
        if (park(ask.key, waiter, readAgain))
            break;
        // Replaced by a newer poll (which answered this one) or ended by the stop.
        if (!readAgain)
            return;
    }
    // Both callbacks carry the waiter's id. If the device has polled again by then, dropWaiter
    // finds another id under the key and leaves the newer poll alone.
    exchange.answerAfter(
        std::chrono::seconds(ask.wait),
        [this, key = ask.key, waiter] {
            dropWaiter(key, waiter);
            return nothingYet();
        },
        [this, key = ask.key, waiter] { dropWaiter(key, waiter); });
}

bool PushService::dropWaiter(const std::string& key, std::uint64_t waiter)
{
    std::lock_guard lock(m_mutex);
    auto found = m_waiters.find(key);
    if (found == m_waiters.end() || found->second.id != waiter)
        return false;
    if (found->second.parked)
        --m_parked;
    m_waiters.erase(found);
    return true;
}

// Joins bursts: ten sends while one wake is queued add no further jobs, because that wake reads
// the inboxes after all of them.
void PushService::requestWake()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_wakePending || m_shutDown)
            return;
        m_wakePending = true;
    }
    m_settings.fanOut([this] { wakeWaiting(); });
}

void PushService::wakeWaiting()
{
    std::vector<std::string> keys;
    {
        std::lock_guard lock(m_mutex);
        // From here on a new message asks for another round.
        m_wakePending = false;
        keys.reserve(m_waiters.size());
        // Unparked waiters are included, since their own read may have come before the message.
        for (const auto& [key, waiter] : m_waiters)
            keys.push_back(key);
    }
    // A parked poll's inbox was empty: anything in it now is new.
    const std::size_t slice = std::max<std::size_t>(1, m_settings.wakeSlice);
    // With 1200 waiting devices and a slice of 500, the reads cover 500, 500 and 200 keys, and
    // each slice is answered before the next is read. A wakeSlice of 0 counts as 1, or the loop
    // would not advance.
    for (std::size_t start = 0; start < keys.size(); start += slice) {
        std::vector<std::string> part(keys.begin() + static_cast<std::ptrdiff_t>(start),
                                      keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), start + slice)));
        auto inboxes = m_store->inboxesOf(part);
        if (!inboxes) {
            // The listener wakes everyone again once the database is back.
            pushLog("cannot read the waiting inboxes: " + inboxes.errorText());
            return;
        }
        answerInboxes(*inboxes);
    }
}

void PushService::answerInboxes(const std::vector<PushStore::Inbox>& inboxes)
{
    std::vector<std::pair<http::HttpExchange, const PushStore::Inbox*>> answering;
    {
        std::lock_guard lock(m_mutex);
        for (const PushStore::Inbox& inbox : inboxes) {
            // The poll may have ended since the keys were copied. Its messages are not lost: they
            // stay in the inbox until a poll acknowledges them with `after`.
            auto found = m_waiters.find(inbox.key);
            if (found == m_waiters.end())
                continue;
            if (!found->second.parked) {
                // This poll's read is still under way, so park sends it back to the store and the
                // inbox read here is not used for it.
                found->second.readAgain = true;
                continue;
            }
            --m_parked;
            // The exchange is moved out before its waiter is erased. The pointer refers into
            // `inboxes`, which the caller keeps until the answers below are done.
            answering.emplace_back(std::move(found->second.exchange), &inbox);
            m_waiters.erase(found);
        }
    }
    for (auto& [exchange, inbox] : answering)
        exchange.answer(messagesReply(inbox->messages));
}

HttpReply PushService::send(const FormFields& form)
{
    PushMessage message;
    message.topic = form.text("topic");
    if (!isTopicName(message.topic))
        return refusal(400, "InvalidTopic");
    // Either field is enough for a notification; with neither, the message carries data alone.
    if (form.has("title") || form.has("body"))
        message.notification = PushNotification{form.text("title"), form.text("body")};
    const std::string prefix = dataFieldPrefix;
    for (const FormFields::Field& field : form.fields()) {
        // The name must be longer than the prefix: "data.color" gives the key "color", while a
        // bare "data." is skipped. Repeated keys each stay, in form order.
        if (field.name.size() > prefix.size() && field.name.compare(0, prefix.size(), prefix) == 0)
            message.data.emplace_back(field.name.substr(prefix.size()), field.value);
    }
    auto sent = m_store->send(message, m_settings.clock());
    if (!sent)
        return unavailable(sent.error(), "send a message");
    // Waiting polls are not answered here; that follows from the store's watch callback, so the
    // sender does not wait for it.
    return jsonReply(200, {{"id", sent->id}, {"devices", sent->devices}});
}

} // namespace server::push
