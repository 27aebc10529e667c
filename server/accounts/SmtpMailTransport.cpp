/*
 * Checks the SMTP settings once, then delivers one mail per call through a blocking libcurl
 * transfer. `open` rejects unusable settings before an object is made, fills in the envelope
 * sender and loads the password; `send` builds a fresh curl handle from them each time. During the
 * transfer libcurl calls back to fetch the message text and to look at the cancel flag, which
 * another thread may set. What libcurl reports is then sorted into sent, refused or retry.
 */
#include "server/accounts/SmtpMailTransport.h"

#include "platform/files/Files.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace server::accounts {

namespace {

struct EasyCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The message as libcurl reads it, piece by piece.
struct MessageReader {
    const std::string& text;
    std::size_t offset = 0;

    // Copies the smaller of the room offered and the text left. A 10-byte text read with room for
    // 4 goes out as 4, 4 and 2 bytes; a further call gives 0, which libcurl takes as the end of
    // the upload.
    static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* self)
    {
        auto* reader = static_cast<MessageReader*>(self);
        const std::size_t room = size * count;
        const std::size_t left = reader->text.size() - reader->offset;
        const std::size_t taken = std::min(room, left);
        std::memcpy(buffer, reader->text.data() + reader->offset, taken);
        reader->offset += taken;
        return taken;
    }
};

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which `send` reports as a
// retry. Nothing clears the flag again, so after `cancel` later sends are aborted too.
int progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// An envelope address must not carry anything SMTP would read as more.
bool isPlainAddress(const std::string& address)
{
    return !address.empty() && address.find_first_of("<>\r\n \t") == std::string::npos;
}

// Editors often end a file with a line break that is not part of the password. Spaces and tabs are
// kept, since they may be.
std::string trimmedSecret(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

// Takes the last bracket pair, so a `<` earlier in the display name does no harm. Without a usable
// pair the whole text is returned, and `open` then refuses it if it holds spaces or brackets.
std::string SmtpMailTransport::addressOf(const std::string& fromHeader)
{
    const std::size_t open = fromHeader.rfind('<');
    const std::size_t close = fromHeader.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return fromHeader.substr(open + 1, close - open - 1);
    return fromHeader;
}

platform::Result<std::unique_ptr<SmtpMailTransport>> SmtpMailTransport::open(MailDeliverySettings::Smtp settings,
                                                                             const std::string& fromHeader)
{
    // libcurl's global set-up belongs to the whole process, so it runs once however many
    // transports are opened, and before the first handle is made.
    static std::once_flag curlStarted;
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const std::string& url = settings.url;
    if (!startsWith(url, "smtp://") && !startsWith(url, "smtps://"))
        return platform::makeError("the SMTP address must start with smtp:// or smtps://");
    const std::size_t hostStart = url.find("://") + 3;
    const std::string authority = url.substr(hostStart, url.find('/', hostStart) - hostStart);
    if (authority.empty())
        return platform::makeError("the SMTP address needs a host");
    // A password in the address would be shown wherever the address is.
    if (authority.find('@') != std::string::npos)
        return platform::makeError("the SMTP address must not hold a user or password; use the user and "
                                   "password file settings");
    if (settings.envelopeFrom.empty())
        settings.envelopeFrom = addressOf(fromHeader);
    // Checked after the fallback above, so a sender taken from the header meets the same rule as a
    // configured one.
    if (!isPlainAddress(settings.envelopeFrom))
        return platform::makeError("the mail sender's address is not usable on an SMTP envelope");
    if (settings.user.empty() != settings.passwordFile.empty())
        return platform::makeError("an SMTP user needs a password file, and a password file a user");
    std::string password;
    if (!settings.passwordFile.empty()) {
        auto text = platform::readFileText(settings.passwordFile);
        if (!text)
            return platform::makeError("cannot read the SMTP password file: " + text.errorText());
        password = trimmedSecret(std::move(*text));
        if (password.empty())
            return platform::makeError("the SMTP password file is empty");
    }
    return std::make_unique<SmtpMailTransport>(std::move(settings), std::move(password));
}

std::string SmtpMailTransport::describe() const
{
    std::string text = "the SMTP server " + m_settings.url;
    if (!m_settings.user.empty())
        text += " as " + m_settings.user;
    return text;
}

MailSendResult SmtpMailTransport::send(const QueuedMail& mail)
{
    using Outcome = MailSendResult::Outcome;
    if (!isPlainAddress(mail.recipient))
        return {Outcome::refused, "the recipient is not usable on an SMTP envelope"};
    std::unique_ptr<CURL, EasyCloser> easy(curl_easy_init());
    if (!easy)
        return {Outcome::retry, "libcurl cannot start"};
    std::unique_ptr<curl_slist, ListCloser> recipients(curl_slist_append(nullptr, ("<" + mail.recipient + ">").c_str()));
    if (!recipients)
        return {Outcome::retry, "out of memory"};

    CURL* handle = easy.get();
    // Refers to the mail's text without copying it; this works because `curl_easy_perform` returns
    // only when the transfer is over.
    MessageReader reader{mail.message};
    char errorText[CURL_ERROR_SIZE] = {};
    const long timeout = static_cast<long>(m_settings.timeout.count());
    const std::string from = "<" + m_settings.envelopeFrom + ">";
    curl_easy_setopt(handle, CURLOPT_URL, m_settings.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // A login goes over TLS only: in the clear, whoever strips the server's
    // STARTTLS offer would read the password. Mail without one may still go
    // in the clear to a server that offers nothing better.
    const bool tlsNeeded = startsWith(m_settings.url, "smtps://") || !m_settings.user.empty();
    curl_easy_setopt(handle, CURLOPT_USE_SSL, tlsNeeded ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl does not copy this list, so `recipients` has to outlive the transfer.
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &MessageReader::read);
    curl_easy_setopt(handle, CURLOPT_READDATA, &reader);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.message.size()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    // Keeps libcurl from using signals for its time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The progress callback is called only with this switched off; without it `cancel` could not
    // stop a running transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &m_cancelled);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    if (!m_settings.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_settings.caFile.c_str());
    if (!m_settings.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_settings.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_password.c_str());
    }

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return {};
    // Stays 0 when the server never answered, as after a failed connection; such a failure falls
    // through to the retry at the end.
    long answer = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer);
    std::string reason = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    if (answer != 0)
        reason = "SMTP " + std::to_string(answer) + ": " + reason;
    // A refused login is the server's settings against ours, not this mail's.
    if (code == CURLE_LOGIN_DENIED || code == CURLE_ABORTED_BY_CALLBACK)
        return {Outcome::retry, reason};
    // Has to come after the login check: a 535 answer to a wrong password is in this range too and
    // would otherwise drop a good mail for good.
    if (answer >= 500 && answer < 600)
        return {Outcome::refused, reason};
    return {Outcome::retry, reason};
}

} // namespace server::accounts
