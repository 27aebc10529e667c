/*
 * Turns the parser's exceptions into error results on the way in, and writes compact text on the
 * way out.
 */
#include "platform/json/JsonRecord.h"

namespace platform {

Result<nlohmann::json> parseJson(std::string_view text)
{
    if (text.empty())
        return makeError("cannot read JSON from an empty text");
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        // The parser's message says where the text went wrong.
        return makeError(std::string("the text is not valid JSON: ") + error.what());
    }
}

std::string jsonText(const nlohmann::ordered_json& value)
{
    // An indent of -1 puts everything on one line; dump's default handler would throw on invalid
    // UTF-8.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace platform
