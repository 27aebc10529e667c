#pragma once
// The rows both ConsoleStore back-ends read, each holding the record it
// fills, so the two read the same columns into the same fields.

#include "server/console/ConsoleRecords.h"

namespace server::console {

class ConsoleRows {
public:
    struct Session {
        ConsoleSession session;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("user_id", session.userId);
            v("email", session.email);
            v("csrf_token", session.csrfToken);
            v("last_seen", session.lastSeen);
        }
    };

    struct Audit {
        AuditEntry entry;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("id", entry.id);
            v("at", entry.at);
            v("who", entry.who);
            v("action", entry.action);
            v("kind", entry.kind);
            v("record_id", entry.recordId);
            v("before_json", entry.before);
            v("after_json", entry.after);
        }
    };

    struct Version {
        RecordVersion version;

        template <class Visitor>
        void fields(Visitor& v)
        {
            v("version", version.version);
            v("changed_by", version.changedBy);
            v("changed_at", version.changedAt);
        }
    };
};

} // namespace server::console
