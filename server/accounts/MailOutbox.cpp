/*
 * Builds mails as text, writes them as files into one folder and reads them back for a listing.
 * Opening creates the folder and clears out half-written files before the outbox is handed over. A
 * mail can be composed and written in separate steps, as a queue needs, or delivered in one call.
 * The parts rely on each other's format: file names begin with the time, and the reader looks for
 * the header lines and line ends that composing produces.
 */
#include "server/accounts/MailOutbox.h"

#include "platform/files/Files.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace server::accounts {

namespace {

bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::tm utc(std::int64_t now)
{
    std::time_t seconds = static_cast<std::time_t>(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

// The fields have fixed widths, largest unit first, so sorting names as text sorts them by time.
std::string fileStamp(std::int64_t now)
{
    std::tm parts = utc(now);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Four random bytes give eight hex digits; the array has one more place for the closing zero.
std::string randomHex()
{
    unsigned char bytes[4];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string trimLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// What writeFileAtomically leaves of a mail it did not finish:
// ".<name>.eml.tmp-<pid>-<n>".
bool isHalfWrittenMail(const std::string& name)
{
    // Both the leading dot and the inner ".eml.tmp" are required, so a finished mail, whose name
    // starts with its time stamp, is not matched.
    return name.size() > 1 && name.front() == '.' && name.find(".eml.tmp") != std::string::npos;
}

// The domain of the sender's address, for Message-IDs:
// "Brazzly <no-reply@brazzly.org>" gives "brazzly.org".
std::string domainOf(const std::string& sender)
{
    const std::size_t at = sender.rfind('@');
    if (at == std::string::npos)
        return "brazzly.invalid";
    // A bare address has no bracket or space after the "@", so the rest of the text is taken as
    // the domain.
    const std::size_t end = sender.find_first_of("> ", at);
    std::string domain = sender.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    return domain.empty() ? "brazzly.invalid" : domain;
}

bool isLink(const std::string& line)
{
    return line.rfind("http://", 0) == 0 || line.rfind("https://", 0) == 0;
}

} // namespace

platform::Result<std::unique_ptr<MailOutbox>> MailOutbox::open(std::string folder, std::string sender)
{
    // The sender goes into the From line of every mail, where a line break would start another
    // header.
    if (hasLineBreak(sender))
        return platform::makeError("the mail sender holds a line break");
    if (auto made = platform::createFolders(folder, platform::Access::OwnerOnly); !made)
        return made.error();
    auto names = platform::listFolder(folder);
    if (!names)
        return names.error();
    auto outbox = std::make_unique<MailOutbox>(std::move(folder), std::move(sender));
    for (const std::string& name : *names) {
        if (!isHalfWrittenMail(name))
            continue;
        // The path is built from the outbox's own folder because the parameter has been moved from
        // by now.
        if (auto removed = platform::deleteFile(platform::joinPath(outbox->m_folder, name)); !removed)
            return removed.error();
        ++outbox->m_leftoversRemoved;
    }
    return outbox;
}

std::string MailOutbox::mailDate(std::int64_t now)
{
    std::tm parts = utc(now);
    // Mail dates need English names whatever the locale, so they come from these tables and not
    // from strftime.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0. A `now` of 0 gives "Thu, 01 Jan 1970 00:00:00
    // +0000".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[parts.tm_wday], parts.tm_mday,
                  months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

platform::Result<QueuedMail> MailOutbox::compose(const OutgoingMail& mail, std::int64_t now)
{
    if (hasLineBreak(mail.to) || hasLineBreak(mail.subject))
        return platform::makeError("a mail header holds a line break");
    char sequence[8];
    // The number stays at four digits by wrapping from 9999 to 0000. The counter is atomic, so
    // calls at the same time get different numbers.
    std::snprintf(sequence, sizeof sequence, "%04u", (m_sequence.fetch_add(1) + 1) % 10000);
    // The time orders the names, the number tells apart mails of one second, and the random part
    // those of another outbox or an earlier run. The same id serves the file name and the
    // Message-ID.
    const std::string id = fileStamp(now) + "-" + sequence + "-" + randomHex();

    std::ostringstream text;
    text << "From: " << m_sender << "\r\n"
         << "To: " << mail.to << "\r\n"
         << "Subject: " << mail.subject << "\r\n"
         << "Date: " << mailDate(now) << "\r\n"
         << "Message-ID: <" << id << "@" << domainOf(m_sender) << ">\r\n"
         << "MIME-Version: 1.0\r\n"
         << "Content-Type: text/plain; charset=utf-8\r\n"
         << "Content-Transfer-Encoding: 8bit\r\n"
         << "\r\n";
    // Bodies may use LF or CRLF: getline cuts at the LF, trimLineEnd drops a left-over CR, and
    // each line is written with CRLF. A last line without an end gets one too.
    std::istringstream body(mail.body);
    for (std::string line; std::getline(body, line);)
        text << trimLineEnd(line) << "\r\n";

    QueuedMail composed;
    composed.name = id + "-" + mail.kind + ".eml";
    composed.recipient = mail.to;
    composed.message = text.str();
    return composed;
}

// Written atomically, so a listing does not meet a partly written .eml file.
platform::Status MailOutbox::write(const std::string& fileName, const std::string& message)
{
    return platform::writeFileAtomically(platform::joinPath(m_folder, fileName), message,
                                         platform::Access::OwnerOnly);
}

platform::Result<std::string> MailOutbox::deliver(const OutgoingMail& mail, std::int64_t now)
{
    auto composed = compose(mail, now);
    if (!composed)
        return composed.error();
    if (auto written = write(composed->name, composed->message); !written)
        return written.error();
    return composed->name;
}

// Reads only the headers a listing shows. The first empty line switches to the body for good, so a
// body line starting with "To: " is not mistaken for a header.
OutboxMail MailOutbox::read(const std::string& fileName, const std::string& text)
{
    OutboxMail mail;
    mail.fileName = fileName;
    std::istringstream lines(text);
    bool inBody = false;
    for (std::string line; std::getline(lines, line);) {
        line = trimLineEnd(line);
        if (!inBody) {
            if (line.empty()) {
                inBody = true;
            } else if (line.rfind("To: ", 0) == 0) {
                mail.to = line.substr(4);
            } else if (line.rfind("Subject: ", 0) == 0) {
                mail.subject = line.substr(9);
            } else if (line.rfind("Date: ", 0) == 0) {
                mail.date = line.substr(6);
            }
        } else if (isLink(line)) {
            // The whole line is kept, so a link is found only at the start of a line and should
            // have that line to itself.
            mail.links.push_back(line);
        }
    }
    return mail;
}

platform::Result<std::vector<OutboxMail>> MailOutbox::list() const
{
    auto names = platform::listFolder(m_folder);
    if (!names)
        return names.error();
    std::vector<OutboxMail> mails;
    // Walks backwards, so names given in ascending order come out newest first.
    for (auto name = names->rbegin(); name != names->rend(); ++name) {
        // The length check keeps the subtraction from wrapping below zero on short names.
        // Half-written files end in their ".tmp-" suffix and are passed over here.
        if (name->size() < 4 || name->compare(name->size() - 4, 4, ".eml") != 0)
            continue;
        auto text = platform::readFileText(platform::joinPath(m_folder, *name));
        if (!text)
            continue; // a file removed by hand while listing
        mails.push_back(read(*name, *text));
    }
    return mails;
}

} // namespace server::accounts
