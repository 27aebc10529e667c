/*
 * Turns an editor's JSON into catalogue records and collects one message for each field that
 * fails. Each read overload sets up a FormReader over the form and an error map, takes the fields
 * through it, and then adds the checks that involve a field's meaning or two fields together. The
 * record is filled even when there are errors, so a caller must look at the returned map before
 * using it. A content page runs a separate reader for each row and merges the messages under
 * numbered keys.
 */
#include "server/console/CatalogueFieldRules.h"

#include "platform/base/PlainText.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace server::console {

namespace {

using nlohmann::json;

// Removes spaces, tabs and line ends at both ends only. Text made of nothing else becomes empty,
// which is how a required field of blanks is caught.
std::string trimmed(std::string_view text)
{
    const char* space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

// Looks at unsigned bytes, so the bytes of UTF-8 letters (0x80 and up) pass instead of comparing
// as negative. Only the line feed is excused by linesAllowed; a tab or carriage return inside the
// text still counts as a control character.
bool hasControlCharacters(std::string_view text, bool linesAllowed)
{
    for (unsigned char c : text) {
        if (c == '\n' && linesAllowed)
            continue;
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// Counts characters, not bytes: a limit in bytes would cut names in
// other alphabets shorter.
std::size_t lengthOf(std::string_view text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are left out. The letter é is C3 A9: C3
    // counts, A9 & C0 is 80 and does not, so the length is 1.
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters;
}

// Holds references to the form and the error map, so both must outlive it. A field gets at most
// one message from a call here.
class FormReader {
public:
    FormReader(const json& form, FieldErrors& errors) : m_form(form), m_errors(errors) {}

    // A text that must be there (or may be empty when `required` is
    // false), trimmed, within `longest` characters.
    std::string text(const char* field, bool required, std::size_t longest, bool linesAllowed = false)
    {
        auto found = find(field);
        if (!found) {
            if (required)
                m_errors[field] = "Fill this in.";
            return {};
        }
        if (!found->is_string()) {
            m_errors[field] = "This must be a text.";
            return {};
        }
        // Trimming comes first, so blanks around a name count neither towards its length nor as
        // content. The value is returned even when a message was set.
        std::string value = trimmed(found->get_ref<const std::string&>());
        if (required && value.empty())
            m_errors[field] = "Fill this in.";
        else if (lengthOf(value) > longest)
            m_errors[field] = "At most " + std::to_string(longest) + " characters.";
        else if (hasControlCharacters(value, linesAllowed))
            m_errors[field] = "This holds characters that cannot be shown.";
        return value;
    }

    std::optional<int> number(const char* field, int smallest, int largest, bool required)
    {
        auto found = find(field);
        if (!found) {
            if (required)
                m_errors[field] = "Fill this in.";
            return std::nullopt;
        }
        if (!found->is_number_integer()) {
            m_errors[field] = "This must be a whole number.";
            return std::nullopt;
        }
        // The range is tested on the wide value before it is narrowed, so 5000000000 is refused
        // instead of being cut down to some int. A number such as 3.0 has already been refused, as
        // JSON holds it as a float.
        auto value = found->get<long long>();
        if (value < smallest || value > largest) {
            m_errors[field] = "This must be from " + std::to_string(smallest) + " to " + std::to_string(largest) + ".";
            return std::nullopt;
        }
        return static_cast<int>(value);
    }

private:
    // A missing field, a null one and a form that is not an object all look the same to the
    // callers: not filled in.
    const json* find(const char* field) const
    {
        if (!m_form.is_object())
            return nullptr;
        auto found = m_form.find(field);
        return found == m_form.end() || found->is_null() ? nullptr : &*found;
    }

    const json& m_form;
    FieldErrors& m_errors;
};

constexpr int largestOrder = 1'000'000;

bool isLinkAddress(std::string_view address)
{
    // What the phone hands to the system to open: a web page (never plain
    // http, which a network can change on the way), a mail or a call.
    for (std::string_view scheme : {"https://", "mailto:", "tel:"}) {
        if (address.substr(0, scheme.size()) == scheme && address.size() > scheme.size())
            return address.find_first_of(" \t\r\n<>\"") == std::string_view::npos;
    }
    return false;
}

} // namespace

bool CatalogueFieldRules::isPageName(std::string_view page)
{
    if (page.empty() || page.size() > 32)
        return false;
    for (char c : page) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

FieldErrors CatalogueFieldRules::read(const json& form, RecipeCategoryRecord& record)
{
    FieldErrors errors;
    FormReader reader(form, errors);
    record.category = reader.text("category", true, longestName);
    // The order is optional: when it is missing or wrong the record keeps the value it came with.
    if (auto order = reader.number("catorder", 0, largestOrder, false))
        record.catorder = *order;
    return errors;
}

FieldErrors CatalogueFieldRules::read(const json& form, ShoppingCategoryRecord& record)
{
    FieldErrors errors;
    FormReader reader(form, errors);
    record.category = reader.text("category", true, longestName);
    // Compared without regard to case, so "other" and "OTHER" are refused too. The ASCII form is
    // enough because the reserved name is ASCII. A field that already has a message keeps it.
    if (!errors.count("category") && platform::asciiLowerCase(record.category) ==
                                         platform::asciiLowerCase(std::string(appsOwnSection)))
        errors["category"] = "The app adds \"Other\" itself, last; choose another name.";
    if (auto position = reader.number("position", 0, largestOrder, false))
        record.position = *position;
    return errors;
}

FieldErrors CatalogueFieldRules::read(const json& form, IngredientRecord& record)
{
    FieldErrors errors;
    FormReader reader(form, errors);
    record.name = reader.text("name", true, longestName);
    record.plural = reader.text("plural", false, longestName);
    // Whatever was wrong with the number, the editor picks from a list, so the message is replaced
    // by one that fits a choice. Whether the section exists is not known here.
    if (auto category = reader.number("category_id", 1, 1'000'000'000, true))
        record.category_id = *category;
    else if (errors.count("category_id"))
        errors["category_id"] = "Choose the shopping section.";
    return errors;
}

FieldErrors CatalogueFieldRules::read(const json& form, CookingTimeRecord& record)
{
    FieldErrors errors;
    FormReader reader(form, errors);
    record.title = reader.text("title", true, longestName);
    auto from = reader.number("fromMinutes", 0, longestMinutes, true);
    auto to = reader.number("toMinutes", 0, longestMinutes, true);
    if (auto position = reader.number("position", 0, largestOrder, false))
        record.position = *position;
    if (from)
        record.fromMinutes = *from;
    if (to)
        record.toMinutes = *to;
    // Compared only when both numbers were read. 30 to 30 is accepted, 45 to 30 is not.
    if (from && to && *to < *from)
        errors["toMinutes"] = "This must not be less than the first number.";
    return errors;
}

FieldErrors CatalogueFieldRules::read(const json& form, ContentPageRecord& record)
{
    FieldErrors errors;
    FormReader reader(form, errors);
    // The page name is checked only when the form sends one. Without it there is no message and
    // record.page stays as it was; the caller must supply the name or refuse the record.
    if (form.is_object() && form.contains("page")) {
        record.page = reader.text("page", true, 32);
        if (!errors.count("page") && !isPageName(record.page))
            errors["page"] = "Letters, digits, \"-\" and \"_\" only.";
    }
    record.rows.clear();
    const json* rows = form.is_object() && form.contains("rows") ? &form["rows"] : nullptr;
    if (!rows || !rows->is_array()) {
        errors["rows"] = "The page needs its rows.";
        return errors;
    }
    // Tested before the loop, so a list that is too long is refused whole and the record keeps no
    // rows.
    if (rows->size() > mostRows) {
        errors["rows"] = "At most " + std::to_string(mostRows) + " rows.";
        return errors;
    }
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const json& row = (*rows)[i];
        const std::string at = "rows." + std::to_string(i) + ".";
        // Each row has its own map, since every row uses the same names tag and content; they get
        // their prefix when merged below, for example "rows.2.content" for the third row.
        FieldErrors rowErrors;
        FormReader rowReader(row, rowErrors);
        ContentPageRecord::Row made;
        made.tag = rowReader.text("tag", true, 16);
        bool link = made.tag == "url";
        if (!rowErrors.count("tag") && !link && made.tag != "text" && made.tag != "heading")
            rowErrors["tag"] = "Choose heading, text or link.";
        // A link must fit in longestAddress and stay on one line; text and headings may have line
        // breaks up to longestText. A row with an unknown tag is measured as text.
        made.content = rowReader.text("content", true, link ? longestAddress : longestText, !link);
        if (link && !rowErrors.count("content") && !isLinkAddress(made.content))
            rowErrors["content"] = "A link starts with https://, mailto: or tel:.";
        for (auto& [field, message] : rowErrors)
            errors[at + field] = message;
        // Rows with errors are added as well, so positions in the record match those in the form.
        record.rows.push_back(std::move(made));
    }
    return errors;
}

} // namespace server::console
