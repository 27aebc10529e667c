// Reading the account service's answers: what the app is told when an
// answer is a refusal, and that no answer can crash it.

#include "platform/auth/AuthAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Wraps a body in a 400 result. The result also has a status line, which the reader falls back on
// when the body holds no error object.
HttpResult refusal(std::string body)
{
    HttpResult result = HttpResult::protocolError(400);
    result.text = std::move(body);
    return result;
}

TEST(AuthAnswer, ARefusalNamesEveryErrorInItsOrder)
{
    // The nested case is read depth first: A, then B and C from the inner list, then D. The 7 in
    // the next case keeps its place as an error without a code, and E after it is still read.
    struct Case {
        const char* what;
        std::string body;
        std::vector<AuthError> errors;
    };
    const Case cases[] = {
        {"one error", R"({"error":{"code":"WrongPassword","message":"No."}})", {{"WrongPassword", "No."}}},
        {"a list, nested",
         R"({"error":{"errors":[{"code":"A"},{"errors":[{"code":"B"},{"code":"C"}]},{"code":"D"}]}})",
         {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}}},
        {"an entry that is not an object",
         R"({"error":{"errors":[7,{"code":"E"}]}})",
         {{"", "the account service gave an answer that cannot be read"}, {"E", ""}}},
        {"no error object: the status line", "<html>proxy</html>", {{"", "HTTP/1.1 400 Bad Request"}}},
    };
    for (const Case& c : cases) {
        AuthAnswer answer = AuthAnswer::read(refusal(c.body));
        EXPECT_FALSE(answer.ok) << c.what;
        EXPECT_EQ(answer.errors, c.errors) << c.what;
    }
}

// The bodies include a normal refusal and a complete user record. Neither may be believed under a
// 302: the result stays a failure with the status line as its only error.
TEST(AuthAnswer, ARedirectNotFollowedFailsWithItsStatusLineWhateverItsBody)
{
    const std::string bodies[] = {
        R"({"error":{"code":"WrongPassword","message":"No."}})",
        R"({"user":{"userId":"u-1","email":"a@example.org","emailVerified":true}})",
        "<html><body>Found</body></html>",
    };
    for (const std::string& body : bodies) {
        HttpResult result = HttpResult::protocolError(302);
        result.text = body;
        AuthAnswer answer = AuthAnswer::read(result);
        EXPECT_FALSE(answer.ok) << body;
        EXPECT_EQ(answer.errors, (std::vector<AuthError>{{"", "HTTP/1.1 302 Found"}})) << body;
    }
}

TEST(AuthAnswer, AnErrorNestedAHundredThousandDeepIsReadWithoutOverflowingTheStack)
{
    // A reader that called itself once per level would need 100000 nested calls here.
    const int depth = 100000;
    std::string body = R"({"error":)";
    for (int i = 0; i < depth; ++i)
        body += R"({"errors":[)";
    body += R"({"code":"Deep"})";
    // Closes each list and object opened above; the last brace then closes the outer object.
    for (int i = 0; i < depth; ++i)
        body += "]}";
    body += "}";

    AuthAnswer answer = AuthAnswer::read(refusal(body));
    // Must hold before the first element is read.
    ASSERT_EQ(answer.errors.size(), 1u);
    EXPECT_EQ(answer.errors[0].code, "Deep");
}

} // namespace
} // namespace platform
