/*
 * Hands each queued mail to the shared outbox under its queued name; a failed write asks for a
 * retry and carries the error text.
 */
#include "server/accounts/FolderMailTransport.h"

namespace server::accounts {

MailSendResult FolderMailTransport::send(const QueuedMail& mail)
{
    if (auto written = m_outbox.write(mail.name, mail.message); !written)
        return {MailSendResult::Outcome::retry, "cannot write the file: " + written.errorText()};
    return {};
}

std::string FolderMailTransport::describe() const
{
    return "the outbox folder " + m_outbox.folder();
}

} // namespace server::accounts
