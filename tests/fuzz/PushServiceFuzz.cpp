// The push service driven by any sequence of registrations, subscriptions,
// sends, polls (at once or parked), deadlines, hours passing and a stop,
// checked step by step against a model of what it promises. What must
// hold: each answer is the model's (tokens kept or made, the device cap,
// the hourly limit per source and /64, topic rules); a poll or a parked
// poll answers with exactly the device's inbox: the messages of its topics
// sent since it subscribed, above the last one it acknowledged, at most
// the inbox's size, oldest first; and the app's reader reads each message
// as it was sent, notification and data entries in order.

#include "FuzzCheck.h"

#include "platform/net/FormEncoding.h"
#include "platform/push/PushAnswer.h"
#include "server/FormFields.h"
#include "server/push/PushService.h"
#include "server/push/SqlitePushStore.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace {

using brazzly::fuzz::shown;
using server::http::HttpAnswer;
using server::http::SharedAnswer;

// The limits are kept low enough for a run of at most 64 steps to reach each of them: a fifth
// message overflows an inbox, a seventh device meets the cap.
constexpr std::size_t largestInbox = 4;
constexpr std::size_t mostDevices = 6;
constexpr std::size_t mostTopics = 3;
constexpr std::size_t registrationsPerHour = 3;

// Sources, and the group each is counted in (IPv6 by its /64).
const std::vector<std::pair<std::string, int>> sources = {
    {"192.0.2.1", 0}, {"192.0.2.2", 1}, {"2001:db8::1", 2}, {"2001:db8::2", 2}, {"2001:db8:0:1::1", 3}};

// The order matters: send() draws from the first three entries only and demands status 200 for
// them. subscribe() draws from the whole list, the refused names included.
const std::vector<std::string> topicChoices = {"recipes", "news", "a.b~c_d-e", "", "bad topic", std::string(101, 'x')};

// Stands in for a connection: it collects what the service answers and holds the deadline without
// running a clock. The time asked for is ignored, so a deadline passes only when
// timeOutParkedPoll() calls it.
class CapturedAnswer final : public server::http::AnswerChannel {
public:
    // Answers are appended, not overwritten, so a poll answered twice shows up where the checks
    // ask for exactly one.
    void send(SharedAnswer answer, std::string) override { answers.push_back(std::move(answer)); }
    void startTimer(std::chrono::milliseconds, std::function<void()> due) override { deadline = std::move(due); }

    std::vector<SharedAnswer> answers;
    std::function<void()> deadline;
};

// What the service should hold for one device. The inbox has message ids oldest first, and stays
// as it is when a poll is answered: only a later poll's "after" or an overflow takes ids out.
struct ModelDevice {
    std::set<std::string> topics;
    std::deque<std::int64_t> inbox;
};

// A poll that got no answer yet. While one is listed its device's inbox is empty: parking requires
// that, and a send that fills the inbox takes the entry off the list.
struct Parked {
    std::shared_ptr<CapturedAnswer> channel;
    std::string token;
};

// Drives the service and the model side by side: each action draws its arguments from the input,
// calls the service, then works out from the model what the answer must have been and updates the
// model to match.
class Run {
public:
    explicit Run(FuzzedDataProvider& input) : m_input(input)
    {
        server::push::PushService::Settings settings;
        settings.largestInbox = largestInbox;
        settings.mostDevices = mostDevices;
        settings.mostTopicsPerDevice = mostTopics;
        settings.registrationsPerHour = registrationsPerHour;
        // Longer than a run can last: 64 steps of at most 7200 seconds make 460,800, against
        // 31,536,000 here. So the model needs no rule for devices that expire.
        settings.deviceIdleSeconds = 365LL * 24 * 3600;
        // The clock reads m_now through this object, so a Run must stay where it was made for as
        // long as the service lives.
        settings.clock = [this] { return m_now; };
        // A message's waiting polls answered before the send returns, so
        // the model can look at once.
        settings.fanOut = [](std::function<void()> job) { job(); };
        // An in-memory database starts empty for each input, and the store takes its limits from
        // the same settings as the service, so the two agree.
        auto store = server::push::SqlitePushStore::open(":memory:", server::push::PushService::limitsOf(settings));
        FUZZ_CHECK(store.ok(), "the push store did not open: " + (store ? std::string() : store.errorText()));
        m_service = std::make_unique<server::push::PushService>(settings, std::move(*store));
    }

