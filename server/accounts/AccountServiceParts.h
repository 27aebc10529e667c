#pragma once
// What the service's request handlers share. The service owns every part;
// the handlers only hold this view of them.

#include "server/accounts/AccountLifetimes.h"
#include "server/accounts/AccountStore.h"
#include "server/accounts/HashingGate.h"
#include "server/accounts/MailLimiter.h"
#include "server/accounts/MailOutbox.h"
#include "server/accounts/MailSender.h"
#include "server/accounts/PasswordHasher.h"
#include "server/accounts/SignInLimiter.h"
#include "server/accounts/SignUpLimiter.h"

#include <cstdint>
#include <functional>
#include <string>

namespace server::accounts {

struct AccountServiceParts {
    using Clock = std::function<std::int64_t()>;
    using LogSink = std::function<void(const std::string& line)>;

    AccountStore& store;
    PasswordHasher& hasher;
    HashingGate& gate;
    SignInLimiter& limiter;
    SignUpLimiter& signUpLimiter;
    MailLimiter& mailLimiter;
    // Composes the mails; the sender queues and sends them.
    MailOutbox& outbox;
    AccountLifetimes lifetimes;
    Clock clock;
    LogSink log;
    // Path prefix of the service's routes, e.g. "/auth".
    std::string prefix;
    // What mailed links start with: public address + prefix.
    std::string linkBase;
    MailSender& mailSender;
    // What a 503 asks for while the database is away.
    int retryAfterSeconds = 2;
};

} // namespace server::accounts
