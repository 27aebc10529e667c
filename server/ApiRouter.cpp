/*
 * Finds the route for a request and checks the request before the handler runs. An exact path is
 * looked up first, then the folders in the order they were added; a path found in neither answers
 * 404. For an exact route, run checks the method, parses the body and then checks the key, and the
 * first failure is the reply. Folder handlers get the rest of the path and no form.
 */
#include "server/ApiRouter.h"

#include "platform/base/PlainText.h"

namespace server {

namespace {

const char* methodName(HttpMethod method)
{
    return method == HttpMethod::get ? "GET" : "POST";
}

} // namespace

void ApiRouter::add(HttpMethod method, std::string path, KeyCheck key, Handler handler)
{
    // The path alone is the map key: adding the same path again, even with the other method,
    // replaces the earlier route.
    m_routes[std::move(path)] = Route{method, key, std::move(handler)};
}

void ApiRouter::addFolder(std::string prefix, PrefixHandler handler)
{
    m_folders.push_back(Folder{std::move(prefix), std::move(handler)});
}

bool ApiRouter::methodAllowed(HttpMethod allowed, std::string_view method)
{
    if (allowed == HttpMethod::get)
        return method == "GET" || method == "HEAD";
    return method == "POST";
}

bool ApiRouter::isFormContent(std::string_view contentType)
{
    // A client that sends a body without saying what it is gets the
    // benefit of the doubt; anything that says it is something else is
    // not a form.
    if (contentType.empty())
        return true;
    // This is a prefix test, so a type with parameters, such as
    // "application/x-www-form-urlencoded; charset=utf-8", still passes.
    return platform::asciiLowerCase(std::string(contentType)).rfind("application/x-www-form-urlencoded", 0) == 0;
}

HttpReply ApiRouter::handle(const Incoming& request) const
{
    if (auto found = m_routes.find(std::string(request.path)); found != m_routes.end())
        return run(found->second, request);
    for (const Folder& folder : m_folders) {
        if (request.path.substr(0, folder.prefix.size()) != folder.prefix)
            continue;
        if (!methodAllowed(HttpMethod::get, request.method))
            return HttpReply::failure(405, "Method Not Allowed: use GET");
        // With the prefix "/img/", the path "/img/a.png" reaches the handler as "a.png".
        return folder.handler(request.path.substr(folder.prefix.size()));
    }
    return HttpReply::failure(404, "Not Found");
}

HttpReply ApiRouter::run(const Route& route, const Incoming& request) const
{
    if (!methodAllowed(route.method, request.method))
        return HttpReply::failure(405, std::string("Method Not Allowed: use ") + methodName(route.method));
    FormFields form;
    // GET routes take no form; a body sent with one is not read.
    if (route.method == HttpMethod::post && !request.body.empty()) {
        if (!isFormContent(request.contentType))
            return HttpReply::failure(400, "Bad Request: the body must be a form");
        auto parsed = FormFields::parse(request.body);
        if (!parsed)
            return HttpReply::failure(400, "Bad Request: " + parsed.errorText());
        form = std::move(*parsed);
    }
    // The key is itself a form field, so this check has to follow the parsing.
    if (route.key == KeyCheck::required && !m_key.matches(form.text("key")))
        return HttpReply::failure(403, "Forbidden: missing or wrong key");
    return route.handler(form);
}

} // namespace server
