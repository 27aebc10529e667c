/*
 * Finds the route for a request's path and answers it, on the calling thread where that is quick
 * and on the storage pool otherwise. An exact path wins over a folder prefix, and what matches
 * neither gets a 404. For ordinary routes the checks run in a fixed order, method, form, key,
 * before a cached answer or the handler is used; the pool's path repeats them in full. Routes and
 * folders must be added before serving starts, because they are read without a lock and queued
 * work refers to them.
 */
#include "server/api/ApiRouter.h"

#include "server/RequestLog.h"
#include "server/http/WorkerPool.h"

namespace server {

namespace {

const char* methodName(HttpMethod method)
{
    return method == HttpMethod::get ? "GET" : "POST";
}

// The methods a route answers, as the Allow header of a 405 lists them.
const char* allowedMethods(HttpMethod method)
{
    return method == HttpMethod::get ? "GET, HEAD" : "POST";
}

// HTTP requires a 405 to name the permitted methods in Allow.
HttpReply wrongMethod(HttpMethod allowed)
{
    HttpReply reply = HttpReply::failure(405, std::string("Method Not Allowed: use ") + methodName(allowed));
    reply.headers.emplace_back("Allow", allowedMethods(allowed));
    return reply;
}

ApiRouter::Incoming incomingOf(const http::HttpRequest& request)
{
    return {request.method, request.path, request.contentType, request.body};
}

} // namespace

// A path holds one route: adding it again replaces the earlier one, even if the method differs.
// The closing nullptr marks the route as not direct.
void ApiRouter::add(HttpMethod method, std::string path, KeyCheck key, RunsOn runsOn, Handler handler,
                    CacheLookup cached)
{
    m_routes[std::move(path)] = Route{method, key, runsOn, std::move(handler), std::move(cached), nullptr};
}

// The ordinary handler stays null, so such a route must not reach run. RunsOn::memory and the
// direct test in serve keep it away from there, whatever the size of the body.
void ApiRouter::addExchange(std::string path, ExchangeHandler handler)
{
    m_routes[std::move(path)] = Route{HttpMethod::post, KeyCheck::none, RunsOn::memory, nullptr, nullptr,
                                      std::move(handler)};
}

// Folders are tried in the order added, so a longer prefix must come before a shorter one that
// covers it: "/a/" added first would take the requests meant for "/a/b/".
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

// Compares only the start, ignoring ASCII case, so parameters may follow:
// "Application/X-WWW-Form-Urlencoded; charset=utf-8" is a form.
bool ApiRouter::isFormContent(std::string_view contentType)
{
    // A client that sends a body without saying what it is gets the
    // benefit of the doubt; anything that says it is something else is
    // not a form.
    if (contentType.empty())
        return true;
    constexpr std::string_view form = "application/x-www-form-urlencoded";
    // Keeps the index in the loop below within contentType.
    if (contentType.size() < form.size())
        return false;
    for (std::size_t at = 0; at < form.size(); ++at) {
        char c = contentType[at];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != form[at])
            return false;
    }
    return true;
}

const ApiRouter::Route* ApiRouter::routeFor(std::string_view path) const
{
    auto found = m_routes.find(path);
    return found == m_routes.end() ? nullptr : &found->second;
}

std::optional<HttpReply> ApiRouter::refusalFor(const Route& route, const Incoming& request) const
{
    if (!methodAllowed(route.method, request.method))
        return wrongMethod(route.method);
    return std::nullopt;
}

// An empty POST body gives an empty form before its type is looked at, so a bodiless POST labelled
// as JSON is not refused here.
platform::Result<FormFields> ApiRouter::formOf(const Route& route, const Incoming& request)
{
    // GET routes take no form; a body sent with one is read and dropped.
    if (route.method != HttpMethod::post || request.body.empty())
        return FormFields{};
    if (!isFormContent(request.contentType))
        return platform::makeError("the body must be a form");
    return FormFields::parse(request.body);
}

bool ApiRouter::keyMatches(KeyCheck check, const FormFields& form) const
{
    switch (check) {
    case KeyCheck::none: return true;
    case KeyCheck::required: return m_key.matches(form.text("key"));
    // With no sender key set, nothing matches and these routes stay closed.
    case KeyCheck::sender: return m_senderKey && m_senderKey->matches(form.text("key"));
    }
    return false;
}

