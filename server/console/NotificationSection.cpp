/*
 * Connects the notification handlers to the console: the constructor gives NotificationsApi its
 * stores, clock and audit call, and mount() registers three kinds that forward to it.
 */
#include "server/console/NotificationSection.h"

namespace server::console {

NotificationSection::NotificationSection(ConsoleService& console, Parts parts)
    : m_console(console),
      m_api({
          .catalogue = parts.catalogue,
          .push = parts.push,
          .history = parts.history,
          .audit =
              [&console](const std::string& editor, const std::string& action, const std::string& kind,
                         const std::string& id, const nlohmann::json& after) {
                  // The null is the value before the change, which a send does not have. The time
                  // is read anew, so it can be later than the notification's sentAt.
                  return console.audit().record(editor, console.now(), action, kind, id, nullptr, after);
              },
          .clock = [&console] { return console.now(); },
          .limits = parts.limits,
      })
{
}

// The handlers capture this, so the section must outlive their use by the console.
void NotificationSection::mount()
{
    ConsoleKind notifications;
    notifications.list = [this](const ConsoleCall&) { return m_api.overview(); };
    // The sender comes from the session, not the body, so a request cannot name another editor.
    notifications.create = [this](const ConsoleCall& call) { return m_api.send(call.body, call.editor.email); };
    m_console.add("notifications", std::move(notifications));
    ConsoleKind preview;
    preview.create = [this](const ConsoleCall& call) { return m_api.preview(call.body); };
    m_console.add("notification-preview", std::move(preview));
    ConsoleKind recipes;
    recipes.list = [this](const ConsoleCall&) { return m_api.recipes(); };
    m_console.add("notification-recipes", std::move(recipes));
}

} // namespace server::console
