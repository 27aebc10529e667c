#pragma once
// Sends a mail to an SMTP server with libcurl: STARTTLS when an smtp://
// server offers it (TLS from the start for smtps://), AUTH when a user is
// given; the server's certificate is always checked. A 5xx answer refuses the mail for good; a 4xx answer, a failed
// connection, a time-out or a refused login (a setting to fix, not the
// mail's fault) asks for a retry.

#include "platform/base/Result.h"
#include "server/accounts/MailDeliverySettings.h"
#include "server/accounts/MailTransport.h"

#include <atomic>
#include <memory>
#include <string>

namespace server::accounts {

class SmtpMailTransport : public MailTransport {
public:
    // Checks the address and reads the password file. `fromHeader` gives
    // the envelope sender when the settings name none.
    static platform::Result<std::unique_ptr<SmtpMailTransport>> open(MailDeliverySettings::Smtp settings,
                                                                    const std::string& fromHeader);

    SmtpMailTransport(MailDeliverySettings::Smtp settings, std::string password)
        : m_settings(std::move(settings)), m_password(std::move(password))
    {
    }

    MailSendResult send(const QueuedMail& mail) override;
    void cancel() override { m_cancelled = true; }
    std::string describe() const override;

    // "Brazzly <no-reply@brazzly.org>" gives "no-reply@brazzly.org".
    static std::string addressOf(const std::string& fromHeader);

private:
    MailDeliverySettings::Smtp m_settings;
    std::string m_password;
    std::atomic<bool> m_cancelled{false};
};

} // namespace server::accounts
