// An account service's answer as the app reads it, for any status and body.
// What must hold: nothing throws or crashes; an answer is usable only when it
// is a success carrying a JSON object; a refusal always names at least one
// error; a user read has an id, a session expires after now; and the errors
// read, written as the service writes them, read back the same.

#include "FuzzCheck.h"

#include "platform/auth/AuthAnswer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

namespace {

using platform::AuthAnswer;
using platform::AuthError;
using platform::HttpResult;

std::string serviceRefusal(const std::vector<AuthError>& errors)
{
    auto entry = [](const AuthError& error) { return nlohmann::json{{"code", error.code}, {"message", error.message}}; };
    if (errors.size() == 1)
        return nlohmann::json{{"error", entry(errors[0])}}.dump();
    nlohmann::json list = nlohmann::json::array();
    for (const AuthError& error : errors)
        list.push_back(entry(error));
    return nlohmann::json{{"error", {{"errors", std::move(list)}}}}.dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int statuses[] = {200, 201, 204, 301, 302, 304, 400, 401, 403, 404, 409, 429, 500, 503};
    const int status = input.PickValueInArray(statuses);
    const bool connected = input.ConsumeBool();
    const std::string body = input.ConsumeRemainingBytesAsString();

    HttpResult result = !connected ? HttpResult::connectionError("no route")
                        : status < 300 ? HttpResult::success(status)
                                       : HttpResult::protocolError(status);
    result.text = body;
    const AuthAnswer answer = AuthAnswer::read(result);

    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    const bool usable = connected && status < 300 && !parsed.is_discarded() && parsed.is_object();
    FUZZ_CHECK(answer.ok == usable, "ok is " + std::to_string(answer.ok) + " for status " + std::to_string(status)
                                        + " and " + brazzly::fuzz::shown(body));
    FUZZ_CHECK(answer.ok || !answer.errors.empty(), "a refusal without an error: " + brazzly::fuzz::shown(body));

    if (answer.ok) {
        if (auto user = answer.user())
            FUZZ_CHECK(!user->userId.empty(), "a user without an id: " + brazzly::fuzz::shown(body));
        if (auto session = answer.session(1000.0))
            FUZZ_CHECK(session->idTokenExpiresAt > 1000.0 && !session->idToken.empty() && !session->refreshToken.empty(),
                       "a session that is already over or has no tokens: " + brazzly::fuzz::shown(body));
        return 0;
    }

    // Only refusals that carried the service's error object have its form.
    if (!connected || parsed.is_discarded() || !parsed.is_object() || !parsed.contains("error"))
        return 0;
    HttpResult again = HttpResult::protocolError(status);
    again.text = serviceRefusal(answer.errors);
    const AuthAnswer reread = AuthAnswer::read(again);
    FUZZ_CHECK(reread.errors == answer.errors, "the errors of " + brazzly::fuzz::shown(body) + " do not read back from "
                                                   + brazzly::fuzz::shown(again.text));
    return 0;
}