    // A deadline holds its exchange, which holds the channel holding the
    // deadline: the connection drops it once the exchange is answered, and
    // so do we, after the service has answered what it still held.
    ~Run()
    {
        m_service.reset();
        for (const auto& channel : m_channels)
            channel->deadline = nullptr;
    }

    // Subscribing and polling have two of the eight cases each. With evenly spread input a stop
    // comes about once in 128 steps (1/8 times 1/16), and the steps after it go on against the
    // stopped service.
    void step()
    {
        switch (m_input.ConsumeIntegralInRange(0, 7)) {
        case 0: registerDevice(); break;
        case 1:
        case 2: subscribe(); break;
        case 3: send(); break;
        case 4:
        case 5: poll(); break;
        case 6: timeOutParkedPoll(); break;
        case 7:
            if (m_input.ConsumeIntegralInRange(0, 15) == 0) {
                shutDown();
            } else {
                // From one second to two hours, so a step may stay inside a source's registration
                // hour or end it.
                m_now += m_input.ConsumeIntegralInRange(1, 7200);
            }
            break;
        }
    }

private:
    // One index past the known tokens stands for an invented one: with two tokens made, 0 and 1
    // pick them and 2 draws a random string. Before the first registration the token is thus an
    // invented one.
    std::string tokenChoice()
    {
        const std::size_t at = m_input.ConsumeIntegralInRange<std::size_t>(0, m_tokens.size());
        return at < m_tokens.size() ? m_tokens[at] : m_input.ConsumeRandomLengthString(24);
    }

    // Parsing without exceptions turns a malformed body into a value that is no object, so it
    // fails the check instead of throwing.
    std::string tokenOf(const HttpAnswer& answer, const std::string& what)
    {
        auto json = nlohmann::json::parse(answer.body, nullptr, false);
        FUZZ_CHECK(json.is_object() && json.contains("token") && json["token"].is_string(), what + shown(answer.body));
        return json["token"].get<std::string>();
    }

    // The whole body is compared, so an additional field fails too. It returns nothing, which lets
    // callers leave with "return expectRefusal(...)".
    void expectRefusal(const HttpAnswer& answer, int status, const char* code, const std::string& what)
    {
        FUZZ_CHECK(answer.status == status && answer.body == std::string("{\"error\":\"") + code + "\"}",
                   what + " answered " + std::to_string(answer.status) + " " + shown(answer.body) + ", not " + code);
    }

