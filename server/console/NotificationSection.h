#pragma once
// The notifications of the console's API:
//   notifications          list: topics with their devices, the history;
//                          create: send (the editor's session is the authority)
//   notification-preview   create: what the phone shows for a draft (sends nothing)
//   notification-recipes   list: the recipes a notification may open
// Every send goes into the history and the audit log.

#include "server/console/ConsoleService.h"
#include "server/console/NotificationsApi.h"

namespace server::console {

class NotificationSection {
public:
    struct Parts {
        CatalogueStore& catalogue;
        push::PushService& push;
        NotificationHistory& history;
        NotificationComposer::Limits limits{};
    };

    NotificationSection(ConsoleService& console, Parts parts);

    void mount();

private:
    ConsoleService& m_console;
    NotificationsApi m_api;
};

} // namespace server::console
