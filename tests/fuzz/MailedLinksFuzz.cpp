// The mail outbox listing the tours read to follow a mailed link, and any
// link's last path part. What must hold: nothing throws or crashes; the last
// path part comes from the link's path (never from its query or fragment)
// and holds no "/"; and the link picked is one of the listing's, of the kind
// asked, from the newest mail that has one.

#include "FuzzCheck.h"

#include "shell/MailedLinks.h"

#include <nlohmann/json.hpp>

namespace {

using brazzly::fuzz::shown;
using brazzly::shell::MailedLinks;

void checkLastPathPart(const std::string& link)
{
    const std::string part = MailedLinks::lastPathPart(link);
    FUZZ_CHECK(part.find('/') == std::string::npos, "the last path part of " + shown(link) + " holds a /");
    const std::string beforeQuery = link.substr(0, link.find_first_of("?#"));
    FUZZ_CHECK(beforeQuery.find(part) != std::string::npos,
               "the last path part " + shown(part) + " of " + shown(link) + " is not in its path");
}

// The file name of the newest mail with a link of the kind, by an
// independent reading of the listing.
std::optional<std::string> newestFileWith(const nlohmann::json& listing, const std::string& kind)
{
    std::optional<std::string> newest;
    for (const nlohmann::json& mail : listing["mails"]) {
        if (!mail.is_object() || !mail.contains("links") || !mail["links"].is_array())
            continue;
        std::string file = mail.contains("file") && mail["file"].is_string() ? mail["file"].get<std::string>() : "";
        for (const nlohmann::json& link : mail["links"])
            if (link.is_string() && MailedLinks::lastPathPart(link.get<std::string>()) == kind && (!newest || file > *newest))
                newest = file;
    }
    return newest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(brazzly::fuzz::textOf(data, size));
    checkLastPathPart(text);

    nlohmann::json listing = nlohmann::json::parse(text, nullptr, false);
    const bool readable = listing.is_object() && listing.contains("mails") && listing["mails"].is_array();
    for (const std::string kind : {"verify", "reset", ""}) {
        auto link = MailedLinks::newest(text, kind);
        if (!readable) {
            FUZZ_CHECK(!link.ok(), "a link from a listing that cannot be read: " + shown(text));
            continue;
        }
        for (const nlohmann::json& mail : listing["mails"])
            if (mail.is_object() && mail.contains("links") && mail["links"].is_array())
                for (const nlohmann::json& each : mail["links"])
                    if (each.is_string())
                        checkLastPathPart(each.get<std::string>());
        const std::optional<std::string> newestFile = newestFileWith(listing, kind);
        FUZZ_CHECK(link.ok() == newestFile.has_value(), "a " + kind + " link found: " + std::to_string(link.ok()));
        if (!link.ok())
            continue;
        FUZZ_CHECK(MailedLinks::lastPathPart(*link) == kind, shown(*link) + " is not a " + kind + " link");
        bool inNewest = false;
        for (const nlohmann::json& mail : listing["mails"]) {
            if (!mail.is_object() || !mail.contains("links") || !mail["links"].is_array())
                continue;
            std::string file = mail.contains("file") && mail["file"].is_string() ? mail["file"].get<std::string>() : "";
            for (const nlohmann::json& each : mail["links"])
                inNewest = inNewest || (file == *newestFile && each.is_string() && each.get<std::string>() == *link);
        }
        FUZZ_CHECK(inNewest, shown(*link) + " is not a link of the newest mail with one");
    }
    return 0;
}
