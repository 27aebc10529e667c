// Form bodies as the recipe server reads them. What must hold: a body is
// read whole or refused whole; what is read has named fields of UTF-8 text
// without NUL; written again by the app's form encoder it reads back as
// the same fields in the same order; the look-ups agree with the fields;
// and fields the app encodes are read back exactly when their text is
// well-formed UTF-8 without NUL and every name is given.

#include "FuzzCheck.h"
#include "WellFormedUtf8.h"

#include "platform/base/PlainText.h"
#include "platform/net/FormEncoding.h"
#include "server/FormFields.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

using brazzly::fuzz::isWellFormedUtf8;
using brazzly::fuzz::shown;
using server::FormFields;

bool isUsableText(const std::string& text)
{
    return text.find('\0') == std::string::npos && isWellFormedUtf8(text);
}

std::vector<platform::FormField> asAppFields(const FormFields& form)
{
    std::vector<platform::FormField> fields;
    for (const auto& field : form.fields())
        fields.push_back({field.name, field.value});
    return fields;
}

void checkRead(const FormFields& form, std::string_view body)
{
    for (const auto& field : form.fields()) {
        FUZZ_CHECK(!field.name.empty(), "a field without a name from " + shown(body));
        FUZZ_CHECK(isUsableText(field.name) && isUsableText(field.value),
                   "field " + shown(field.name) + "=" + shown(field.value) + " is not clean UTF-8, from " + shown(body));
        // The look-ups give the first value of a name, and every value in order.
        const std::vector<std::string> all = form.all(field.name);
        FUZZ_CHECK(!all.empty() && form.has(field.name) && form.text(field.name) == all.front(),
                   "the look-ups of " + shown(field.name) + " disagree, from " + shown(body));
        FUZZ_CHECK(form.integer(field.name) == FormFields::toInteger(all.front()),
                   "integer() of " + shown(field.name) + " is not toInteger of its text");
    }
    FUZZ_CHECK(form.names().size() == form.fields().size(), "names() lost a field of " + shown(body));

    const std::string again = platform::FormEncoding::encode(asAppFields(form));
    auto reread = FormFields::parse(again);
    FUZZ_CHECK(reread.ok(), "the re-encoded form " + shown(again) + " is refused: " + reread.errorText());
    FUZZ_CHECK(asAppFields(*reread) == asAppFields(form), shown(body) + " re-encoded as " + shown(again) + " reads differently");
}

// An integer read from text is that text's whole decimal number.
void checkInteger(std::string_view text)
{
    std::optional<int> value = FormFields::toInteger(text);
    if (!value)
        return;
    std::string plain = platform::trimBlanks(text);
    if (!plain.empty() && plain.front() == '+')
        plain.erase(0, 1);
    const bool negative = !plain.empty() && plain.front() == '-';
    const std::string digits = negative ? plain.substr(1) : plain;
    FUZZ_CHECK(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos,
               shown(std::string(text)) + " read as the number " + std::to_string(*value));
    const std::size_t firstDigit = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    const std::string expected = (negative && *value != 0 ? "-" : "") + digits.substr(firstDigit);
    FUZZ_CHECK(std::to_string(*value) == expected, shown(std::string(text)) + " read as " + std::to_string(*value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body = brazzly::fuzz::textOf(data, size);
    if (auto form = FormFields::parse(body))
        checkRead(*form, body);
    checkInteger(body);

    FuzzedDataProvider input(data, size);
    const int number = input.ConsumeIntegral<int>();
    FUZZ_CHECK(FormFields::toInteger(" " + std::to_string(number) + "\t") == number,
               "the number " + std::to_string(number) + " does not read back");

    std::vector<platform::FormField> fields;
    bool readable = true;
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        platform::FormField field{input.ConsumeRandomLengthString(24), input.ConsumeRandomLengthString(64)};
        readable = readable && !field.name.empty() && isUsableText(field.name) && isUsableText(field.value);
        fields.push_back(std::move(field));
    }
    const std::string encoded = platform::FormEncoding::encode(fields);
    auto read = FormFields::parse(encoded);
    FUZZ_CHECK(read.ok() == readable, shown(encoded) + (readable ? " is refused: " + read.errorText() : " is read"));
    if (read)
        FUZZ_CHECK(asAppFields(*read) == fields, shown(encoded) + " does not read back as its fields");
    return 0;
}
