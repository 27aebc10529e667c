/*
 * Turns a RecipeRecord into the console's JSON and reads one back from a request body, with a
 * message for what it refuses. fromJson hands single fields to a Reader, lists of text to textList
 * and ingredient lines to readLine, and all three report into the same errors. Reading goes on
 * after a bad field, so one answer can show several problems and a preview can use what was
 * readable. The record may thus be half filled: a caller that stores it must first see that errors
 * is empty.
 */
#include "server/console/RecipeJson.h"

#include "server/console/RecordIdJson.h"

#include <cmath>

namespace server::console {

namespace {

constexpr std::size_t longestName = 120;
constexpr std::size_t longestText = 4000;
constexpr std::size_t longestShort = 200;
constexpr std::size_t mostSteps = 100;
constexpr std::size_t mostLines = 200;
constexpr int mostMinutes = 100000;

// Reads the fields of one JSON object. An absent or null field leaves its target as it was, so the
// record's defaults stand. The body and the errors are held by reference and must outlive the
// Reader. The prefix goes before the field's name in errors: "lines.2." and "value" give
// "lines.2.value".
class Reader {
public:
    Reader(const nlohmann::json& body, std::string prefix, ConsoleAnswers::FieldErrors& errors)
        : m_body(body), m_prefix(std::move(prefix)), m_errors(errors)
    {
    }

    // Text that is blank or too long is still put in `into` and then reported, while a value of
    // another type is not stored. A required field fails when it is missing, null or nothing but
    // spaces, tabs and line ends.
    void text(const char* field, std::string& into, std::size_t longest, bool required = false)
    {
        // The const operator[] needs a key that exists, so contains is asked first.
        const nlohmann::json& value = m_body.contains(field) ? m_body[field] : nullJson();
        if (value.is_null()) {
            if (required)
                fail(field, "required");
            return;
        }
        if (!value.is_string())
            return fail(field, "must be text");
        into = value.get<std::string>();
        if (required && into.find_first_not_of(" \t\r\n") == std::string::npos)
            return fail(field, "required");
        if (into.size() > longest)
            fail(field, "at most " + std::to_string(longest) + " characters");
    }

    void minutes(const char* field, int& into)
    {
        const nlohmann::json& value = m_body.contains(field) ? m_body[field] : nullJson();
        if (value.is_null())
            return;
        // The range is tested as int64 before the narrowing to int: 4294967297 could otherwise
        // come out as 1. A JSON 5.0 is refused too, since it parses as a floating-point number.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > mostMinutes)
            return fail(field, "a whole number of minutes from 0 to " + std::to_string(mostMinutes));
        into = value.get<int>();
    }

    // Both bounds are allowed values. On a refusal `into` keeps what it had, which readLine relies
    // on for the item.
    void number(const char* field, int& into, int least, int most)
    {
        const nlohmann::json& value = m_body.contains(field) ? m_body[field] : nullJson();
        if (value.is_null())
            return;
        if (!value.is_number_integer() || value.get<std::int64_t>() < least || value.get<std::int64_t>() > most)
            return fail(field, "a whole number from " + std::to_string(least) + " to " + std::to_string(most));
        into = value.get<int>();
    }

    void fail(const std::string& field, const std::string& message) { m_errors.emplace(m_prefix + field, message); }

private:
    // A static, so that the reference handed out stays valid after the call.
    static const nlohmann::json& nullJson()
    {
        static const nlohmann::json none;
        return none;
    }

