/*
 * Answers the console's requests to list, preview and send notifications. Preview and send share
 * one path: readDraft() turns the body into a draft, topics() gives the allowed topics, and
 * NotificationComposer::compose() checks the draft and builds the message. Preview stops there and
 * shows the outcome, while send goes on to the push service, then the history, then the audit
 * call. That order matters: once the push service has accepted the message it cannot be taken
 * back, so later failures are answered differently from earlier ones.
 */
#include "server/console/NotificationsApi.h"

#include "server/console/ConsoleAnswers.h"
#include "server/console/AppTopics.h"
#include "server/push/PushService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace server::console {

namespace {

// Texts from requests and stores may hold invalid UTF-8, on which dump() throws by default; the
// replace handler writes a replacement character instead.
HttpReply jsonAnswer(int status, const nlohmann::json& body)
{
    HttpReply reply = HttpReply::json(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    reply.status = status;
    return reply;
}

// A missing field and one of another type both read as empty, so the composer's checks report them
// like a field left blank.
std::string textField(const nlohmann::json& body, const char* name)
{
    auto found = body.find(name);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The message is out: a failure after the send only says so, rather than
// inviting a second send.
HttpReply notKept(std::size_t reached, const platform::Error& error)
{
    // Used for a failed history entry and a failed audit entry alike; in the second case the
    // history already holds the notification.
    std::fprintf(stderr, "brazzly-server: console notifications: sent to %zu devices but not recorded: %s\n", reached,
                 error.message.c_str());
    return jsonAnswer(500, {{"error", "Sent to " + std::to_string(reached) +
                                          " devices, but it could not be recorded. Do not send it again."}});
}

} // namespace

nlohmann::json NotificationsApi::toJson(const SentNotification& sent)
{
    nlohmann::json json = {{"id", sent.id},        {"sentBy", sent.sentBy}, {"sentAt", sent.sentAt},
                           {"title", sent.title},  {"text", sent.text},     {"topic", sent.topic},
                           {"recipeName", sent.recipeName}, {"devices", sent.devices}};
    // The key is present even without a recipe, with null as its value, so a reader need not test
    // for it.
    json["recipeId"] = sent.recipeId ? nlohmann::json(*sent.recipeId) : nlohmann::json();
    return json;
}

nlohmann::json NotificationsApi::toJson(const PhonePreview& preview)
{
    return {{"kind", PhonePreview::kindName(preview.kind)},
            {"heading", preview.heading},
            {"text", preview.text},
            {"buttons", preview.buttons},
            {"recipe", preview.recipe}};
}

HttpReply NotificationsApi::storeFailure(const platform::Error& error) const
{
    // ConsoleAnswers logs the one line.
    return ConsoleAnswers::storeFailure(error);
}

// The list that compose() checks a draft's topic against. It is read afresh for each preview and
// send, so it follows the current subscriptions.
platform::Result<std::vector<std::string>> NotificationsApi::topics()
{
    auto devices = m_parts.push.devicesPerTopic();
    if (!devices)
        return devices.error();
    std::vector<std::string> subscribed;
    for (const auto& [topic, count] : *devices)
        subscribed.push_back(topic);
    return AppTopics::withSubscribed(subscribed);
}

HttpReply NotificationsApi::overview()
{
    // Read here rather than through topics(), which drops the device counts this answer needs.
    auto devices = m_parts.push.devicesPerTopic();
    if (!devices)
        return storeFailure(devices.error());
    nlohmann::json topicList = nlohmann::json::array();
    std::vector<std::string> subscribed;
    for (const auto& [topic, count] : *devices)
        subscribed.push_back(topic);
    for (const std::string& topic : AppTopics::withSubscribed(subscribed)) {
        // The offered list can hold topics that no device has subscribed to; these are shown with
        // 0 devices.
        auto found = devices->find(topic);
        topicList.push_back({{"topic", topic}, {"devices", found == devices->end() ? 0 : found->second}});
    }
    auto history = m_parts.history.latest(m_parts.historyShown);
    if (!history)
        return storeFailure(history.error());
    nlohmann::json sent = nlohmann::json::array();
    for (const SentNotification& entry : *history)
        sent.push_back(toJson(entry));
    return jsonAnswer(200, {{"topics", std::move(topicList)},
                            {"history", std::move(sent)},
                            {"limits", {{"title", m_parts.limits.longestTitle}, {"text", m_parts.limits.longestText}}}});
}

HttpReply NotificationsApi::recipes()
{
    // The recipes readers can open: those shown in a category.
    auto shown = m_parts.catalogue.searchables(std::nullopt);
    if (!shown)
        return storeFailure(shown.error());
    std::vector<std::pair<std::string, int>> byName;
    for (const CatalogueStore::Searchable& recipe : *shown)
        byName.emplace_back(recipe.name, recipe.id);
    // Pairs sort by name and then by id, so recipes of the same name keep a fixed order. Names
    // compare byte by byte, which puts "Zucchini" before "apple".
    std::sort(byName.begin(), byName.end());
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, id] : byName)
        list.push_back({{"id", id}, {"name", name}});
    return jsonAnswer(200, {{"recipes", std::move(list)}});
}

