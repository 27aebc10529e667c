#pragma once
// How the service's mails leave: the transport, and the queue's timings.
// A mail is tried at once, then again after `firstRetry`, doubling each
// time up to `longestRetry`, and given up (with a log line) when the next
// try would fall more than `giveUpAfter` after it was queued.

#include <chrono>
#include <string>

namespace server::accounts {

struct MailDeliverySettings {
    enum class Transport {
        // .eml files in the outbox folder.
        folder,
        // An SMTP server through libcurl.
        smtp,
    };

    struct Smtp {
        // "smtp://HOST:PORT" (STARTTLS when the server offers it) or
        // "smtps://HOST:PORT" (TLS from the start).
        std::string url;
        // AUTH only when a user is given; the password is read from the
        // file at start and never logged.
        std::string user;
        std::string passwordFile;
        // Certificates to check the server's against instead of the
        // system's (a private CA); empty for the system's.
        std::string caFile;
        // The envelope sender; empty takes the address of the From header.
        std::string envelopeFrom;
        // For connecting, and for the whole of one mail.
        std::chrono::milliseconds timeout{60'000};
    };

    Transport transport = Transport::folder;
    Smtp smtp;
    std::chrono::milliseconds firstRetry{60'000};
    std::chrono::milliseconds longestRetry{3'600'000};
    std::chrono::milliseconds giveUpAfter{24 * 3'600'000};
    // How long a claimed mail stays a sender's; past it another sender may
    // take it (its sender died). Longer than one SMTP conversation.
    std::chrono::milliseconds lease{300'000};
    // The longest the sender sleeps without looking at the queue, for
    // mails other instances left due.
    std::chrono::milliseconds poll{30'000};
    // How long the development outbox listing waits for the mails queued
    // before it to be written.
    std::chrono::milliseconds listingWait{5'000};
};

} // namespace server::accounts
