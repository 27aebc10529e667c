#pragma once
// How many verification and reset mails may go out: at most `perAddress`
// of each kind to one e-mail address, and at most `perSource` of all kinds
// asked for from one source address, within `windowSeconds`. A request over
// either limit is refused and no mail is written, so nobody can fill a
// mailbox or the outbox. It is counted before the account is looked up, so
// the refusal is the same for an address with an account and one without.
//
// The counts are kept in a LimitStore, so every instance sharing the
// database counts the same mails; a decision is one transaction holding
// the locks of the address and the source. Safe to use from many threads.

#include "platform/base/Result.h"
#include "server/accounts/LimitStore.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace server::accounts {

class MailLimiter {
public:
    struct Limits {
        int perAddress = 5;
        int perSource = 20;
        std::int64_t windowSeconds = 60 * 60;
    };

    MailLimiter(LimitStore& store, Limits limits) : m_store(store), m_limits(limits) {}

    // Whether a mail of this kind may go to the address now; counts it
    // when it may.
    platform::Result<bool> allow(const std::string& kind, const std::string& addressKey, const std::string& source,
                                 std::int64_t now);

private:
    LimitStore& m_store;
    Limits m_limits;
    std::atomic<std::uint64_t> m_sinceSweep{0};
};

} // namespace server::accounts
