#pragma once
// The brand's console under /console/: the shell page (only to a signed-in
// editor; anyone else gets the sign-in page with 403), its scripts and
// styles, and the JSON API under /console/api/. The API's own calls are
// the session (sign in, who am I, sign out) and the audit log; every other
// kind of record is a section's, added with add() before serving.
//
// Every console answer carries a Content-Security-Policy without inline
// scripts, and refuses framing; every API answer is no-store. Without a
// live session (or the editor role) the API answers 403; a change (any
// method but GET) without its session's X-CSRF-Token answers 403 too.
//
// handle() blocks on the stores and on password hashing: the server runs
// it on a worker pool.

#include "server/console/ConsoleAudit.h"
#include "server/console/ConsoleKind.h"
#include "server/console/ConsoleSessions.h"
#include "server/console/ConsoleWebFiles.h"
#include "server/console/RecordVersions.h"

#include <functional>
#include <map>
#include <string>

namespace server::console {

class ConsoleService {
public:
    struct Settings {
        ConsoleSessions::Settings sessions;
        // The audit page's longest list.
        int auditEntries = 500;
    };

    ConsoleService(Settings settings, ConsoleWebFiles files, ConsoleStore& store,
                   accounts::AccountService& accounts);

    // Before serving only.
    void add(const std::string& kind, ConsoleKind handlers);

    static bool isConsolePath(const std::string& path);
    http::HttpAnswer handle(const http::HttpRequest& request);

    ConsoleAudit& audit() { return m_audit; }
    RecordVersions& versions() { return m_versions; }
    std::int64_t now() const { return m_settings.sessions.clock(); }

    static constexpr const char* prefix = "/console";
    static constexpr const char* apiPrefix = "/console/api/";

private:
    http::HttpAnswer page(const http::HttpRequest& request);
    http::HttpAnswer api(const http::HttpRequest& request);
    http::HttpAnswer sessionCall(const http::HttpRequest& request);
    http::HttpAnswer kindCall(const http::HttpRequest& request, const ConsoleSession& editor);
    static void addSecurityHeaders(http::HttpAnswer& answer, bool api);

    Settings m_settings;
    ConsoleWebFiles m_files;
    ConsoleStore& m_store;
    ConsoleSessions m_sessions;
    ConsoleAudit m_audit;
    RecordVersions m_versions;
    std::map<std::string, ConsoleKind> m_kinds;
};

} // namespace server::console
