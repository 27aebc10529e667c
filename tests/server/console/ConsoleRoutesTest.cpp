// The console over real HTTP on both back-ends: who may sign in, what
// every answer carries, every change refused without a live editor
// session and its CSRF token, and a recipe's life from the console to
// what the phones are answered.

#include "../ServerTestSupport.h"

#include "api/recipeDetailsRows.h"
#include "api/recipeRows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace server_test;
using nlohmann::json;

// These accounts exist just in the databases of the test servers; signUp and signIn use the one
// password for whatever address they are given.
const std::string editorEmail = "editor@example.org";
const std::string password = "hickory-smoke-42";

// Starts a server of its own for each test and back-end and talks to it over HTTP. Helpers come in
// three groups: accounts and roles (signUp, changeRole, signIn, editor), console requests (call,
// answerJson), and the phones' view of the same data (details, categoryList, entries). Tests
// usually change something through the console and then read it back through the phones' API.
class ConsoleRoutes : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        RunningServer::Options options;
        options.backend = GetParam();
        // The server asks this function for the console's time, so a test moves time on by adding
        // seconds to now instead of waiting.
        options.consoleClock = [this] { return now.load(); };
        running = std::make_unique<RunningServer>(std::move(options));
        client = std::make_unique<httplib::Client>("127.0.0.1", running->server().port());
    }

    // A null body is sent as empty text, and a method other than GET, POST or PUT goes out as a
    // DELETE without its body. The client keeps no cookies between calls, so a request is
    // anonymous unless its headers carry a session. The result is false when no answer came, which
    // callers check before reading the status.
    httplib::Result call(const std::string& method, const std::string& path, const json& body = nullptr,
                         httplib::Headers headers = {})
    {
        const std::string text = body.is_null() ? "" : body.dump();
        if (method == "GET")
            return client->Get(path, headers);
        if (method == "POST")
            return client->Post(path, headers, text, "application/json");
        if (method == "PUT")
            return client->Put(path, headers, text, "application/json");
        return client->Delete(path, headers);
    }

    // Returns the app's idToken, or an empty string if there was no answer or no token in it. A
    // failed expectation is recorded but does not stop the calling test.
    std::string signUp(const std::string& email)
    {
        auto made = call("POST", "/auth/signUp", {{"email", email}, {"password", password}});
        EXPECT_TRUE(made && made->status == 200) << (made ? made->body : "no answer");
        return made ? json::parse(made->body).value("idToken", "") : "";
    }

    // The command line's --grant-editor / --revoke-editor, on this server's databases.
    platform::Result<std::string> changeRole(const std::string& email, bool grant)
    {
        // The settings must lead to the databases the running server uses, or the role would be
        // given somewhere the server does not look. A server with a database URL needs that URL
        // and the mail key file as well as the folder.
        server::RecipeServer::Settings settings;
        settings.options.dataFolder = running->dataFolder();
        settings.options.catalogueFolder = sourceCatalogue();
        if (!running->databaseUrl().empty()) {
            settings.options.database = running->databaseUrl();
            settings.options.mailQueueKeyFile = sharedMailKeyFile();
        }
        (grant ? settings.options.grantEditor : settings.options.revokeEditor) = email;
        return server::RecipeServer::changeEditorRole(std::move(settings));
    }

    // What a browser holds after signing in: cookie is the bare name=value pair, ready for a
    // Cookie header, and csrf is the token from the answer's body. headers() sends both, as a
    // change requires; tests that leave one out build their headers by hand.
    struct Session {
        std::string cookie;
        std::string csrf;
        httplib::Headers headers() const { return {{"Cookie", cookie}, {"X-CSRF-Token", csrf}}; }
    };

    // Sends no cookie, so it opens a session without touching one that exists. A refused sign-in
    // is recorded as a failure and gives an empty Session.
    Session signIn(const std::string& email)
    {
        auto answer = call("POST", "/console/api/session", {{"email", email}, {"password", password}});
        EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
        if (!answer || answer->status != 200)
            return {};
        // The attributes after the first semicolon are for the browser and are not sent back, so
        // just the part before it is kept.
        const std::string setCookie = answer->get_header_value("Set-Cookie");
        return {setCookie.substr(0, setCookie.find(';')), json::parse(answer->body)["csrfToken"]};
    }

    // The order matters: a role can be given only to an address that has an account, and the
    // console refuses the sign-in until the role is there. The sign-in leaves one entry in the
    // audit, which tests reading the whole audit have to expect.
    Session editor()
    {
        signUp(editorEmail);
        auto granted = changeRole(editorEmail, true);
        EXPECT_TRUE(granted) << granted.errorText();
        return signIn(editorEmail);
    }

    // Checks the status and returns the body, so a call whose result is dropped still serves as a
    // status check. No answer gives null, and a body that is not JSON gives a discarded value
    // instead of an exception.
    json answerJson(const httplib::Result& answer, int status = 200)
    {
        EXPECT_TRUE(answer);
        if (!answer)
            return nullptr;
        EXPECT_EQ(answer->status, status) << answer->body;
        return json::parse(answer->body, nullptr, false);
    }

    // Asks the way a phone does, by name and without a session. For an unknown name, items has no
    // value, which is how the tests recognise a recipe that does not exist.
    brazzly::recipeDetailsRows details(const std::string& name)
    {
        return readAnswer<brazzly::recipeDetailsRows>(
            running->postText(RunningServer::api("/getRecipeDetails.php"), {{"name", name}}));
    }

    // A category's list as the phone reads it.
    std::vector<brazzly::recipeMap> entries(int id)
    {
        // An empty list can mean no answer as well as no recipes, so tests that depend on the
        // contents check the size first.
        auto answer = categoryList(id);
        if (!answer)
            return {};
        return readAnswer<brazzly::recipeRows>(answer->body).recipes.value_or(std::vector<brazzly::recipeMap>{});
    }

    // Gives the raw answer, for tests that need its headers, such as the ETag, as well as its
    // body.
    httplib::Result categoryList(int id)
    {
        return client->Post(RunningServer::api("/getRecipesCatListOrder.php"), "id=" + std::to_string(id),
                            "application/x-www-form-urlencoded");
    }

    // A form the console accepts as it stands, so a test can spoil single fields and know where a
    // refusal comes from. The category, the ingredient items and the related recipe must exist in
    // the source catalogue, since unknown ones are refused. The second line has no heading, which
    // is allowed.
    static json newRecipe()
    {
        return {{"name", "Console Smoked Salmon"},
                {"synopsis", "Cold smoked over oak."},
                {"serves", "4"},
                {"prep_time", 20},
                {"cook_time", 90},
                {"total_time", 110},
                {"steps", {"Cure the salmon.", "Smoke it cold."}},
                {"video", "https://video.brazzly.example/watch/salmon"},
                {"blogurl", ""},
                {"related", {"Brazzly House Rub"}},
                {"categories", {{{"id", 6}, {"hidden", false}}}},
                {"lines",
                 {{{"heading", "For the cure"},
                   {"item", 401},
                   {"value", 1500},
                   {"type", "g"},
                   {"showname", " g sea salt flakes"},
                   {"ingorder", 1}},
                  {{"item", 402}, {"value", 0.5}, {"type", "tbsp"}, {"showname", " tbsp black pepper"},
                   {"ingorder", 2}}}}};
    }

    // Seconds since the epoch. Atomic because the server reads it from its own threads while a
    // test advances it. It is declared before running, so it is destroyed after the server that
    // reads it.
    std::atomic<std::int64_t> now{1'800'000'000};
    std::unique_ptr<RunningServer> running;
    std::unique_ptr<httplib::Client> client;
};