// A body that declares another type leaves no note at all; only one taken for a form and then not
// parsed is logged as unreadable.
void ApiRouter::noteFields(const http::HttpExchange& exchange, const Incoming& request,
                           const platform::Result<FormFields>& form)
{
    // The log shows the names the form was read with, so it is never
    // parsed a second time for the log.
    if (form)
        exchange.noteForLog(RequestLog::fieldsOf(*form));
    else if (isFormContent(request.contentType))
        exchange.noteForLog(RequestLog::unreadableForm);
}

HttpReply ApiRouter::run(const Route& route, const Incoming& request, const http::HttpExchange& exchange) const
{
    if (auto refusal = refusalFor(route, request))
        return std::move(*refusal);
    auto form = formOf(route, request);
    // Noted ahead of the refusals below, so the log has the fields of a request that fails the key
    // check too.
    noteFields(exchange, request, form);
    if (!form)
        return HttpReply::failure(400, "Bad Request: " + form.errorText());
    // The key is itself a form field, which is why the form has to be read first.
    if (!keyMatches(route.key, *form))
        return HttpReply::failure(403, "Forbidden: missing or wrong key");
    return route.handler(*form);
}

http::SharedAnswer ApiRouter::folderAnswer(const Incoming& request) const
{
    // The first matching prefix decides, even when it answers 405. The handler gets the rest of
    // the path: "/img/a.png" under "/img/" becomes "a.png".
    for (const Folder& folder : m_folders) {
        if (request.path.substr(0, folder.prefix.size()) != folder.prefix)
            continue;
        if (!methodAllowed(HttpMethod::get, request.method))
            return std::make_shared<const HttpReply>(wrongMethod(HttpMethod::get));
        return folder.handler(request.path.substr(folder.prefix.size()));
    }
    return std::make_shared<const HttpReply>(HttpReply::failure(404, "Not Found"));
}

void ApiRouter::runOnStorage(const Route& route, const http::HttpExchange& exchange) const
{
    // The exchange is copied because the caller's reference may be gone when the task runs. The
    // route and the router are only referred to, so both must outlive the queued tasks.
    m_storage.post([this, &route, exchange] { exchange.answer(run(route, incomingOf(exchange.request()), exchange)); });
}

void ApiRouter::serve(const http::HttpExchange& exchange) const
{
    const Incoming request = incomingOf(exchange.request());
    const Route* route = routeFor(request.path);
    if (!route) {
        // Folders answer from memory, and so does a 404.
        exchange.answer(folderAnswer(request));
        return;
    }
    // Larger bodies are parsed on the pool, to keep this thread free; direct routes are exempt.
    const bool quick = request.body.size() <= largestQuickBody || route->direct;
    // A storage route with a cache lookup stays here for now, since a hit needs no storage.
    if (!quick || (route->runsOn == RunsOn::storage && !route->cached))
        return runOnStorage(*route, exchange);
    if (auto refusal = refusalFor(*route, request)) {
        exchange.answer(std::move(*refusal));
        return;
    }
    auto form = formOf(*route, request);
    noteFields(exchange, request, form);
    if (!form) {
        exchange.answer(HttpReply::failure(400, "Bad Request: " + form.errorText()));
        return;
    }
    // From here the handler owns the answer: serve sends none of its own.
    if (route->direct) {
        route->direct(*form, exchange);
        return;
    }
    if (!keyMatches(route->key, *form)) {
        exchange.answer(HttpReply::failure(403, "Forbidden: missing or wrong key"));
        return;
    }
    // Asked only after the key check, so a cached answer needs the same key as a fresh one. A null
    // answer is a miss and falls through to the handler.
    if (route->cached) {
        if (http::SharedAnswer answer = route->cached(*form)) {
            exchange.answer(std::move(answer));
            return;
        }
    }
    if (route->runsOn == RunsOn::storage)
        return runOnStorage(*route, exchange);
    exchange.answer(route->handler(*form));
}

} // namespace server
