#include "platform/auth/AuthAnswer.h"

namespace platform {

namespace {

constexpr const char* unreadable = "the account service gave an answer that cannot be read";

std::string textAt(const nlohmann::json& object, const char* key)
{
    // A missing key and a value of another type both read as empty, so callers need only one test.
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

bool AuthAnswer::hasErrorCode(const std::string& code) const
{
    for (const AuthError& error : errors)
        if (error.code == code)
            return true;
    return false;
}

AuthAnswer AuthAnswer::failure(std::string code, std::string message)
{
    AuthAnswer answer;
    answer.errors.push_back({std::move(code), std::move(message)});
    return answer;
}

void AuthAnswer::flatten(const nlohmann::json& error, std::vector<AuthError>& into)
{
    // Walked with a stack of our own, in order: an answer nested a hundred
    // thousand deep must not overflow the thread's stack.
    std::vector<const nlohmann::json*> waiting{&error};
    while (!waiting.empty()) {
        const nlohmann::json& each = *waiting.back();
        waiting.pop_back();
        if (!each.is_object()) {
            into.push_back({"", unreadable});
            continue;
        }
        auto inner = each.find("errors");
        // An object whose "errors" is empty or no list counts as an error itself.
        if (inner != each.end() && inner->is_array() && !inner->empty()) {
            // Pushed in reverse because the stack is read from its back: for [A, B], B goes in
            // first and A comes out first.
            for (auto child = inner->rbegin(); child != inner->rend(); ++child)
                waiting.push_back(&*child);
            continue;
        }
        into.push_back({textAt(each, "code"), textAt(each, "message")});
    }
}

AuthAnswer AuthAnswer::read(const HttpResult& result)
{
    if (result.kind == HttpResultKind::ConnectionError)
        return failure("", result.errorText.empty() ? "no answer from the account service" : result.errorText);
    nlohmann::json json = nlohmann::json::parse(result.text, nullptr, false);
    const bool isObject = !json.is_discarded() && json.is_object();
    if (result.ok()) {
        if (!isObject)
            return failure("", unreadable);
        AuthAnswer answer;
        answer.ok = true;
        answer.json = std::move(json);
        return answer;
    }
    // A refusal (4xx, 5xx): the service says why in an "error" object;
    // anything else (a proxy's page, a server without this service, a
    // redirect not followed) carries no code.
    if (result.status >= 400 && isObject && json.contains("error")) {
        AuthAnswer answer;
        flatten(json["error"], answer.errors);
        return answer;
    }
    return failure("", result.errorText.empty() ? HttpResult::statusLine(result.status) : result.errorText);
}

std::optional<AuthUser> AuthAnswer::user() const
{
    auto found = json.find("user");
    if (found == json.end() || !found->is_object())
        return std::nullopt;
    const nlohmann::json& user = *found;
    auto verified = user.find("emailVerified");
    AuthUser read{textAt(user, "userId"), textAt(user, "email"), textAt(user, "displayName"), false};
    // The id and a real boolean are required; email and display name may be empty.
    if (read.userId.empty() || verified == user.end() || !verified->is_boolean())
        return std::nullopt;
    read.emailVerified = verified->get<bool>();
    return read;
}

std::optional<AuthSession> AuthAnswer::session(double now) const
{
    AuthSession session{textAt(json, "idToken"), textAt(json, "refreshToken"), 0.0};
    auto expiresIn = json.find("expiresIn");
    // The type is tested before get<double>(), which throws on a non-number, so "3600" in quotes
    // is refused, as is a lifetime of zero.
    if (session.idToken.empty() || session.refreshToken.empty() || expiresIn == json.end() ||
        !expiresIn->is_number() || expiresIn->get<double>() <= 0)
        return std::nullopt;
    // At now = 1000, an expiresIn of 3600 gives an expiry of 4600.
    session.idTokenExpiresAt = now + expiresIn->get<double>();
    return session;
}

} // namespace platform
