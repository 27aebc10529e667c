#pragma once
// How a queued mail leaves: written to the outbox folder, or handed to an
// SMTP server. send() blocks until the mail is taken or refused; it runs on
// the mail sender's thread only, never on an I/O thread.

#include "server/accounts/MailSendResult.h"
#include "server/accounts/QueuedMail.h"

#include <string>

namespace server::accounts {

class MailTransport {
public:
    virtual ~MailTransport() = default;

    virtual MailSendResult send(const QueuedMail& mail) = 0;
    // Asks a send() in progress on another thread to end soon (as a retry).
    virtual void cancel() {}
    // What the start-up log line says about where mail goes.
    virtual std::string describe() const = 0;
};

} // namespace server::accounts
