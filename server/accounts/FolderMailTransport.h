#pragma once
// Sends a mail by writing it to the outbox folder as an .eml file, for
// development and for servers without a mail server.

#include "server/accounts/MailOutbox.h"
#include "server/accounts/MailTransport.h"

namespace server::accounts {

class FolderMailTransport : public MailTransport {
public:
    explicit FolderMailTransport(MailOutbox& outbox) : m_outbox(outbox) {}

    MailSendResult send(const QueuedMail& mail) override;
    std::string describe() const override;

private:
    MailOutbox& m_outbox;
};

} // namespace server::accounts