// Runs each TEST_P below once per back-end, so both databases have to give the same answers.
INSTANTIATE_TEST_SUITE_P(Backends, ConsoleRoutes, testing::ValuesIn(bothBackends), backendName<testing::TestParamInfo<Backend>>);

// Follows one account from no role, through being an editor, to having the role taken away.
TEST_P(ConsoleRoutes, OnlyAnEditorSignsInAndGetsAStrictCookie)
{
    signUp(editorEmail);
    // The password is right here, so the 403 is for the missing role. The wrong password further
    // down gets the same status, and neither answer sets a cookie.
    auto notYet = call("POST", "/console/api/session", {{"email", editorEmail}, {"password", password}});
    ASSERT_TRUE(notYet);
    EXPECT_EQ(notYet->status, 403);
    EXPECT_FALSE(notYet->has_header("Set-Cookie"));

    ASSERT_TRUE(changeRole(editorEmail, true));
    auto wrong = call("POST", "/console/api/session", {{"email", editorEmail}, {"password", "not-the-password"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));
    EXPECT_FALSE(changeRole("nobody@example.org", true)) << "an address without an account";

    auto signedIn = call("POST", "/console/api/session", {{"email", editorEmail}, {"password", password}});
    ASSERT_TRUE(signedIn);
    ASSERT_EQ(signedIn->status, 200) << signedIn->body;
    const std::string cookie = signedIn->get_header_value("Set-Cookie");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // cookie begins with that name.
    EXPECT_EQ(cookie.rfind("brazzly_console=", 0), 0u) << cookie;
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/console"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "not over plain http";

    // The shell page only to a session; the sign-in page with 403 otherwise.
    auto anonymous = call("GET", "/console/");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 403);
    EXPECT_NE(anonymous->body.find("sign-in-form"), std::string::npos);
    auto shell = call("GET", "/console/", nullptr, {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->status, 200);
    EXPECT_NE(shell->body.find("shell.js"), std::string::npos);

    // Revoked: the session it had stops working at once.
    ASSERT_TRUE(changeRole(editorEmail, false));
    // The cookie is the one that opened the shell page a moment ago. The role is therefore looked
    // at again on later requests, not just at sign-in.
    auto after = call("GET", "/console/api/recipes", nullptr, {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 403);
}

// Both ways of signing in must draw on one count, or switching between them would double the
// number of guesses.
TEST_P(ConsoleRoutes, SignInFailuresCountWithTheAppsUnderOneLimit)
{
    signUp(editorEmail);
    ASSERT_TRUE(changeRole(editorEmail, true));
    const json wrong = {{"email", editorEmail}, {"password", "not-the-password"}};
    // Half through the app's sign-in, half through the console's.
    for (int k = 0; k < 10; ++k) {
        // Even rounds go to the app and odd ones to the console, five each. None of the ten is
        // limited yet, so the refusal that follows comes from the sum and not from either half.
        auto answer = call("POST", k % 2 ? "/console/api/session" : "/auth/signIn", wrong);
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->status, 200);
        EXPECT_NE(answer->status, 429) << k;
    }
    // The right password does not help once the limit is reached: the answer is 429 and no session
    // is opened.
    auto limited = call("POST", "/console/api/session", {{"email", editorEmail}, {"password", password}});
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429) << limited->body;
    EXPECT_FALSE(limited->has_header("Set-Cookie"));
}

