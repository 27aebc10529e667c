/*
 * Searches the form fields of a recorded request and cuts the path out of an address. Names are
 * compared exactly, including case, and nothing is cached, so each call reads the fields as they
 * are now.
 */
#include "platform/net/RecordedHttpRequest.h"

#include "platform/net/FormEncoding.h"

namespace platform {

bool RecordedHttpRequest::hasField(const std::string& name) const
{
    // A field sent with an empty value still counts as present.
    return field(name).has_value();
}

std::optional<std::string> RecordedHttpRequest::field(const std::string& name) const
{
    for (const FormField& f : request.fields) {
        if (f.name == name)
            return f.value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedHttpRequest::fieldValues(const std::string& name) const
{
    std::vector<std::string> values;
    for (const FormField& f : request.fields) {
        if (f.name == name)
            values.push_back(f.value);
    }
    return values;
}

std::string RecordedHttpRequest::formText() const
{
    return FormEncoding::encode(request.fields);
}

std::string RecordedHttpRequest::pathOf(const std::string& url)
{
    std::string_view rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        // The host ends where the path, the query or the fragment begins.
        const auto hostEnd = rest.find_first_of("/?#");
        rest.remove_prefix(hostEnd == std::string_view::npos ? rest.size() : hostEnd);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? "/" : std::string(rest);
}

} // namespace platform
