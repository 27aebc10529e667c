#pragma once
// Where mails wait until they are sent. Every call is one committed
// transaction, so a mail enqueued is kept across a kill, and a mail claimed
// is claimed by one sender only, whichever server instance it runs in.
// A claim is a lease: a sender that dies while sending leaves the mail to
// be claimed again once the lease runs out. Safe to use from many threads.

#include "platform/base/Result.h"
#include "server/accounts/QueuedMail.h"

#include <cstdint>
#include <optional>
#include <string>

namespace server::accounts {

class MailQueue {
public:
    virtual ~MailQueue() = default;

    // Stores the mail, due at once; gives its id.
    virtual platform::Result<std::int64_t> enqueue(const QueuedMail& mail, std::int64_t now) = 0;
    // The oldest mail due at `now` that nobody holds, now held by `owner`
    // until now + lease, with its attempts counted up; nothing when none is.
    virtual platform::Result<std::optional<QueuedMail>> claimNextDue(const std::string& owner, std::int64_t now,
                                                                     std::int64_t lease) = 0;
    // Sent or given up: the mail (and the link in it) is gone from the queue.
    virtual platform::Status remove(std::int64_t id, const std::string& owner) = 0;
    // Lets the mail go again at `at`.
    virtual platform::Status retryAt(std::int64_t id, const std::string& owner, std::int64_t at) = 0;
    // When the next mail falls due or its lease runs out; nothing when the
    // queue is empty.
    virtual platform::Result<std::optional<std::int64_t>> nextWake() = 0;
    // How many mails wait, held ones included.
    virtual platform::Result<std::int64_t> size() = 0;
};

} // namespace server::accounts