    const nlohmann::json& m_body;
    std::string m_prefix;
    ConsoleAnswers::FieldErrors& m_errors;
};

void readLine(const nlohmann::json& body, std::size_t index, RecipeLine& line, ConsoleAnswers::FieldErrors& errors)
{
    Reader read(body, "lines." + std::to_string(index) + ".", errors);
    // Reported under the line's item, such as "lines.2.item"; the RecipeLine stays at its
    // defaults.
    if (!body.is_object())
        return read.fail("item", "each line must be an object");
    read.number("item", line.item, 1, 2'000'000'000);
    // number says nothing about a missing item and leaves a refused one at 0. Ids start at 1, so 0
    // here means that no ingredient was chosen.
    if (line.item == 0)
        read.fail("item", "choose an ingredient");
    if (const auto value = body.find("value"); value != body.end() && !value->is_null()) {
        // is_number must come first, because get<double> throws on a text or a list.
        if (!value->is_number() || !std::isfinite(value->get<double>()) || value->get<double>() < 0 ||
            value->get<double>() > 1e6)
            read.fail("value", "a number from 0 to 1000000");
        else
            line.value = value->get<float>();
    }
    read.text("valueDisplay", line.valueDisplay, longestShort);
    read.text("type", line.type, 40);
    read.text("ignore", line.ignore, 10);
    read.text("optional", line.optional, 10);
    read.text("showname", line.showname, longestShort);
    read.text("showplural", line.showplural, longestShort);
    read.text("heading", line.heading, longestShort);
    read.number("ingorder", line.ingorder, 0, 100000);
}

// A missing or null field gives an empty list without an error. A value that is no array, or has
// too many entries, is reported as a whole and gives an empty list too. A single bad entry is
// reported under its index in the body, such as "related.3", and left out.
std::vector<std::string> textList(const nlohmann::json& body, const char* field, std::size_t most,
                                  std::size_t longest, ConsoleAnswers::FieldErrors& errors)
{
    std::vector<std::string> list;
    if (!body.contains(field) || body[field].is_null())
        return list;
    const nlohmann::json& value = body[field];
    if (!value.is_array() || value.size() > most) {
        errors.emplace(field, "a list of at most " + std::to_string(most) + " texts");
        return list;
    }
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (!value[k].is_string() || value[k].get<std::string>().size() > longest) {
            errors.emplace(std::string(field) + "." + std::to_string(k),
                           "text of at most " + std::to_string(longest) + " characters");
            continue;
        }
        list.push_back(value[k].get<std::string>());
    }
    return list;
}

} // namespace

bool RecipeJson::isHttpsLink(const std::string& text)
{
    if (text.empty())
        return true;
    if (text.compare(0, 8, "https://") != 0 || text.size() == 8 || text.size() > 2000)
        return false;
    // The char has to be unsigned: where char is signed, the UTF-8 bytes above 0x7f would be
    // negative and fail the test against the space.
    for (unsigned char c : text)
        if (c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == 0x7f)
            return false;
    return text[8] != '/';
}

// The image and thumbnail go out here, but fromJson does not read them back.
nlohmann::json RecipeJson::toJson(const RecipeRecord& recipe)
{
    nlohmann::json lines = nlohmann::json::array();
    for (const RecipeLine& line : recipe.lines) {
        lines.push_back({{"heading", line.heading},
                         {"item", line.item},
                         {"value", line.value},
                         {"valueDisplay", line.valueDisplay},
                         {"type", line.type},
                         {"ignore", line.ignore},
                         {"optional", line.optional},
                         {"showname", line.showname},
                         {"showplural", line.showplural},
                         {"ingorder", line.ingorder}});
    }
    nlohmann::json categories = nlohmann::json::array();
    for (const RecipeRecord::Listing& listing : recipe.categories)
        categories.push_back({{"id", listing.category}, {"hidden", listing.hidden}});
    return {{"id", recipe.id},
            {"name", recipe.name},
            {"synopsis", recipe.synopsis},
            {"serves", recipe.serves},
            {"prep_time", recipe.prep_time},
            {"cook_time", recipe.cook_time},
            {"total_time", recipe.total_time},
            {"steps", recipe.steps},
            {"video", recipe.video},
            {"blogurl", recipe.blogurl},
            {"image", recipe.image},
            {"thumbnail", recipe.thumbnail},
            {"related", recipe.related},
            {"categories", categories},
            {"lines", lines}};
}

void RecipeJson::fromJson(const nlohmann::json& body, RecipeRecord& recipe, ConsoleAnswers::FieldErrors& errors)
{
    Reader read(body, "", errors);
    read.text("name", recipe.name, longestName, true);
    if (recipe.name.find_first_of("\r\n\t") != std::string::npos)
        read.fail("name", "one line of text");
    // front and back need a string that is not empty.
    if (!recipe.name.empty() && (recipe.name.front() == ' ' || recipe.name.back() == ' '))
        read.fail("name", "no space at the start or the end");
    read.text("synopsis", recipe.synopsis, longestText);
    read.text("serves", recipe.serves, longestShort);
    read.minutes("prep_time", recipe.prep_time);
    read.minutes("cook_time", recipe.cook_time);
    read.minutes("total_time", recipe.total_time);
    read.text("video", recipe.video, 2000);
    read.text("blogurl", recipe.blogurl, 2000);
    if (!isHttpsLink(recipe.video))
        read.fail("video", "an https:// address, or nothing");
    if (!isHttpsLink(recipe.blogurl))
        read.fail("blogurl", "an https:// address, or nothing");
    recipe.steps = textList(body, "steps", mostSteps, longestText, errors);
    for (std::size_t k = 0; k < recipe.steps.size(); ++k) {
        // Steps are stored joined by "<br>", so "chop<br>fry" saved as one step would come back as
        // two.
        if (recipe.steps[k].find("<br>") != std::string::npos)
            errors.emplace("steps." + std::to_string(k), "a step cannot hold <br>: make it two steps");
        else if (recipe.steps[k].find_first_not_of(" \t\r\n") == std::string::npos)
            errors.emplace("steps." + std::to_string(k), "an empty step: remove it");
    }
    recipe.related = textList(body, "related", 50, longestName, errors);
    recipe.categories.clear();
    if (body.contains("categories") && !body["categories"].is_null()) {
        const nlohmann::json& list = body["categories"];
        if (!list.is_array() || list.size() > 100) {
            errors.emplace("categories", "a list of categories");
        } else {
            for (const nlohmann::json& listing : list) {
                // The object test comes first, because value() throws on anything else. A missing
                // "hidden" counts as false. The first bad entry ends the loop, and the entries
                // before it stay in the record.
                if (!listing.is_object() || !recordIdIn(listing.value("id", nlohmann::json())) ||
                    !listing.value("hidden", nlohmann::json(false)).is_boolean()) {
                    errors.emplace("categories", "each category as {\"id\": N, \"hidden\": false}");
                    break;
                }
                recipe.categories.push_back({listing["id"].get<int>(), listing.value("hidden", false)});
            }
        }
    }
    recipe.lines.clear();
    if (body.contains("lines") && !body["lines"].is_null()) {
        const nlohmann::json& lines = body["lines"];
        if (!lines.is_array() || lines.size() > mostLines) {
            errors.emplace("lines", "a list of at most " + std::to_string(mostLines) + " lines");
            // The lines are read last, so leaving here skips no other field.
            return;
        }
        for (std::size_t k = 0; k < lines.size(); ++k) {
            RecipeLine line;
            readLine(lines[k], k, line, errors);
            // Added even when some of its fields were refused, so recipe.lines[k] is still line k
            // of the body, as the "lines.k.item" errors in RecipeSection need.
            recipe.lines.push_back(std::move(line));
        }
    }
}

} // namespace server::console
