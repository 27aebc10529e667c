// The account service's request bodies and the rules its fields are held
// to, from any bytes. What must hold: a body over the size limit is
// refused; fields the app sends as a form, or another client as a JSON
// object, read back as their first value under every name, and the two
// forms agree; a form with a nameless field or a NUL is refused whole; a
// valid address is clean one-"@" text whose lowered key is valid too and
// stays as it is when lowered again; clean text is well-formed UTF-8
// without control characters; and characters are counted as UTF-8 reads
// them, bytes that are not UTF-8 one each.

#include "FuzzCheck.h"
#include "WellFormedUtf8.h"

#include "platform/net/FormEncoding.h"
#include "server/accounts/AccountFieldRules.h"
#include "server/accounts/RequestFields.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace {

using brazzly::fuzz::isWellFormedUtf8;
using brazzly::fuzz::shown;
using server::accounts::AccountFieldRules;
using server::accounts::RequestFields;

constexpr const char* formType = "application/x-www-form-urlencoded";

const RequestFields* fieldsOf(const std::variant<RequestFields, server::accounts::AccountFailure>& parsed)
{
    return std::get_if<RequestFields>(&parsed);
}

void checkAnyBody(std::string_view body)
{
    for (const char* type : {formType, "application/json; charset=utf-8", "text/plain", ""}) {
        auto parsed = RequestFields::parse(type, body);
        if (body.size() > RequestFields::largestBody)
            FUZZ_CHECK(!fieldsOf(parsed), "a body of " + std::to_string(body.size()) + " bytes was read");
    }
    if (body.size() <= RequestFields::largestBody)
        FUZZ_CHECK((fieldsOf(RequestFields::parse(formType, body)) != nullptr) == RequestFields::parseForm(body).has_value(),
                   "the form " + shown(body) + " is judged two ways");
}

void checkSentFields(FuzzedDataProvider& input)
{
    std::vector<platform::FormField> fields;
    std::map<std::string, std::string> first;
    bool readable = true;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        platform::FormField field{input.ConsumeRandomLengthString(16), input.ConsumeRandomLengthString(48)};
        readable = readable && !field.name.empty() && field.name.find('\0') == std::string::npos &&
                   field.value.find('\0') == std::string::npos;
        first.emplace(field.name, field.value);
        fields.push_back(std::move(field));
    }
    const std::string form = platform::FormEncoding::encode(fields);
    auto parsed = RequestFields::parse(formType, form);
    const RequestFields* read = fieldsOf(parsed);
    FUZZ_CHECK((read != nullptr) == readable, shown(form) + (readable ? " is refused" : " is read"));
    if (read) {
        for (const auto& [name, value] : first)
            FUZZ_CHECK(read->has(name) && read->text(name) == value, "the field " + shown(name) + " of " + shown(form));
    }

    // The same fields as JSON, from a client that is not the app. Its
    // strings must be UTF-8, as JSON's are.
    const bool jsonable = std::all_of(first.begin(), first.end(), [](const auto& field) {
        return isWellFormedUtf8(field.first) && isWellFormedUtf8(field.second);
    });
    if (!jsonable)
        return;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : first)
        object[name] = value;
    if (!first.contains("absent"))
        object["absent"] = nullptr;
    const std::string json = object.dump();
    auto parsedJson = RequestFields::parse("application/json", json);
    const RequestFields* readJson = fieldsOf(parsedJson);
    FUZZ_CHECK(readJson != nullptr || json.size() > RequestFields::largestBody, shown(json) + " is refused");
    if (!readJson)
        return;
    for (const auto& [name, value] : first)
        FUZZ_CHECK(readJson->text(name) == value, "the field " + shown(name) + " of " + shown(json));
    FUZZ_CHECK(first.contains("absent") || !readJson->has("absent"), "a null field counted as sent");
    if (read) {
        for (const auto& [name, value] : first)
            FUZZ_CHECK(read->text(name) == readJson->text(name), "the form and JSON disagree on " + shown(name));
    }
}

std::size_t leadBytes(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hasControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1)
            return true;
    }
    return false;
}

void checkRules(std::string_view text)
{
    const std::size_t characters = AccountFieldRules::characterCount(text);
    FUZZ_CHECK(characters <= text.size() && characters * 4 >= text.size(), "counted " + std::to_string(characters) +
                                                                               " characters in " + shown(text));
    if (isWellFormedUtf8(text))
        FUZZ_CHECK(characters == leadBytes(text), "counted " + std::to_string(characters) + " in " + shown(text));

    const bool clean = AccountFieldRules::isCleanText(text);
    FUZZ_CHECK(clean == (isWellFormedUtf8(text) && !hasControlCharacter(text)), shown(text) + " judged clean: " +
                                                                                     std::to_string(clean));

    if (!AccountFieldRules::isValidEmail(text))
        return;
    FUZZ_CHECK(clean && text.size() <= AccountFieldRules::longestEmail, "the address " + shown(text) + " is not clean");
    FUZZ_CHECK(std::count(text.begin(), text.end(), '@') == 1 && text.find(' ') == std::string_view::npos,
               "the address " + shown(text));
    const std::string key = AccountFieldRules::emailKey(text);
    FUZZ_CHECK(AccountFieldRules::isValidEmail(key) && AccountFieldRules::emailKey(key) == key,
               "the key " + shown(key) + " of " + shown(text));
    FUZZ_CHECK(key.size() == text.size(), "the key " + shown(key) + " of " + shown(text) + " changed its length");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = brazzly::fuzz::textOf(data, size);
    checkAnyBody(text);
    checkRules(text);
    FuzzedDataProvider input(data, size);
    checkSentFields(input);
    return 0;
}
