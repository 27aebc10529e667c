/*
 * Finds the newest mailed link of a given kind in a JSON outbox listing. newest parses the listing
 * into mails, sorts them by file name and compares the last path part of each link with the kind.
 */
#include "shell/MailedLinks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace brazzly::shell {

namespace {

struct Mail {
    std::string file;
    std::vector<std::string> links;
};

// The mails of the listing; entries of another shape are skipped, as the
// listing is the service's and may grow fields.
platform::Result<std::vector<Mail>> readListing(const std::string& listingJson)
{
    // The false turns exceptions off; malformed text comes back as a discarded value, tested next.
    nlohmann::json listing = nlohmann::json::parse(listingJson, nullptr, false);
    if (listing.is_discarded() || !listing.is_object())
        return platform::Error{"the mail outbox listing is not a JSON object"};
    auto mails = listing.find("mails");
    if (mails == listing.end() || !mails->is_array())
        return platform::Error{"the mail outbox listing has no \"mails\" list"};
    std::vector<Mail> read;
    for (const nlohmann::json& entry : *mails) {
        if (!entry.is_object())
            continue;
        // A mail without a usable file name or links is still kept: an empty name sorts it last,
        // and it counts in newest's error text.
        Mail mail;
        if (auto file = entry.find("file"); file != entry.end() && file->is_string())
            mail.file = file->get<std::string>();
        if (auto links = entry.find("links"); links != entry.end() && links->is_array()) {
            for (const nlohmann::json& link : *links)
                if (link.is_string())
                    mail.links.push_back(link.get<std::string>());
        }
        read.push_back(std::move(mail));
    }
    return read;
}

} // namespace

std::string MailedLinks::outboxAddress(const std::string& accountServiceUrl)
{
    std::string base = accountServiceUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/outbox.json";
}

std::string MailedLinks::lastPathPart(const std::string& link)
{
    // The query and fragment go first: a "/" or "://" in them is no path.
    std::string path = link.substr(0, link.find_first_of("?#"));
    std::size_t scheme = path.find("://");
    std::size_t pathStart = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos)
        return "";
    path.erase(0, pathStart);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    // "/auth/verify" gives "verify". For a path of slashes alone nothing is left, rfind returns
    // npos, and npos + 1 wraps to 0, giving an empty string.
    return path.substr(path.rfind('/') + 1);
}

platform::Result<std::string> MailedLinks::newest(const std::string& listingJson, const std::string& kind)
{
    auto mails = readListing(listingJson);
    if (!mails.ok())
        return mails.error();
    // Greatest name first; mails with equal names keep the listing's order.
    std::stable_sort(mails->begin(), mails->end(), [](const Mail& a, const Mail& b) { return a.file > b.file; });
    for (const Mail& mail : *mails) {
        // A mail without a matching link is passed over, so the result may come from an older one.
        for (const std::string& link : mail.links)
            if (lastPathPart(link) == kind)
                return link;
    }
    return platform::Error{"no mail with a \"" + kind + "\" link in the outbox (" + std::to_string(mails->size())
                           + (mails->size() == 1 ? " mail)" : " mails)")};
}

} // namespace brazzly::shell