// Stands outside the fixture because it needs a public address set before the server starts, and
// it runs on the default back-end alone.
TEST(ConsoleCookie, IsSecureWhenThePublicAddressIsHttps)
{
    RunningServer::Options options;
    // The test itself still connects over plain HTTP. The Secure attribute follows from this
    // configured address, not from the connection the request came in on.
    options.publicUrl = "https://recipes.example.org";
    RunningServer running(options);
    httplib::Client client("127.0.0.1", running.server().port());
    client.Post("/auth/signUp", json({{"email", editorEmail}, {"password", password}}).dump(), "application/json");
    server::RecipeServer::Settings settings;
    settings.options.dataFolder = running.dataFolder();
    settings.options.catalogueFolder = sourceCatalogue();
    settings.options.grantEditor = editorEmail;
    ASSERT_TRUE(server::RecipeServer::changeEditorRole(std::move(settings)));
    auto signedIn = client.Post("/console/api/session", json({{"email", editorEmail}, {"password", password}}).dump(),
                                "application/json");
    ASSERT_TRUE(signedIn);
    ASSERT_EQ(signedIn->status, 200) << signedIn->body;
    EXPECT_NE(signedIn->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
}

// Statuses are deliberately not checked, since the paths include missing ones and half of the
// requests have no session. Refusals and not-found answers must carry the same headers as good
// ones: six paths, with and without a session, make twelve answers.
TEST_P(ConsoleRoutes, EveryAnswerCarriesThePolicyAndTheApiIsNeverStored)
{
    const Session session = editor();
    for (const std::string path : {"/console/", "/console/shell.js", "/console/api/recipes", "/console/api/session",
                                   "/console/api/nothing-here", "/console/missing.js"}) {
        for (const httplib::Headers& headers : {httplib::Headers{}, session.headers()}) {
            auto answer = call("GET", path, nullptr, headers);
            ASSERT_TRUE(answer) << path;
            const std::string policy = answer->get_header_value("Content-Security-Policy");
            EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << path;
            EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << path;
            EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << path;
            EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << path;
            EXPECT_EQ(answer->get_header_value("X-Frame-Options"), "DENY") << path;
            // Only the API's answers are held to no-store here; pages and scripts may have another
            // caching rule.
            if (path.rfind("/console/api/", 0) == 0) {
                EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store") << path;
            }
        }
    }
}

// Tries each of five changes with each of seven incomplete identities, expects 403 for all 35, and
// then checks that recipe, choices and audit are as they were.
TEST_P(ConsoleRoutes, NoChangeWithoutARoleASessionOrItsCsrfToken)
{
    const Session session = editor();
    const std::string phoneToken = signUp("phone@example.org");
    ASSERT_FALSE(phoneToken.empty());
    // This address has no account, so there is nothing to give the role to.
    ASSERT_TRUE(changeRole("other@example.org", true).ok() == false);
    // Signed in, then the role taken away: the account of the session is no editor.
    signUp("former@example.org");
    ASSERT_TRUE(changeRole("former@example.org", true));
    const Session former = signIn("former@example.org");
    ASSERT_TRUE(changeRole("former@example.org", false));

    // Kept whole, to be compared with the same request after the refused changes.
    const auto beforeDetails = running->postText(RunningServer::api("/getRecipeDetails.php"),
                                                 {{"name", "Smoked Beef Brisket"}});
    json recipe = answerJson(call("GET", "/console/api/recipes/1", nullptr, session.headers()));
    ASSERT_TRUE(recipe.is_object());
    // Copied from what the server sent, version included, so the save is not out of date and the
    // missing right is the reason left for refusing it.
    json changed = recipe;
    changed["synopsis"] = "Changed by nobody.";

    struct Who {
        const char* what;
        httplib::Headers headers;
    };
    // The cases move from nothing at all to nearly enough. The middle ones hold a live editor
    // cookie and fail on the token alone; the token of another session is refused too, because it
    // belongs to the session it was issued with. The last has a matching pair but no role.
    const std::vector<Who> refused = {
        {"no session", {}},
        {"a phone's token as the cookie", {{"Cookie", "brazzly_console=" + phoneToken}}},
        {"a phone's token as the CSRF token", {{"Cookie", "brazzly_console=" + phoneToken}, {"X-CSRF-Token", phoneToken}}},
        {"session without the CSRF token", {{"Cookie", session.cookie}}},
        {"session with another token", {{"Cookie", session.cookie}, {"X-CSRF-Token", std::string(43, 'A')}}},
        {"another session's token", {{"Cookie", session.cookie}, {"X-CSRF-Token", former.csrf}}},
        {"no role any more", former.headers()},
    };
    // One request to try under each identity; a null body means none is sent.
    struct Change {
        const char* method;
        std::string path;
        json body;
    };
    const std::vector<Change> changes = {
        {"POST", "/console/api/recipes", newRecipe()},
        {"PUT", "/console/api/recipes/1", changed},
        {"DELETE", "/console/api/recipes/1?version=0", nullptr},
        {"PUT", "/console/api/recipe-order/1", {{"version", 0}, {"recipes", {1, 2, 3, 4, 5, 6, 7}}}},
        {"POST", "/console/api/recipe-ingredients", {{"name", "Oak chips"}, {"plural", ""}, {"category_id", 1}}},
    };
    for (const Who& who : refused) {
        for (const Change& change : changes) {
            auto answer = call(change.method, change.path, change.body, who.headers);
            ASSERT_TRUE(answer) << who.what;
            EXPECT_EQ(answer->status, 403) << who.what << ": " << change.method << " " << change.path;
        }
    }
    // Reading needs a live editor session too.
    for (const Who& who : {refused[0], refused[1], refused[6]}) {
        auto answer = call("GET", "/console/api/recipes", nullptr, who.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403) << who.what;
    }

    EXPECT_EQ(running->postText(RunningServer::api("/getRecipeDetails.php"), {{"name", "Smoked Beef Brisket"}}),
              beforeDetails);
    EXPECT_FALSE(details("Console Smoked Salmon").items.has_value()) << "no such recipe";
    json choices = answerJson(call("GET", "/console/api/recipe-choices", nullptr, session.headers()));
    for (const json& item : choices["ingredients"])
        EXPECT_NE(item["name"], "Oak chips");
    // Both editors signed in, so the audit is not empty, but a refused change must leave no entry.
    json audit = answerJson(call("GET", "/console/api/audit", nullptr, session.headers()));
    for (const json& entry : audit)
        EXPECT_EQ(entry["action"], "sign-in") << entry.dump();
}

// Takes one recipe through create, edit, conflict and delete, reading the phones' answers after
// each step. The version links the steps: creating gives 1, the edit gives 2, and a save or delete
// naming an older one gets 409.
TEST_P(ConsoleRoutes, ARecipeMadeEditedAndDeletedIsWhatPhonesAreAnsweredAtOnce)
{
    const Session session = editor();
    auto listBefore = categoryList(6);
    ASSERT_TRUE(listBefore);
    // Phones can use the ETag to keep a list they already have, so it must change when the list
    // does or they would miss the new recipe.
    const std::string tagBefore = listBefore->get_header_value("ETag");

    json made = answerJson(call("POST", "/console/api/recipes", newRecipe(), session.headers()));
    ASSERT_TRUE(made.is_object());
    EXPECT_EQ(made["version"], 1);
    // The preview is worded for reading while the stored values stay as entered: 1500 g is shown
    // as 1.5 kg and 0.5 as 1/2.
    EXPECT_EQ(made["preview"]["lines"], json({"1.5 kg sea salt flakes", "1/2 tbsp black pepper"}));
    const int id = made["id"];

    // The phone's answers follow before the console's answer returns.
    auto listAfter = categoryList(6);
    ASSERT_TRUE(listAfter);
    EXPECT_NE(listAfter->get_header_value("ETag"), tagBefore);
    bool listed = false;
    for (const auto& entry : entries(6))
        listed = listed || (entry.id == id && entry.hidden == 0);
    EXPECT_TRUE(listed);
    auto shown = details("Console Smoked Salmon");
    ASSERT_TRUE(shown.items);
    ASSERT_EQ(shown.items->size(), 2u);
    EXPECT_EQ((*shown.items)[0].heading, "For the cure");
    EXPECT_EQ((*shown.items)[0].item, 401);
    EXPECT_FLOAT_EQ((*shown.items)[1].value, 0.5f);
    // The console holds the steps as a list; phones get them as one text joined with line-break
    // tags.
    EXPECT_EQ(shown.desc, "Cure the salmon.<br>Smoke it cold.");
    EXPECT_EQ(shown.cook_time, 90);
    ASSERT_TRUE(shown.recipelinks);
    ASSERT_EQ(shown.recipelinks->size(), 1u);
    EXPECT_EQ((*shown.recipelinks)[0].recipename, "Brazzly House Rub");

    // An edit from the version read; a second editor still holding version 1 is refused.
    json edit = made;
    edit["steps"] = {"Cure the salmon overnight.", "Rinse.", "Smoke it cold."};
    json saved = answerJson(call("PUT", "/console/api/recipes/" + std::to_string(id), edit, session.headers()));
    EXPECT_EQ(saved["version"], 2);
    EXPECT_EQ(details("Console Smoked Salmon").desc, "Cure the salmon overnight.<br>Rinse.<br>Smoke it cold.");

    signUp("second@example.org");
    ASSERT_TRUE(changeRole("second@example.org", true));
    const Session second = signIn("second@example.org");
    // Also copied from the create answer, so it still says version 1 although the recipe is now at
    // 2.
    json stale = made;
    stale["synopsis"] = "Overwritten?";
    json refused = answerJson(call("PUT", "/console/api/recipes/" + std::to_string(id), stale, second.headers()), 409);
    // The message names who made the change and when, the day coming from the fixture's clock. The
    // answer also holds both sides, the three stored steps as theirs and the refused form as
    // yours, so the second editor's work is not lost.
    EXPECT_EQ(refused["error"].get<std::string>().rfind("changed by " + editorEmail + " at 2027-01-15", 0), 0u)
        << refused.dump();
    EXPECT_EQ(refused["theirs"]["steps"].size(), 3u);
    EXPECT_EQ(refused["yours"]["synopsis"], "Overwritten?");
    EXPECT_EQ(details("Console Smoked Salmon").synopsis, "Cold smoked over oak.");

    // Deleted: the phones' lookup by name finds no recipe, as for any unknown name.
    json deleted = answerJson(call("DELETE", "/console/api/recipes/" + std::to_string(id) + "?version=1", nullptr,
                                   session.headers()),
                              409);
    EXPECT_EQ(deleted["theirs"]["version"], 2);
    // The refused delete reports version 2, and the same request with that version goes through.
    answerJson(call("DELETE", "/console/api/recipes/" + std::to_string(id) + "?version=2", nullptr, session.headers()));
    EXPECT_FALSE(details("Console Smoked Salmon").items.has_value()) << "no such recipe";
    for (const auto& entry : entries(6))
        EXPECT_NE(entry.id, id);

    json audit = answerJson(call("GET", "/console/api/audit?kind=recipes", nullptr, session.headers()));
    // Newest first, and three entries only: the refused save and the refused delete left none. A
    // create has no before and a delete no after, while an update has both, here with two steps
    // and then three.
    ASSERT_EQ(audit.size(), 3u) << audit.dump();
    EXPECT_EQ(audit[0]["action"], "delete");
    EXPECT_EQ(audit[0]["after"], nullptr);
    EXPECT_EQ(audit[0]["before"]["name"], "Console Smoked Salmon");
    EXPECT_EQ(audit[1]["action"], "update");
    EXPECT_EQ(audit[1]["before"]["steps"].size(), 2u);
    EXPECT_EQ(audit[1]["after"]["steps"].size(), 3u);
    EXPECT_EQ(audit[2]["action"], "create");
    EXPECT_EQ(audit[2]["who"], editorEmail);
    EXPECT_EQ(audit[2]["before"], nullptr);
}

// Reverses a category's order and then hides a recipe in it, comparing the phones' list after each
// change.
TEST_P(ConsoleRoutes, HidingAndReorderingChangeTheListsPhonesGet)
{
    const Session session = editor();
    json order = answerJson(call("GET", "/console/api/recipe-order/6", nullptr, session.headers()));
    std::vector<int> ids = order["recipes"];
    ASSERT_EQ(ids.size(), 4u);
    std::vector<int> reversed(ids.rbegin(), ids.rend());
    // Sends back the version that came with the order, as a recipe save does.
    answerJson(call("PUT", "/console/api/recipe-order/6", {{"version", order["version"]}, {"recipes", reversed}},
                    session.headers()));
    auto list = entries(6);
    ASSERT_EQ(list.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(list[k].id, reversed[k]);
        // Positions sent to phones count from 1, so the recipe at index 0 has recorder 1.
        EXPECT_EQ(list[k].recorder, static_cast<int>(k) + 1);
    }
    // Not the same recipes: refused, nothing moves.
    answerJson(call("PUT", "/console/api/recipe-order/6", {{"version", 1}, {"recipes", {reversed[0], 1}}},
                    session.headers()),
               422);

    // Read after the reordering, so that the save starts from the recipe's current state.
    json recipe = answerJson(call("GET", "/console/api/recipes/" + std::to_string(reversed[0]), nullptr,
                                  session.headers()));
    // Hiding belongs to the recipe's place in a category, not to the recipe. Its first category
    // has to be number 6 for the list below to show the change.
    recipe["categories"][0]["hidden"] = true;
    answerJson(call("PUT", "/console/api/recipes/" + std::to_string(reversed[0]), recipe, session.headers()));
    auto hidden = entries(6);
    ASSERT_FALSE(hidden.empty());
    // A hidden recipe stays in the phones' list at its old place and is marked with 1; it is not
    // left out.
    EXPECT_EQ(hidden[0].id, reversed[0]);
    EXPECT_EQ(hidden[0].hidden, 1);
}

// Spoils nine fields at once and expects them all in a single answer, so an editor need not mend
// one to hear of the next. Entries of a list are named by index from 0, such as steps.0 or
// lines.1.value.
TEST_P(ConsoleRoutes, ProblemsAreNamedByTheirField)
{
    const Session session = editor();
    json recipe = newRecipe();
    // Already the name of a catalogue recipe, so this is refused as a duplicate and not for its
    // form.
    recipe["name"] = "Smoked Beef Brisket";
    recipe["video"] = "http://video.brazzly.example/watch/salmon";
    recipe["blogurl"] = "javascript:alert(1)";
    recipe["prep_time"] = -5;
    recipe["steps"] = {"One<br>two"};
    recipe["related"] = {"No Such Recipe"};
    recipe["categories"] = {{{"id", 99}, {"hidden", false}}};
    recipe["lines"][0]["item"] = 999999;
    recipe["lines"][1]["value"] = "lots";
    json refused = answerJson(call("POST", "/console/api/recipes", recipe, session.headers()), 422);
    for (const char* field : {"name", "video", "blogurl", "prep_time", "steps.0", "related.0", "categories",
                              "lines.0.item", "lines.1.value"})
        EXPECT_TRUE(refused["errors"].contains(field)) << field << ": " << refused.dump();
    // A JSON text is valid JSON but no form, so there are no fields to name and the status is 400
    // rather than 422.
    answerJson(call("POST", "/console/api/recipes", "not an object", session.headers()), 400);
}

// Six saves start from the same version at the same time. One must win and the other five must get
// 409; if two were accepted, the later would silently overwrite the earlier.
TEST_P(ConsoleRoutes, OfTwoSavesFromOneVersionOnlyOneIsStored)
{
    const Session session = editor();
    json recipe = answerJson(call("GET", "/console/api/recipes/2", nullptr, session.headers()));
    constexpr int saves = 6;
    std::vector<int> statuses(saves, 0);
    std::vector<std::thread> editors;
    for (int k = 0; k < saves; ++k) {
        editors.emplace_back([&, k] {
            // Each thread has its own client, so the requests can overlap instead of waiting for
            // one shared connection.
            httplib::Client own("127.0.0.1", running->server().port());
            json mine = recipe;
            mine["serves"] = "serves " + std::to_string(k);
            auto answer = own.Put("/console/api/recipes/2", session.headers(), mine.dump(), "application/json");
            // Each thread writes just its own slot, so no lock is needed, and the slots are read
            // after the threads are joined. No answer is stored as -1, which matches neither count
            // below.
            statuses[static_cast<std::size_t>(k)] = answer ? answer->status : -1;
        });
    }
    for (std::thread& thread : editors)
        thread.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), saves - 1);
    json stored = answerJson(call("GET", "/console/api/recipes/2", nullptr, session.headers()));
    // Version 0 became 1, a single step for six attempts. The one audit entry must hold the same
    // text as the stored recipe, so the save that was logged is the one that was kept.
    EXPECT_EQ(stored["version"], 1);
    json audit = answerJson(call("GET", "/console/api/audit?kind=recipes", nullptr, session.headers()));
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0]["after"]["serves"], stored["serves"]);
}