    // The order of the cases is part of the model: a known token is answered first, then the
    // device cap, then the hourly limit. Swapping them would expect another refusal when two
    // apply.
    void registerDevice()
    {
        const std::string token = m_input.ConsumeBool() ? tokenChoice() : "";
        const auto& [address, group] = sources[m_input.ConsumeIntegralInRange<std::size_t>(0, sources.size() - 1)];
        const std::string what = "registering " + shown(token) + " from " + address;
        const HttpAnswer answer =
            m_service->registerDevice(server::FormFields::of({{"token", token}}), address);
        // A device that comes back with its token is neither counted in the hour nor stopped by a
        // full service.
        if (m_devices.contains(token)) {
            FUZZ_CHECK(answer.status == 200 && tokenOf(answer, what) == token, what + " did not keep its device");
            return;
        }
        if (m_devices.size() >= mostDevices)
            return expectRefusal(answer, 503, "TooManyDevices", what);
        // A new entry starts at zero, far more than an hour before m_now, so a group's first
        // registration opens its hour. The hour runs from that registration, not from the clock:
        // after three at time t, one at t + 3599 is refused and one at t + 3600 opens a new hour.
        auto& [hourStart, count] = m_registrations[group];
        if (m_now - hourStart >= 3600)
            hourStart = m_now, count = 0;
        if (count >= registrationsPerHour)
            return expectRefusal(answer, 429, "TooManyRegistrations", what);
        // Only registrations that make a device are counted; refused ones leave the count alone.
        ++count;
        FUZZ_CHECK(answer.status == 200, what + " answered " + std::to_string(answer.status));
        const std::string made = tokenOf(answer, what);
        // At 32 characters or more, a made token cannot equal one invented by tokenChoice(), which
        // has 24 at most.
        FUZZ_CHECK(made.size() >= 32 && !m_devices.contains(made), what + " gave the token " + shown(made));
        // The lookup itself adds the device, with no topics and an empty inbox.
        m_devices[made];
        m_tokens.push_back(made);
    }

    void subscribe()
    {
        const std::string token = tokenChoice();
        const std::size_t at = m_input.ConsumeIntegralInRange<std::size_t>(0, topicChoices.size());
        const std::string topic = at < topicChoices.size() ? topicChoices[at] : m_input.ConsumeRandomLengthString(8);
        const std::string what = "subscribing " + shown(token) + " to " + shown(topic);
        const HttpAnswer answer = m_service->subscribe(server::FormFields::of({{"token", token}, {"topic", topic}}));
        // The service's own rule sorts the names, so a random string that happens to be a valid
        // topic is followed through the later cases as well. The topic is judged before the token:
        // a bad topic from an unknown device is expected to give InvalidTopic.
        if (!server::push::PushService::isTopicName(topic))
            return expectRefusal(answer, 400, "InvalidTopic", what);
        auto device = m_devices.find(token);
        if (device == m_devices.end())
            return expectRefusal(answer, 404, "UnknownDevice", what);
        // Subscribing again to a topic already held is accepted even with all three places taken.
        if (!device->second.topics.contains(topic) && device->second.topics.size() >= mostTopics)
            return expectRefusal(answer, 400, "TooManyTopics", what);
        FUZZ_CHECK(answer.status == 200 && platform::PushAnswer::confirmedTopic(answer.body) == topic,
                   what + " answered " + shown(answer.body));
        // The inbox is left alone: messages sent before the subscription do not reach the device.
        device->second.topics.insert(topic);
    }

    void send()
    {
        std::vector<platform::FormField> fields{{"topic", topicChoices[m_input.ConsumeIntegralInRange<std::size_t>(0, 2)]}};
        const int count = m_input.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < count; ++i) {
            std::string name = m_input.ConsumeBool() ? "data." + m_input.ConsumeRandomLengthString(8)
                                                     : (m_input.ConsumeBool() ? "title" : "body");
            fields.push_back({std::move(name), m_input.ConsumeRandomLengthString(24)});
        }
        // What a request carries once the form parser has read it.
        auto form = server::FormFields::parse(platform::FormEncoding::encode(fields));
        if (!form)
            return;
        // The expected message is built from the parsed form, not from the drawn fields, so it
        // follows whatever the parser made of repeated or odd names.
        platform::PushMessage message;
        message.topic = form->text("topic");
        if (form->has("title") || form->has("body"))
            message.notification = platform::PushNotificationPart{form->text("title"), form->text("body")};
        // "data.k" gives the key "k"; a bare "data." has five characters and is left out. Entries
        // are appended in form order, so repeated keys stay separate.
        for (const auto& field : form->fields())
            if (field.name.size() > 5 && field.name.starts_with("data."))
                message.data.emplace_back(field.name.substr(5), field.value);

