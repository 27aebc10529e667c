/*
 * Routes a console request to a page file, the session calls, the audit log or a registered kind's
 * handler, and puts the security headers on whatever answer comes back. handle() splits on the API
 * prefix; api() checks the session, the CSRF token and the content type in that order, then
 * kindCall() cuts the path into kind and id and picks the handler. The session path branches off
 * earlier and makes its own checks, since signing in has no session yet. Requests share the stores
 * and the map of kinds, which is filled before serving and only read afterwards.
 */
#include "server/console/ConsoleService.h"

#include "server/console/ConsoleAnswers.h"

namespace server::console {

namespace {

// form-action, frame-ancestors and base-uri do not fall back to default-src, so each is spelled
// out. Inline scripts and styles do not run under this policy: a page must load them from files of
// the same origin.
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

bool isJson(const http::HttpRequest& request)
{
    // Only the start is compared, so "application/json; charset=utf-8" passes too.
    return request.contentType.compare(0, 16, "application/json") == 0;
}

bool isRead(const http::HttpRequest& request)
{
    return request.method == "GET" || request.method == "HEAD";
}

std::string signedInJson(const ConsoleSession& session)
{
    return nlohmann::json({{"email", session.email}, {"csrfToken", session.csrfToken}}).dump();
}

} // namespace

ConsoleService::ConsoleService(Settings settings, ConsoleWebFiles files, ConsoleStore& store,
                               accounts::AccountService& accounts)
    : m_settings(std::move(settings)), m_files(std::move(files)), m_store(store),
      m_sessions(m_settings.sessions, store, accounts), m_audit(store), m_versions(store)
{
}

// Expects a path that starts with apiPrefix, as api() ensures. "/console/api/photo/7" looks up the
// kind "photo"; a kind that did not ask for raw bodies gets false even for a picture.
bool ConsoleService::takesRawBody(const http::HttpRequest& request) const
{
    const std::string rest = request.path.substr(std::string(apiPrefix).size());
    auto found = m_kinds.find(rest.substr(0, rest.find('/')));
    // Pictures only: any other type is refused as not JSON.
    const bool picture = request.contentType.compare(0, 10, "image/jpeg") == 0 ||
                         request.contentType.compare(0, 9, "image/png") == 0;
    return found != m_kinds.end() && found->second.rawBody && picture;
}

// Adding a kind again replaces its handlers. Handlers added as "audit" or "session" are never
// reached, because those paths are answered before the map is looked up.
void ConsoleService::add(const std::string& kind, ConsoleKind handlers)
{
    m_kinds[kind] = std::move(handlers);
}

bool ConsoleService::isConsolePath(const std::string& path)
{
    return path == prefix || path.compare(0, 9, "/console/") == 0;
}

http::HttpAnswer ConsoleService::handle(const http::HttpRequest& request)
{
    const bool isApi = request.path.compare(0, 13, apiPrefix) == 0;
    http::HttpAnswer answer = isApi ? api(request) : page(request);
    addSecurityHeaders(answer, isApi);
    return answer;
}

void ConsoleService::addSecurityHeaders(http::HttpAnswer& answer, bool api)
{
    answer.headers.emplace_back("Content-Security-Policy", contentSecurityPolicy);
    answer.headers.emplace_back("X-Frame-Options", "DENY");
    answer.headers.emplace_back("Referrer-Policy", "no-referrer");
    answer.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    answer.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
    // no-cache lets the browser keep a page but makes it ask again before each use, so a kept
    // shell page is not shown after signing out without a new session check.
    if (api)
        answer.headers.emplace_back("Cache-Control", "no-store");
    else
        answer.headers.emplace_back("Cache-Control", "no-cache");
}

http::HttpAnswer ConsoleService::page(const http::HttpRequest& request)
{
    if (!isRead(request))
        return http::HttpAnswer::failure(405, "Method Not Allowed");
    if (request.path == prefix) {
        http::HttpAnswer moved = http::HttpAnswer::failure(301, "Moved Permanently");
        moved.headers.emplace_back("Location", "/console/");
        return moved;
    }
    const std::string rest = request.path.substr(9);
    // The shell is matched before the general file lookup below, which asks for no session:
    // without this branch "index.html" would go to anyone. Scripts, styles and the sign-in page do
    // go to anyone.
    if (rest.empty() || rest == "index.html") {
        auto session = m_sessions.sessionOf(request);
        if (!session)
            return ConsoleAnswers::storeFailure(session.error());
        if (*session)
            return *m_files.file("index.html");
        http::HttpAnswer signIn = *m_files.file("sign-in.html");
        signIn.status = 403;
        return signIn;
    }
    if (auto file = m_files.file(rest))
        return std::move(*file);
    return http::HttpAnswer::failure(404, "Not Found");
}

http::HttpAnswer ConsoleService::api(const http::HttpRequest& request)
{
    // JSON only (but for a picture's bytes): a form posted from another
    // site cannot even be read.
    const bool notJson = !isRead(request) && !request.body.empty() && !isJson(request) && !takesRawBody(request);
    if (request.path == std::string(apiPrefix) + "session")
        return notJson ? ConsoleAnswers::refused(415, "send JSON (Content-Type: application/json)")
                       : sessionCall(request);
    auto session = m_sessions.sessionOf(request);
    if (!session)
        return ConsoleAnswers::storeFailure(session.error());
    if (!*session)
        return ConsoleAnswers::refused(403, "sign in as an editor");
    if (!isRead(request) && !ConsoleSessions::carriesCsrfToken(request, **session))
        return ConsoleAnswers::refused(403, "the page's CSRF token is missing or wrong: reload the page");
    if (notJson)
        return ConsoleAnswers::refused(415, "send JSON (Content-Type: application/json)");
    return kindCall(request, **session);
}

http::HttpAnswer ConsoleService::sessionCall(const http::HttpRequest& request)
{
    if (request.method == "POST") {
        // With exceptions off, bad JSON comes back as a discarded value. is_object() has to be
        // tested before value(), which throws on anything but an object.
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.value("email", nlohmann::json()).is_string() ||
            !body.value("password", nlohmann::json()).is_string())
            return ConsoleAnswers::invalid({{"email", "give the e-mail address and the password"}});
        auto signedIn = m_sessions.signIn(body["email"].get<std::string>(), body["password"].get<std::string>(),
                                          request.remoteAddress);
        if (auto* refused = std::get_if<http::HttpAnswer>(&signedIn))
            return std::move(*refused);
        const auto& made = std::get<ConsoleSessions::SignedIn>(signedIn);
        // The session the browser held before (anyone's) ends: one live session per cookie.
        if (auto ended = m_sessions.signOut(request); !ended)
            return ConsoleAnswers::storeFailure(ended.error());
        // Noted before the answer is built: when the audit log cannot be written, the browser gets
        // the failure and no cookie, so no editor works under a sign-in that was not logged.
        if (auto noted = m_audit.record(made.session.email, made.session.lastSeen, "sign-in", "session", "", nullptr,
                                        nullptr);
            !noted)
            return ConsoleAnswers::storeFailure(noted.error());
        http::HttpAnswer answer = http::HttpAnswer::json(signedInJson(made.session));
        answer.headers.emplace_back("Set-Cookie", made.cookie);
        return answer;
    }
    auto session = m_sessions.sessionOf(request);
    if (!session)
        return ConsoleAnswers::storeFailure(session.error());
    if (!*session)
        return ConsoleAnswers::refused(403, "sign in as an editor");
    if (isRead(request))
        return http::HttpAnswer::json(signedInJson(**session));
    if (request.method != "DELETE")
        return ConsoleAnswers::refused(405, "GET, POST or DELETE");
    if (!ConsoleSessions::carriesCsrfToken(request, **session))
        return ConsoleAnswers::refused(403, "the page's CSRF token is missing or wrong: reload the page");
    if (auto ended = m_sessions.signOut(request); !ended)
        return ConsoleAnswers::storeFailure(ended.error());
    http::HttpAnswer answer = ConsoleAnswers::json({{"signedOut", true}});
    answer.headers.emplace_back("Set-Cookie", m_sessions.clearingCookie());
    return answer;
}

