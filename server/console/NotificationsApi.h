#pragma once
// The console's notification routes, as plain handlers over parsed
// requests: the composer's topics and history, the recipe chooser, the
// preview and the send. The send is made by the server itself through the
// push service, on the editor's console session; the sender key never
// leaves the server. Every send is kept in the history and goes through
// the audit call with what was sent and the devices it reached.
//
//   overview  -> {"topics": [{"topic", "devices"}], "history": [...], "limits": {"title", "text"}}
//   recipes   -> {"recipes": [{"id", "name"}]} by name
//   preview   {title, text, topic, recipe} -> {"preview": {...}, "errors": {...}}
//   send      {title, text, topic, recipe} -> {"sent": {...}}, or 422 {"errors": {...}}
// (NotificationSection puts them under /console/api/.)

#include "server/CatalogueStore.h"
#include "server/HttpReply.h"
#include "server/console/NotificationComposer.h"
#include "server/console/NotificationHistory.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace server::push {
class PushService;
}

namespace server::console {

class NotificationsApi {
public:
    // What a change was, for the console's audit log: the action, the
    // record's kind and id, and the values after it (a send has no before).
    using Audit = std::function<platform::Status(const std::string& editor, const std::string& action,
                                                 const std::string& kind, const std::string& id,
                                                 const nlohmann::json& after)>;

    struct Parts {
        CatalogueStore& catalogue;
        push::PushService& push;
        NotificationHistory& history;
        Audit audit;
        std::function<std::int64_t()> clock;
        NotificationComposer::Limits limits{};
        std::size_t historyShown = 100;
    };

    explicit NotificationsApi(Parts parts) : m_parts(std::move(parts)) {}

    HttpReply overview();
    HttpReply recipes();
    HttpReply preview(const nlohmann::json& body);
    HttpReply send(const nlohmann::json& body, const std::string& editor);

    static nlohmann::json toJson(const SentNotification& sent);
    static nlohmann::json toJson(const PhonePreview& preview);

private:
    struct Read {
        NotificationDraft draft;
        // The catalogue's name of the chosen recipe, none when not found.
        std::optional<std::string> recipeName;
        NotificationComposer::Errors errors;
    };
    // The draft from a request body, its recipe looked up; fails only when
    // the catalogue cannot be read.
    platform::Result<Read> readDraft(const nlohmann::json& body);
    platform::Result<std::vector<std::string>> topics();
    HttpReply storeFailure(const platform::Error& error) const;

    Parts m_parts;
};

} // namespace server::console
