/*
 * Turns console changes into audit entries and stored entries back into JSON. record() keeps the
 * before and after values as JSON text, and entries() parses that text again for display. Nothing
 * is cached here, and the store must outlive the object that refers to it.
 */
#include "server/console/ConsoleAudit.h"

#include "server/console/ConsoleAnswers.h"

namespace server::console {

namespace {

std::string textOf(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Parses without exceptions: text that is not JSON comes back as a JSON string, so abc gives "abc"
// and one odd entry can't fail the whole list.
nlohmann::json parsedOr(const std::string& text)
{
    auto value = nlohmann::json::parse(text, nullptr, false);
    return value.is_discarded() ? nlohmann::json(text) : value;
}

} // namespace

platform::Status ConsoleAudit::record(const std::string& who, std::int64_t at, const std::string& action,
                                      const std::string& kind, const std::string& id, const nlohmann::json& before,
                                      const nlohmann::json& after)
{
    AuditEntry entry;
    entry.at = at;
    entry.who = who;
    entry.action = action;
    entry.kind = kind;
    entry.recordId = id;
    // A null value is stored as the text null, which parsedOr() reads back as null.
    entry.before = textOf(before);
    entry.after = textOf(after);
    return m_store.addAudit(entry);
}

platform::Result<nlohmann::json> ConsoleAudit::entries(const std::string& kind, int most)
{
    auto entries = m_store.audit(kind, most);
    if (!entries)
        return entries.error();
    // An explicit array, so that no entries gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const AuditEntry& entry : *entries) {
        list.push_back({{"id", entry.id},
                        {"at", entry.at},
                        {"time", ConsoleAnswers::timeText(entry.at)},
                        {"who", entry.who},
                        {"action", entry.action},
                        {"kind", entry.kind},
                        {"recordId", entry.recordId},
                        {"before", parsedOr(entry.before)},
                        {"after", parsedOr(entry.after)}});
    }
    return list;
}

} // namespace server::console
