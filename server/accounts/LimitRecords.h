#pragma once
// The counts a limit decision reads and writes, inside one transaction of
// a LimitStore. Two kinds of rows, each named by a scope (which limit), a
// key (whom it counts: an account, a source address) and a member (a
// source address within an account, or empty):
//
// * events: one row per counted thing (a failed sign-in, a sign-up, a
//   mail) at a time, with a flag;
// * marks: one row per member, with a time and a flag (an address the
//   account trusts, an address waiting its turn).

#include "platform/base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server::accounts {

class LimitRecords {
public:
    virtual ~LimitRecords() = default;

    struct Count {
        std::int64_t count = 0;
        // The newest event counted; 0 when none was.
        std::int64_t latest = 0;
    };
    struct Mark {
        std::int64_t at = 0;
        int flag = 0;
    };

    // Events later than `after`; only flagged ones when asked.
    virtual platform::Result<Count> countEvents(std::string_view scope, const std::string& key,
                                                const std::string& member, std::int64_t after, bool flaggedOnly) = 0;
    // Every member's events of the key later than `after`.
    virtual platform::Result<Count> countKeyEvents(std::string_view scope, const std::string& key, std::int64_t after,
                                                   bool flaggedOnly) = 0;
    virtual platform::Status addEvent(std::string_view scope, const std::string& key, const std::string& member,
                                      std::int64_t at, int flag) = 0;
    // One event at exactly `at`, when there is one.
    virtual platform::Status removeOneEvent(std::string_view scope, const std::string& key, const std::string& member,
                                            std::int64_t at) = 0;
    virtual platform::Status removeMemberEvents(std::string_view scope, const std::string& key,
                                                const std::string& member) = 0;
    // Every event of the key (all members) at or before `upTo`.
    virtual platform::Status removeEventsUpTo(std::string_view scope, const std::string& key, std::int64_t upTo) = 0;
    virtual platform::Status removeKeyEvents(std::string_view scope, const std::string& key) = 0;
    // Every key's events at or before `upTo` (the sweep).
    virtual platform::Status removeOldEvents(std::string_view scope, std::int64_t upTo) = 0;

    virtual platform::Result<std::optional<Mark>> mark(std::string_view scope, const std::string& key,
                                                       const std::string& member) = 0;
    virtual platform::Status putMark(std::string_view scope, const std::string& key, const std::string& member,
                                     Mark mark) = 0;
    virtual platform::Status removeMark(std::string_view scope, const std::string& key, const std::string& member) = 0;
    virtual platform::Result<std::int64_t> countMarks(std::string_view scope, const std::string& key) = 0;
    // Drops all but the `keep` newest marks of the key.
    virtual platform::Status keepNewestMarks(std::string_view scope, const std::string& key, int keep) = 0;
    virtual platform::Status removeKeyMarks(std::string_view scope, const std::string& key) = 0;
    virtual platform::Status removeOldMarks(std::string_view scope, std::int64_t upTo) = 0;
};

} // namespace server::accounts
