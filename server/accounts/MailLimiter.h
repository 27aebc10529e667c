#pragma once
// How many verification and reset mails may go out: at most `perAddress`
// of each kind to one e-mail address, and at most `perSource` of all kinds
// asked for from one source address, within `windowSeconds`. A request over
// either limit is refused and no mail is written, so nobody can fill a
// mailbox or the outbox. It is counted before the account is looked up, so
// the refusal is the same for an address with an account and one without.
//
// Kept in memory: a restart forgets the counts. Safe to use from many
// threads.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server::accounts {

class MailLimiter {
public:
    struct Limits {
        int perAddress = 5;
        int perSource = 20;
        std::int64_t windowSeconds = 60 * 60;
    };

    MailLimiter() : MailLimiter(Limits{}) {}
    explicit MailLimiter(Limits limits) : m_limits(limits) {}

    // Whether a mail of this kind may go to the address now; counts it
    // when it may.
    bool allow(const std::string& kind, const std::string& addressKey, const std::string& source, std::int64_t now);

private:
    bool isFull(std::deque<std::int64_t>& times, int most, std::int64_t now) const;
    void sweep(std::int64_t now);

    Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_byAddress;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_bySource;
    std::uint64_t m_sinceSweep = 0;
};

} // namespace server::accounts