// The version must move together with the row. If a failed write had used it up, the editor's
// repeated save would be refused as out of date although nothing was stored.
TEST_P(ConsoleRoutes, ASaveWhoseWriteFailsLeavesTheVersionToSaveAgain)
{
    const Session session = editor();
    json recipe = answerJson(call("GET", "/console/api/recipes/3", nullptr, session.headers()));
    recipe["serves"] = "a crowd";
    // The database refuses every change of a recipe row for a moment.
    const bool postgres = GetParam() == Backend::postgres;
    // PostgreSQL needs a function for its trigger to call, while SQLite can raise the error in the
    // trigger itself. Either way reading still works and just the update fails.
    ASSERT_TRUE(running->execute(
        postgres ? "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no'; END $$;"
                   "CREATE TRIGGER refuse_recipe BEFORE UPDATE ON recipe FOR EACH ROW EXECUTE FUNCTION refuse();"
                 : "CREATE TRIGGER refuse_recipe BEFORE UPDATE ON recipe BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    auto failed = call("PUT", "/console/api/recipes/3", recipe, session.headers());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500) << failed->body;
    // PostgreSQL wants the table named when a trigger is dropped; SQLite does not take that part.
    ASSERT_TRUE(running->execute("DROP TRIGGER refuse_recipe" + std::string(postgres ? " ON recipe" : "") + ";"));

    // The same form is sent again, its version unchanged, and is now accepted as the first change.
    json saved = answerJson(call("PUT", "/console/api/recipes/3", recipe, session.headers()));
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["serves"], "a crowd");
}

// Places the idle limit between 29 and 31 minutes without waiting for it.
TEST_P(ConsoleRoutes, AnIdleSessionEnds)
{
    const Session session = editor();
    now += 29 * 60;
    EXPECT_EQ(call("GET", "/console/api/session", nullptr, session.headers())->status, 200);
    // Each use counts as activity: another 29 minutes are fine.
    now += 29 * 60;
    // 58 minutes have passed since the sign-in, so a limit counted from there would have ended the
    // session; the request in between started the time again.
    EXPECT_EQ(call("GET", "/console/api/session", nullptr, session.headers())->status, 200);
    now += 31 * 60;
    EXPECT_EQ(call("GET", "/console/api/session", nullptr, session.headers())->status, 403);
    // The request just refused did not bring the session back to life.
    EXPECT_EQ(call("GET", "/console/api/recipes", nullptr, session.headers())->status, 403);
}

TEST_P(ConsoleRoutes, SignInEndsTheBrowsersFormerSessionAndSignOutEndsItsOwn)
{
    const Session first = editor();
    // Sent by hand because signIn passes no cookie, and the old cookie is what tells the server
    // which session to replace.
    auto again = call("POST", "/console/api/session", {{"email", editorEmail}, {"password", password}},
                      {{"Cookie", first.cookie}});
    ASSERT_TRUE(again);
    ASSERT_EQ(again->status, 200) << again->body;
    const std::string setCookie = again->get_header_value("Set-Cookie");
    const Session second{setCookie.substr(0, setCookie.find(';')), json::parse(again->body)["csrfToken"]};
    EXPECT_NE(second.cookie, first.cookie);
    EXPECT_EQ(call("GET", "/console/api/recipes", nullptr, first.headers())->status, 403) << "the cookie replaced";
    EXPECT_EQ(call("GET", "/console/api/recipes", nullptr, second.headers())->status, 200);

    // The refused sign-out must leave the session open, or the proper one after it could not be
    // answered with 200.
    EXPECT_EQ(call("DELETE", "/console/api/session", nullptr, {{"Cookie", second.cookie}})->status, 403)
        << "signing out needs the CSRF token too";
    EXPECT_EQ(call("DELETE", "/console/api/session", nullptr, second.headers())->status, 200);
    // The session is ended on the server, so sending the old cookie and token again does not help.
    EXPECT_EQ(call("GET", "/console/api/recipes", nullptr, second.headers())->status, 403) << "a replayed cookie";
}

// Both the session and the role hang on the account, not on its address.
TEST_P(ConsoleRoutes, ADeletedAccountsSessionEnds)
{
    const Session session = editor();
    // Deleting an account takes the app's idToken. editor() drops the one from signing up, so the
    // test signs in through the app for a new one.
    auto signedIn = call("POST", "/auth/signIn", {{"email", editorEmail}, {"password", password}});
    ASSERT_TRUE(signedIn);
    ASSERT_EQ(signedIn->status, 200) << signedIn->body;
    auto deleted = call("POST", "/auth/deleteAccount", {{"idToken", json::parse(signedIn->body)["idToken"]}});
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 200) << deleted->body;
    EXPECT_EQ(call("GET", "/console/api/recipes", nullptr, session.headers())->status, 403);
    // A new account of the same address is not the editor the role was given to.
    signUp(editorEmail);
    // The address exists again, but the old cookie still belongs to the deleted account.
    EXPECT_EQ(call("GET", "/console/api/recipes", nullptr, session.headers())->status, 403);
    auto refused = call("POST", "/console/api/session", {{"email", editorEmail}, {"password", password}});
    ASSERT_TRUE(refused);
    // The password is right and the account exists, so the refusal shows that the role did not
    // pass to the new account.
    EXPECT_EQ(refused->status, 403);
}

