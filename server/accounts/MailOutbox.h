#pragma once
// The service's mails as messages (RFC 5322 headers, a blank line, the
// plain-text body, CRLF line ends), and the outbox folder they are written
// to when no mail server is used: one .eml file per mail in a folder of the
// data folder, readable by the owner only since the links in them act on
// accounts. File names sort by the time the mail was made:
//
//   20240518-142203-0007-a1b2c3d4-verify.eml
//
// Header values are checked for line breaks, so nothing a user sends can add
// a header. Safe to use from many threads.
//
// A mail is written to a hidden temporary file and renamed into place; the
// temporary files a kill left half-written are removed when the outbox is
// opened.

#include "platform/base/Result.h"
#include "server/accounts/OutboxMail.h"
#include "server/accounts/OutgoingMail.h"
#include "server/accounts/QueuedMail.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace server::accounts {

class MailOutbox {
public:
    static platform::Result<std::unique_ptr<MailOutbox>> open(std::string folder, std::string sender);

    MailOutbox(std::string folder, std::string sender) : m_folder(std::move(folder)), m_sender(std::move(sender)) {}

    // The finished message with its file name and recipient, for the
    // queue; refused when a header value holds a line break.
    platform::Result<QueuedMail> compose(const OutgoingMail& mail, std::int64_t now);
    // Writes a composed message as the file `fileName`.
    platform::Status write(const std::string& fileName, const std::string& message);
    // compose() and write() at once; gives the file's name.
    platform::Result<std::string> deliver(const OutgoingMail& mail, std::int64_t now);

    // Every mail in the folder, newest first.
    platform::Result<std::vector<OutboxMail>> list() const;

    const std::string& folder() const { return m_folder; }
    // How many half-written mails open() removed.
    int leftoversRemoved() const { return m_leftoversRemoved; }

    // The text of one file, for tests and the listing.
    static OutboxMail read(const std::string& fileName, const std::string& text);
    // "Sat, 18 May 2024 14:22:03 +0000".
    static std::string mailDate(std::int64_t now);

private:
    std::string m_folder;
    std::string m_sender;
    std::atomic<unsigned> m_sequence{0};
    int m_leftoversRemoved = 0;
};

} // namespace server::accounts