        const HttpAnswer answer = m_service->send(*form);
        auto json = nlohmann::json::parse(answer.body, nullptr, false);
        FUZZ_CHECK(answer.status == 200 && json.is_object() && json["id"].is_number_integer(),
                   "a send answered " + shown(answer.body));
        message.id = json["id"].get<std::int64_t>();
        // Growing ids are what the model rests on: they keep each inbox sorted and let "after"
        // stand for everything up to that message.
        FUZZ_CHECK(message.id > m_lastId, "the message id " + std::to_string(message.id) + " is not new");
        m_lastId = message.id;
        m_sent[message.id] = message;

        std::size_t reached = 0;
        for (auto& [token, device] : m_devices) {
            if (!device.topics.contains(message.topic))
                continue;
            ++reached;
            device.inbox.push_back(message.id);
            // With ids 1 to 4 held, message 5 pushes out 1. The device still counts as reached.
            if (device.inbox.size() > largestInbox)
                device.inbox.pop_front();
        }
        FUZZ_CHECK(json["devices"] == reached, "the send reached " + json["devices"].dump() + " devices, not " +
                                                   std::to_string(reached));
        // A waiting device of the topic is answered with its inbox now.
        for (auto parked = m_parked.begin(); parked != m_parked.end();) {
            const ModelDevice* device = &m_devices[parked->token];
            if (!device->topics.contains(message.topic)) {
                ++parked;
                continue;
            }
            // The answer is already there because the fanOut setting runs its job inside the send.
            FUZZ_CHECK(parked->channel->answers.size() == 1, "a waiting poll of the topic was not answered");
            expectInbox(*parked->channel->answers.front(), parked->token, "a waiting poll");
            parked = m_parked.erase(parked);
        }
    }

    void poll()
    {
        const std::string token = tokenChoice();
        // The range goes past both ends, from negative values to ids not given out yet. A value
        // above m_lastId empties the inbox now but is not remembered, so the model still expects
        // the next message to arrive.
        const std::int64_t after = m_input.ConsumeBool() ? m_lastId : m_input.ConsumeIntegralInRange<std::int64_t>(-2, m_lastId + 2);
        const int wait = m_input.ConsumeBool() ? 0 : m_input.ConsumeIntegralInRange(1, 40);
        auto channel = std::make_shared<CapturedAnswer>();
        // Kept until the end of the run, even once answered, so the destructor can drop its
        // deadline.
        m_channels.push_back(channel);
        server::http::HttpRequest request;
        m_service->poll(server::FormFields::of({{"token", token}, {"after", std::to_string(after)}, {"wait", std::to_string(wait)}}),
                        server::http::HttpExchange(std::move(request), channel));
        const std::string what = "polling " + shown(token) + " after " + std::to_string(after);
        auto device = m_devices.find(token);
        if (device == m_devices.end()) {
            FUZZ_CHECK(channel->answers.size() == 1, what + " was not answered");
            return expectRefusal(*channel->answers.front(), 404, "UnknownDevice", what);
        }
        // Acknowledging comes before any comparison: with 3, 4 and 5 held, an "after" of 4 leaves
        // only 5 to be answered.
        std::erase_if(device->second.inbox, [&](std::int64_t id) { return id <= after; });
        // A device waits with one poll at most: the earlier one answers now.
        for (auto parked = m_parked.begin(); parked != m_parked.end();) {
            if (parked->token != token) {
                ++parked;
                continue;
            }
            FUZZ_CHECK(parked->channel->answers.size() == 1, what + " did not end the device's waiting poll");
            expectInbox(*parked->channel->answers.front(), token, what + ", the poll it ended");
            parked = m_parked.erase(parked);
        }
        // After a stop nothing may wait, so an empty inbox is answered at once whatever the wait
        // asked for.
        if (device->second.inbox.empty() && wait > 0 && !m_shutDown) {
            // The deadline must be set here, since timeOutParkedPoll() calls it without looking.
            FUZZ_CHECK(channel->answers.empty() && channel->deadline, what + " with nothing for it did not wait");
            m_parked.push_back({channel, token});
            return;
        }
        FUZZ_CHECK(channel->answers.size() == 1, what + " was not answered at once");
        expectInbox(*channel->answers.front(), token, what);
    }

    void timeOutParkedPoll()
    {
        if (m_parked.empty())
            return;
        auto parked = m_parked.begin() + m_input.ConsumeIntegralInRange<std::size_t>(0, m_parked.size() - 1);
        // The deadline is called directly and m_now does not move, so no registration hour ends
        // with it.
        parked->channel->deadline();
        FUZZ_CHECK(parked->channel->answers.size() == 1, "a poll's deadline did not answer it");
        expectInbox(*parked->channel->answers.front(), parked->token, "a poll at its deadline");
        m_parked.erase(parked);
    }

    // May run more than once in a run; a later stop finds no parked polls, since poll() parks none
    // once m_shutDown is set.
    void shutDown()
    {
        m_service->shutDown();
        m_shutDown = true;
        for (const Parked& parked : m_parked) {
            FUZZ_CHECK(parked.channel->answers.size() == 1, "a waiting poll was not answered at the stop");
            expectInbox(*parked.channel->answers.front(), parked.token, "a poll at the stop");
        }
        m_parked.clear();
    }

    // Compares an answer with the model's inbox as it stands now, so callers update the model
    // first. The token must be a known device's, as the lookup would otherwise add one to the
    // model.
    void expectInbox(const HttpAnswer& answer, const std::string& token, const std::string& what)
    {
        FUZZ_CHECK(answer.status == 200, what + " answered " + std::to_string(answer.status));
        auto messages = platform::PushAnswer::pollMessages(answer.body);
        FUZZ_CHECK(messages.has_value(), what + " answered " + shown(answer.body));
        const std::deque<std::int64_t>& inbox = m_devices[token].inbox;
        // Equal sizes are needed before the loop, which reads both lists by the same index.
        FUZZ_CHECK(messages->size() == inbox.size(), what + " answered " + shown(answer.body) + ", not " +
                                                         std::to_string(inbox.size()) + " messages");
        for (std::size_t i = 0; i < inbox.size(); ++i) {
            const platform::PushMessage& got = (*messages)[i];
            // send() records a message before putting its id in an inbox, so the lookup finds
            // every id.
            const platform::PushMessage& sent = m_sent.at(inbox[i]);
            const bool sameNotification = got.notification.has_value() == sent.notification.has_value() &&
                                          (!got.notification || (got.notification->title == sent.notification->title &&
                                                                 got.notification->body == sent.notification->body));
            FUZZ_CHECK(got.id == sent.id && got.topic == sent.topic && got.data == sent.data && sameNotification,
                       what + ": message " + std::to_string(sent.id) + " reads as " + shown(answer.body));
        }
    }

    FuzzedDataProvider& m_input;
    std::unique_ptr<server::push::PushService> m_service;
    std::int64_t m_now = 1'700'000'000;
    std::map<std::string, ModelDevice> m_devices;
    // The keys of m_devices in the order they were made, so that tokenChoice() can pick one by
    // index. Devices are not removed, so the two stay in step.
    std::vector<std::string> m_tokens;
    // For each source group, the start of its current hour and the registrations counted in it.
    std::map<int, std::pair<std::int64_t, std::size_t>> m_registrations;
    std::map<std::int64_t, platform::PushMessage> m_sent;
    std::vector<Parked> m_parked;
    std::vector<std::shared_ptr<CapturedAnswer>> m_channels;
    std::int64_t m_lastId = 0;
    bool m_shutDown = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Declared after the input, which it holds by reference and which must outlive it.
    Run run(input);
    // Stops once the input is used up, as further draws would only give the lowest values and
    // repeat the same registration.
    for (int steps = 0; steps < 64 && input.remaining_bytes() > 0; ++steps)
        run.step();
    return 0;
}