http::HttpAnswer ConsoleService::kindCall(const http::HttpRequest& request, const ConsoleSession& editor)
{
    // 13 is the length of apiPrefix. "recipe/42" gives kind "recipe" and id "42"; "recipe" and
    // "recipe/" both give an empty id, which means the whole list.
    const std::string rest = request.path.substr(13);
    const std::size_t slash = rest.find('/');
    const std::string kind = rest.substr(0, slash);
    const std::string id = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (kind == "audit") {
        if (!isRead(request) || !id.empty())
            return ConsoleAnswers::refused(405, "the audit log is read only");
        // "kind=recipe" lists that kind alone; a query that starts with anything else passes an
        // empty kind, which lists them all.
        auto entries = m_audit.entries(request.query.rfind("kind=", 0) == 0 ? request.query.substr(5) : "",
                                       m_settings.auditEntries);
        if (!entries)
            return ConsoleAnswers::storeFailure(entries.error());
        return ConsoleAnswers::json(*entries);
    }
    auto found = m_kinds.find(kind);
    if (found == m_kinds.end() || id.find('/') != std::string::npos)
        return ConsoleAnswers::refused(404, "no such kind of record");
    const ConsoleKind& handlers = found->second;
    ConsoleCall call{editor, request, id, nullptr, now()};
    // For reads, deletes and raw-body kinds call.body stays null; a raw-body handler finds the
    // bytes in the request itself.
    if (!isRead(request) && request.method != "DELETE" && !handlers.rawBody) {
        call.body = nlohmann::json::parse(request.body, nullptr, false);
        if (call.body.is_discarded() || !call.body.is_object())
            return ConsoleAnswers::refused(400, "the body is not a JSON object");
    }
    const ConsoleKind::Handler* handler = nullptr;
    if (isRead(request))
        handler = id.empty() ? &handlers.list : &handlers.get;
    else if (request.method == "POST" && id.empty())
        handler = &handlers.create;
    else if (request.method == "PUT" && !id.empty())
        handler = &handlers.update;
    else if (request.method == "DELETE" && !id.empty())
        handler = &handlers.remove;
    // Two cases end here: a method that does not fit the path, such as POST with an id or PUT
    // without one, and a kind that left this handler unset.
    if (!handler || !*handler)
        return ConsoleAnswers::refused(405, "not for this kind of record");
    return (*handler)(call);
}

} // namespace server::console
