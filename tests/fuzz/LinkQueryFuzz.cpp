// Links the app is opened with: any bytes as a link, and links built from
// any names and values. What must hold: nothing crashes; no parameter has an
// empty name; a query written in the form encoding reads back as the names
// and values it was made of, a repeated name keeping its last value,
// whatever stands before the "?" and after the "#".

#include "FuzzCheck.h"

#include "platform/links/LinkQuery.h"
#include "platform/net/FormEncoding.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using brazzly::fuzz::shown;
using platform::FormEncoding;

std::string withoutAny(std::string text, std::string_view characters)
{
    std::erase_if(text, [&](char c) { return characters.find(c) != std::string_view::npos; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw = brazzly::fuzz::textOf(data, size);
    for (const auto& [name, value] : platform::parseLinkQuery(raw))
        FUZZ_CHECK(!name.empty(), "a parameter with no name from " + shown(raw));

    FuzzedDataProvider input(data, size);
    // The address before the query cannot hold its "?", nor the "#" that
    // would end it first.
    std::string url = withoutAny(input.ConsumeRandomLengthString(40), "?#") + "?";
    std::map<std::string, std::string> expected;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        std::string name = input.ConsumeRandomLengthString(16);
        std::string value = input.ConsumeRandomLengthString(32);
        if (i > 0 || input.ConsumeBool())
            url += "&";
        url += FormEncoding::encodeComponent(name) + "=" + FormEncoding::encodeComponent(value);
        if (!name.empty())
            expected.insert_or_assign(name, value);
    }
    if (input.ConsumeBool())
        url += "#" + input.ConsumeRemainingBytesAsString();

    const auto read = platform::parseLinkQuery(url);
    FUZZ_CHECK(read == expected, "the query of " + shown(url) + " reads as " + std::to_string(read.size())
                                     + " parameters, not the " + std::to_string(expected.size()) + " written");
    for (const auto& [name, value] : expected)
        FUZZ_CHECK(platform::decodeQueryComponent(FormEncoding::encodeComponent(value)) == value,
                   "the value " + shown(value) + " does not decode back");
    return 0;
}