// Adds 2 to the power of 32 to good ids. Cut to 32 bits they would be the good ids again and the
// forms would be accepted, so a 422 shows that the full number is looked at.
TEST_P(ConsoleRoutes, AnIdBeyondTheLargestIsRefusedNotReadAsAnotherRecords)
{
    const Session session = editor();
    const std::int64_t wrap = std::int64_t(1) << 32; // 4294967297 would be read as 1
    json order = answerJson(call("GET", "/console/api/recipe-order/1", nullptr, session.headers()));
    json recipes = json::array();
    // Taken from the current order, so after such a cut the set would match the category's recipes
    // and that check would not catch it.
    for (const json& id : order["recipes"])
        recipes.push_back(id.get<std::int64_t>() + wrap);
    json categoryOrder = answerJson(call("GET", "/console/api/order/categories", nullptr, session.headers()));
    json categoryIds = json::array();
    for (const json& id : categoryOrder["ids"])
        categoryIds.push_back(id.get<std::int64_t>() + wrap);
    json recipe = answerJson(call("GET", "/console/api/recipes/1", nullptr, session.headers()));
    // The recipe is otherwise as the server sent it, which leaves this id as the reason for
    // refusing it.
    recipe["categories"] = {{{"id", 1 + wrap}, {"hidden", false}}};
    struct Change {
        const char* method;
        std::string path;
        json body;
    };
    const std::vector<Change> changes = {
        {"PUT", "/console/api/recipe-order/1", {{"version", order["version"]}, {"recipes", recipes}}},
        {"PUT", "/console/api/order/categories", {{"version", categoryOrder["version"]}, {"ids", categoryIds}}},
        {"PUT", "/console/api/recipes/1", recipe},
        {"POST", "/console/api/recipe-ingredients", {{"name", "Oak chips"}, {"plural", ""}, {"category_id", 1 + wrap}}},
    };
    for (const Change& change : changes) {
        auto answer = call(change.method, change.path, change.body, session.headers());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 422) << change.method << " " << change.path << ": " << answer->body;
    }
    // No change was recorded, so none of the four reached another record under a shortened id.
    json audit = answerJson(call("GET", "/console/api/audit", nullptr, session.headers()));
    for (const json& entry : audit)
        EXPECT_EQ(entry["action"], "sign-in") << entry.dump();
}

} // namespace