// Faults in the request are returned inside Read, for the editor to correct; the Result itself
// fails only when the catalogue lookup does.
platform::Result<NotificationsApi::Read> NotificationsApi::readDraft(const nlohmann::json& body)
{
    Read read;
    if (!body.is_object()) {
        read.errors["title"] = "The request is not a notification.";
        return read;
    }
    read.draft.title = textField(body, "title");
    read.draft.text = textField(body, "text");
    read.draft.topic = textField(body, "topic");
    auto recipe = body.find("recipe");
    if (recipe != body.end() && !recipe->is_null()) {
        // The range is checked at 64 bits before narrowing to int, so 3000000000 is refused rather
        // than turned into another recipe's id. Text, fractions, zero and negative numbers are
        // refused too.
        if (recipe->is_number_integer() && recipe->get<std::int64_t>() > 0 &&
            recipe->get<std::int64_t>() <= std::numeric_limits<int>::max()) {
            read.draft.recipeId = recipe->get<int>();
        } else {
            read.errors["recipe"] = "Choose a recipe from the list.";
            return read;
        }
    }
    if (read.draft.recipeId) {
        // Two levels of absence: a failed lookup ends the request, while an unknown id gives an
        // empty name, which compose() reports as a fault of the recipe field.
        auto name = m_parts.catalogue.recipeName(*read.draft.recipeId);
        if (!name)
            return name.error();
        read.recipeName = std::move(*name);
    }
    return read;
}

HttpReply NotificationsApi::preview(const nlohmann::json& body)
{
    auto read = readDraft(body);
    if (!read)
        return storeFailure(read.error());
    auto offered = topics();
    if (!offered)
        return storeFailure(offered.error());
    auto composed = NotificationComposer::compose(read->draft, *offered, read->recipeName, m_parts.limits);
    NotificationComposer::Errors errors = read->errors;
    // insert() keeps an entry that is already there, so the faults of readDraft() win. A body that
    // is not an object keeps "The request is not a notification." although compose() also reports
    // the empty title.
    errors.insert(composed.errors.begin(), composed.errors.end());
    // A draft with faults still shows what the phone would do with it.
    push::PushMessage message;
    if (composed.message) {
        message = *composed.message;
    } else {
        // Built from the title and text as typed, before trimming, since compose() hands back no
        // message when it finds faults.
        message.notification = push::PushNotification{read->draft.title, read->draft.text};
        if (read->recipeName)
            message.data.emplace_back(NotificationComposer::recipeKey, *read->recipeName);
    }
    // The status is 200 even with faults, as the preview itself succeeded; send() answers 422 for
    // the same draft.
    return jsonAnswer(200, {{"preview", toJson(NotificationComposer::preview(message))}, {"errors", errors}});
}

HttpReply NotificationsApi::send(const nlohmann::json& body, const std::string& editor)
{
    auto read = readDraft(body);
    if (!read)
        return storeFailure(read.error());
    auto offered = topics();
    if (!offered)
        return storeFailure(offered.error());
    auto composed = NotificationComposer::compose(read->draft, *offered, read->recipeName, m_parts.limits);
    NotificationComposer::Errors errors = read->errors;
    errors.insert(composed.errors.begin(), composed.errors.end());
    // Last point at which a faulty draft is turned away; nothing has been sent or recorded yet.
    if (!errors.empty() || !composed.message)
        return jsonAnswer(422, {{"errors", errors}});

    // A failure reported here is answered as a store failure and leaves no history or audit entry.
    auto reached = m_parts.push.sendMessage(*composed.message);
    if (!reached)
        return storeFailure(reached.error());
    SentNotification sent;
    sent.sentBy = editor;
    sent.sentAt = m_parts.clock();
    // The time is taken after the push service has answered, not when the request came in.
    sent.title = composed.message->notification->title;
    sent.text = composed.message->notification->body;
    // The title and text above are read without a check because compose() puts a notification part
    // in every message it returns. They are the trimmed values that went out, not the draft's.
    sent.topic = composed.message->topic;
    sent.recipeId = read->draft.recipeId;
    sent.recipeName = read->recipeName.value_or("");
    sent.devices = static_cast<std::int64_t>(*reached);
    auto id = m_parts.history.add(sent);
    if (!id)
        return notKept(*reached, id.error());
    // The id must be set before toJson(), since the audit entry and the answer share this one
    // record.
    sent.id = *id;
    const nlohmann::json record = toJson(sent);
    // The audit call may be left empty, in which case the send is kept in the history alone.
    if (m_parts.audit) {
        if (auto audited = m_parts.audit(editor, "send", "notification", std::to_string(sent.id), record); !audited)
            return notKept(*reached, audited.error());
    }
    return jsonAnswer(200, {{"sent", record}});
}

} // namespace server::console
