// The pieces of a request the HTTP layer reads itself: the target (path
// and query), If-None-Match, Host and X-Forwarded-For, from any bytes.
// What must hold: a path whose segments are sent percent-encoded reads as
// itself, an encoded "/" never splits a segment, a "." or ".." segment
// makes no path, and the query is what follows the first "?"; query fields the app encodes read
// back, the first of a repeated name winning; a tag listed anywhere in
// If-None-Match matches, weak or strong; a host name read is plain lower
// case and does not change with a port added; and the client a trusted
// proxy names is an address, the proxy's own unless it names another.

#include "FuzzCheck.h"

#include "platform/base/PlainText.h"
#include "platform/net/FormEncoding.h"
#include "server/http/ClientAddress.h"
#include "server/http/EntityTag.h"
#include "server/http/HostCheck.h"
#include "server/http/RequestTarget.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>

namespace {

using brazzly::fuzz::shown;
using namespace server::http;

std::string percentEncodedBytes(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

void checkTarget(FuzzedDataProvider& input)
{
    const std::string raw = input.ConsumeRandomLengthString(64);
    std::string path, query;
    RequestTarget::split(raw, path, query);
    const std::size_t mark = raw.find('?');
    FUZZ_CHECK(query == (mark == std::string::npos ? "" : raw.substr(mark + 1)), "the query of " + shown(raw));
    if (raw.find('%') == std::string::npos)
        FUZZ_CHECK(path == raw.substr(0, mark), "the path of " + shown(raw) + " changed to " + shown(path));

    // Segment by segment encoded, the "/" between them sent as they are.
    const std::string wanted = input.ConsumeRandomLengthString(32);
    std::string encodedPath;
    std::string escapedSlashes;
    bool dotSegment = false;
    for (std::size_t start = 0;;) {
        const std::size_t slash = wanted.find('/', start);
        const std::string segment = wanted.substr(start, slash == std::string::npos ? slash : slash - start);
        dotSegment = dotSegment || segment == "." || segment == "..";
        encodedPath += percentEncodedBytes(segment);
        if (slash == std::string::npos)
            break;
        encodedPath += '/';
        start = slash + 1;
    }
    for (char c : wanted)
        escapedSlashes += c == '/' ? std::string("%2F") : std::string(1, c);
    RequestTarget::split(encodedPath + "?" + raw, path, query);
    FUZZ_CHECK(query == raw, "the query after an encoded path " + shown(encodedPath) + " reads as " + shown(query));
    const auto read = RequestTarget::pathOf(encodedPath + "?" + raw);
    if (dotSegment)
        FUZZ_CHECK(!read, "the dot segment in " + shown(encodedPath) + " made the path " + shown(read.value_or("")));
    else
        FUZZ_CHECK(read && *read == wanted, "an encoded path " + shown(wanted) + " reads as " + shown(read.value_or("")));
    // Every byte encoded, "/" too: one segment, its "/" kept escaped.
    const auto whole = RequestTarget::pathOf(percentEncodedBytes(wanted));
    if (wanted != "." && wanted != "..")
        FUZZ_CHECK(whole && *whole == escapedSlashes,
                   "the one segment " + shown(wanted) + " reads as " + shown(whole.value_or("")));

    std::vector<platform::FormField> fields;
    std::map<std::string, std::string> expected;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        platform::FormField field{input.ConsumeRandomLengthString(12), input.ConsumeRandomLengthString(24)};
        if (!field.name.empty())
            expected.emplace(field.name, field.value);
        fields.push_back(std::move(field));
    }
    const std::string encoded = platform::FormEncoding::encode(fields);
    FUZZ_CHECK(RequestTarget::queryFields(encoded) == expected, "the query " + shown(encoded) + " reads otherwise");
    for (const auto& [name, value] : RequestTarget::queryFields(raw))
        FUZZ_CHECK(!name.empty(), "a query field without a name in " + shown(raw));
}

void checkEntityTag(FuzzedDataProvider& input)
{
    const std::string tag = EntityTag::of(input.ConsumeRandomLengthString(32));
    const std::string before = input.ConsumeRandomLengthString(32);
    const std::string after = input.ConsumeRandomLengthString(32);
    const std::string weak = input.ConsumeBool() ? "W/" : "";
    const std::string listed = before + "," + weak + tag + " ," + after;
    FUZZ_CHECK(EntityTag::matches(listed, tag), shown(listed) + " does not match " + tag);
    FUZZ_CHECK(!EntityTag::matches(listed, ""), "an answer without a tag matched " + shown(listed));
    // A list that names neither the tag nor "*" never matches it.
    if (before.find(tag.substr(1, 32)) == std::string::npos && before.find('*') == std::string::npos)
        FUZZ_CHECK(!EntityTag::matches(before, tag), shown(before) + " matched " + tag);
}

void checkHost(FuzzedDataProvider& input)
{
    const std::string value = input.ConsumeRandomLengthString(40);
    const std::string name = HostCheck::nameOf(value);
    FUZZ_CHECK(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-._:") == std::string::npos,
               shown(value) + " names the host " + shown(name));
    FUZZ_CHECK(name.empty() || name.back() != '.', shown(value) + " keeps its final dot");
    if (!name.empty() && value.find(':') == std::string::npos && value.front() != '[') {
        const std::string withPort = value + ":" + std::to_string(input.ConsumeIntegralInRange(0, 65535));
        FUZZ_CHECK(HostCheck::nameOf(withPort) == name, shown(withPort) + " names another host than " + shown(value));
    }
}

void checkClientAddress(FuzzedDataProvider& input)
{
    const std::string proxy = "10.0.0." + std::to_string(input.ConsumeIntegralInRange(1, 254));
    const std::string forwarded = input.ConsumeRandomLengthString(64);
    const std::string peer = input.ConsumeRandomLengthString(24);
    FUZZ_CHECK(ClientAddress{}.of(peer, forwarded) == ClientAddress::normalised(peer),
               "without proxies the client is not the peer " + shown(peer));
    const ClientAddress behindProxy({proxy});
    const std::string client = behindProxy.of(proxy, forwarded);
    FUZZ_CHECK(ClientAddress::isAddress(client), shown(forwarded) + " gave the client " + shown(client));
    const std::string last = platform::trimBlanks(forwarded.substr(forwarded.rfind(',') + 1));
    if (ClientAddress::isAddress(last) && ClientAddress::normalised(last) != proxy)
        FUZZ_CHECK(client == ClientAddress::normalised(last),
                   "the proxy named " + shown(last) + " but the client is " + shown(client));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    checkTarget(input);
    checkEntityTag(input);
    checkHost(input);
    checkClientAddress(input);
    return 0;
}
