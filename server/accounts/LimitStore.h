#pragma once
// Where the limits keep their counts, so that every instance of the
// service sharing a database counts the same requests: SqliteLimitStore
// (accounts.sqlite) or PostgresLimitStore. A decision (count, then add) is
// one transaction that holds the locks of the keys it names, so two
// instances deciding on one key at once are served one after the other and
// cannot both take the last place.

#include "platform/base/Result.h"
#include "server/accounts/LimitRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace server::accounts {

class LimitStore {
public:
    virtual ~LimitStore() = default;

    using Work = std::function<platform::Status(LimitRecords&)>;

    // Runs `work` in one transaction holding the locks of `lockKeys`;
    // commits when it succeeds, rolls back when it fails.
    virtual platform::Status transact(const std::vector<std::string>& lockKeys, const Work& work) = 0;
};

} // namespace server::accounts
