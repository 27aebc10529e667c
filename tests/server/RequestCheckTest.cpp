// What every request goes through before a handler runs: the API key on
// the routes that need it, the form body, the path, the method and the
// body size; and the log line each request leaves.

#include "ServerTestSupport.h"

#include "api/appUser.h"
#include "api/surveyMap.h"
#include "platform/json/JsonRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace server_test;
using brazzly::appUser;
using brazzly::surveyMap;

// A free function and not a fixture member, because the tests at the end of the file use plain
// TEST and have no fixture.
std::string api(const std::string& endpoint)
{
    return RunningServer::api(endpoint);
}

// One request to a route that needs the key. The key is left out of the fields so that the test
// can put a wrong one, or none, in front of them.
struct KeyedRequest {
    const char* endpoint;
    Fields fieldsAfterKey;
};

// The keyed routes, aimed at the "owner" account that the test sets up first, with values that
// would show if a request got through: a new user "intruder", a survey comment "hacked". A new
// keyed route belongs in this list.
const std::vector<KeyedRequest>& keyedRequests()
{
    // Built on the first call and shared after that, so callers must copy the fields before
    // changing them.
    static const std::vector<KeyedRequest> requests = {
        {"/updateShop.php", {}},
        {"/addUser.php",
         {{"userid", "intruder"}, {"username", "Eve"}, {"email", "e@x.example"}, {"postcode", "X"}, {"phonenumber", "0"},
          {"measuring", "0"}}},
        {"/getUser.php", {{"userid", "owner"}}},
        {"/deleteUser.php", {{"userid", "owner"}}},
        {"/updateUserVerified.php", {{"userid", "owner"}}},
        {"/getSurvey.php", {{"userid", "owner"}}},
        {"/editSurvey.php",
         {{"userid", "owner"}, {"comment", "hacked"}, {"recipes", "1"}, {"shoppinglist", "1"}, {"easeofuse", "1"},
          {"layout", "1"}, {"price", "1"}}},
    };
    return requests;
}

// One server serves all tests of this fixture. Accounts that one test adds stay for the others, so
// a test must not rely on an empty user store.
class RequestChecks : public testing::Test {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<RunningServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    // Valid between set-up and tear-down of the suite; outside that time the pointer is null.
    RunningServer& server() { return *s_server; }

    static std::unique_ptr<RunningServer> s_server;
};

std::unique_ptr<RunningServer> RequestChecks::s_server;

TEST_F(RequestChecks, KeyedRoutesRefuseAMissingOrWrongKeyAndChangeNothing)
{
    std::string key = server().apiKey();
    // The refusals below prove something only if there is data to damage, so the account and its
    // survey must exist first. ASSERT stops the test if either cannot be made.
    ASSERT_EQ(server().postText(api("/addUser.php"), {{"key", key},
                                                      {"userid", "owner"},
                                                      {"username", "Owner"},
                                                      {"email", "o@x.example"},
                                                      {"postcode", "P"},
                                                      {"phonenumber", "1"},
                                                      {"measuring", "2"}}),
              "success");
    ASSERT_EQ(server().postText(api("/editSurvey.php"), {{"key", key},
                                                         {"userid", "owner"},
                                                         {"comment", "mine"},
                                                         {"recipes", "5"},
                                                         {"shoppinglist", "5"},
                                                         {"easeofuse", "5"},
                                                         {"layout", "5"},
                                                         {"price", "5"}}),
              "success");
    // Read straight from the server's user store and not over HTTP, so that taking the count does
    // not itself count as a visit.
    int visitsBefore = server().server().users().storeVisitCount().valueOr(-1);

    // No key field, an empty key, an unrelated one, the right key one character short, and the
    // right key with a letter or a space added. The last three would pass a comparison that looked
    // at a prefix or trimmed the text.
    std::vector<std::optional<std::string>> badKeys = {std::nullopt, std::string(""), std::string("wrong"),
                                                       key.substr(0, key.size() - 1), key + "x", key + " "};
    for (const KeyedRequest& request : keyedRequests()) {
        for (const auto& badKey : badKeys) {
            // A copy, because the request list is shared and is used again for the next bad key.
            Fields fields = request.fieldsAfterKey;
            // No value and an empty text are different cases: the first sends no key field, the
            // second sends "key=" with nothing behind it.
            if (badKey)
                fields.insert(fields.begin(), {"key", *badKey});
            auto result = server().post(api(request.endpoint), fields);
            ASSERT_TRUE(result) << request.endpoint;
            EXPECT_EQ(result->status, 403) << request.endpoint << " with key \"" << badKey.value_or("(none)") << "\"";
            EXPECT_EQ(result->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
            EXPECT_FALSE(result->body.empty());
            // The refusal must not quote the right key back to a caller who does not have it.
            EXPECT_EQ(result->body.find(key), std::string::npos);
        }
    }
    // The key in the wrong field, or sent twice with the right one second,
    // is no key either.
    EXPECT_EQ(server().post(api("/getUser.php"), {{"secret", key}, {"userid", "owner"}})->status, 403);
    // The first "key" field decides. Searching on for a matching one would let a caller try many
    // keys in a single request.
    EXPECT_EQ(server().post(api("/getUser.php"), {{"key", "wrong"}, {"key", key}, {"userid", "owner"}})->status, 403);

    // Seven routes with six bad keys each make 42 refused requests by now. Reading the records
    // back with the right key shows that none of them took effect, deletion included.
    auto owner = platform::readRecord<appUser>(
        server().postText(api("/getUser.php"), {{"key", key}, {"userid", "owner"}}));
    ASSERT_TRUE(owner.ok());
    EXPECT_EQ(owner->username, "Owner");
    // Still 0, so the refused calls to /updateUserVerified.php did not mark the account.
    EXPECT_EQ(owner->verified, 0);
    auto survey = platform::readRecord<surveyMap>(
        server().postText(api("/getSurvey.php"), {{"key", key}, {"userid", "owner"}}));
    ASSERT_TRUE(survey.ok());
    EXPECT_EQ(survey->comment, "mine");
    auto intruder = platform::readRecord<appUser>(
        server().postText(api("/getUser.php"), {{"key", key}, {"userid", "intruder"}}));
    // An unknown user is answered with a default record and not with an error, so an empty name is
    // the sign that "intruder" was not added.
    EXPECT_EQ(intruder->username, "");
    EXPECT_EQ(server().server().users().storeVisitCount().valueOr(-1), visitsBefore);
}

TEST_F(RequestChecks, RoutesWithoutAKeyIgnoreOne)
{
    struct Request {
        const char* endpoint;
        Fields fields;
    };
    const std::vector<Request> requests = {
        {"/getItemsCategories.php", {{"items[]", "101"}}},
        {"/getRecipesCatListOrder.php", {{"id", "1"}, {"idlist", ":1:"}}},
        {"/getRecipesByTime.php", {{"id", "1"}, {"idlist", ":1:"}}},
        {"/getCookingTimes.php", {{"REQUEST_METHOD", "POST"}}},
        {"/getRecipeDetails.php", {{"name", "Smoked Beef Brisket"}}},
        {"/getRecipeName.php", {{"id", "1"}}},
        {"/getImageThumbFromName.php", {{"REQUEST_METHOD", "POST"}, {"recipe", "Smoked Beef Brisket"}}},
        {"/searchNameIngredient.php", {{"REQUEST_METHOD", "POST"}, {"ingredients", "beef"}}},
        {"/updateIngredientAdded.php", {{"id", "101"}}},
        {"/getContent.php", {{"REQUEST_METHOD", "POST"}, {"page", "TC"}}},
    };
    // Each request names something that exists, so a non-empty body shows that the route did its
    // work and did not just answer 200.
    for (const Request& request : requests) {
        for (const char* key : {"", "wrong"}) {
            Fields fields = request.fields;
            // An empty text stands for sending no key field, which gives each route one run
            // without a key and one with a wrong key.
            if (*key)
                fields.push_back({"key", key});
            auto result = server().post(api(request.endpoint), fields);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 200) << request.endpoint;
            EXPECT_FALSE(result->body.empty()) << request.endpoint;
        }
    }
    for (const char* endpoint : {"/getCategories.php", "/getRecipeCategories.php"}) {
        auto result = server().get(api(endpoint));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << endpoint;
    }
}

TEST_F(RequestChecks, MalformedFormsAnswer400)
{
    // /getUser.php needs a key and none of these bodies has a valid one, yet 400 is expected and
    // not 403. The form must therefore be read in full before the key is checked.
    for (const char* endpoint : {"/getRecipeDetails.php", "/getUser.php", "/searchNameIngredient.php"}) {
        // A bad escape, a field without a name, bytes that are not UTF-8 (C3 needs a following
        // byte from 80 to BF, and 28 is not one), a zero byte, an escape cut short, and a nameless
        // field after a good one.
        for (const char* body : {"name=%zz", "=x", "name=%C3%28", "name=%00", "key=%", "a=1&=2"}) {
            auto result = server().postRaw(api(endpoint), body);
            ASSERT_TRUE(result) << endpoint << " " << body;
            EXPECT_EQ(result->status, 400) << endpoint << " " << body;
        }
    }
    // The body is a correct form each time, so the content type alone causes the refusal.
    for (const char* type : {"application/json", "text/plain", "multipart/form-data; boundary=x"}) {
        auto result = server().postRaw(api("/getRecipeDetails.php"), "name=Smoked+Beef+Brisket", type);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << type;
    }
    // The form type may carry a character set and any letter case.
    auto charset = server().postRaw(api("/getRecipeName.php"), "id=1",
                                    "Application/X-WWW-Form-Urlencoded; charset=UTF-8");
    ASSERT_TRUE(charset);
    EXPECT_EQ(charset->status, 200);
    EXPECT_EQ(charset->body, "Smoked Beef Brisket");
}

TEST_F(RequestChecks, BodiesOverOneMebibyteAnswer413)
{
    const std::size_t limit = 1024 * 1024;
    std::string fits = "REQUEST_METHOD=POST&ingredients=";
    // The limit is 1024 x 1024 = 1048576 bytes. The text before the filler is 32 bytes long, so
    // 1048544 letters bring the body to exactly the limit, which must still be accepted.
    fits.append(limit - fits.size(), 'a');
    auto accepted = server().postRaw(api("/searchNameIngredient.php"), fits);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);

    // One byte more is the smallest body that has to be refused. Together the two requests pin
    // down which side of the limit is allowed.
    auto refused = server().postRaw(api("/searchNameIngredient.php"), fits + "a");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->body, "Payload Too Large\n");

    // A body sent in chunks, with no length up front, is held to the same
    // limit while it arrives.
    httplib::Client client("127.0.0.1", server().server().port());
    std::size_t sent = 0;
    // This form of Post takes a provider and no length, so the client has to send the body in
    // chunks. It calls the lambda again and again until done() is called.
    auto chunked = client.Post(
        api("/searchNameIngredient.php").c_str(),
        [&](std::size_t, httplib::DataSink& sink) {
            std::string piece = sent == 0 ? "ingredients=" : std::string(64 * 1024, 'b');
            sent += piece.size();
            sink.write(piece.data(), piece.size());
            // The first piece has 12 bytes and the others 65536. The total first exceeds 1048576 +
            // 65536 = 1114112 with the seventeenth large piece, at 1114124 bytes, so the body is
            // clearly over the limit when it ends.
            if (sent > limit + 64 * 1024)
                sink.done();
            return true;
        },
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);

    // A refused body must not leave the server stuck or out of step, so an ordinary request has to
    // work straight after.
    auto after = server().post(api("/getRecipeName.php"), {{"id", "1"}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

enum class AfterSending {
    keepSending, // leave our side open, as a slow client would
    hangUp,      // close our side, so the server sees the end at once
};

// Sends raw bytes and reads until the server closes, for requests an HTTP
// client library would not make.
std::string rawExchange(int port, const std::string& request, AfterSending after = AfterSending::keepSending)
{
    // The leading "::" is needed: the variable of the same name is already in scope in its own
    // initialiser and would hide the function.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, which htons and htonl take
    // care of.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each recv waits three seconds at most. Without this limit a server that neither answers nor
    // closes would hang the whole test run.
    timeval wait{3, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    // If connecting fails or not all bytes are taken, the reading is skipped and the answer stays
    // empty. MSG_NOSIGNAL makes sending to a closed connection return an error where a SIGPIPE
    // would end the test program.
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // Closes the sending direction alone, so the server sees the end of the request while its
        // answer can still be read.
        if (after == AfterSending::hangUp)
            shutdown(socket, SHUT_WR);
        char buffer[4096];
        ssize_t got;
        // Ends at 0 when the server has closed, or at a negative value after the timeout or an
        // error. The caller gets whatever arrived until then.
        while ((got = recv(socket, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(socket);
    return answer;
}

TEST_F(RequestChecks, APostWithoutALengthHasNoBodyAndIsAnsweredAtOnce)
{
    auto started = std::chrono::steady_clock::now();
    // "Connection: close" lets the read loop end as soon as the answer is complete. On a
    // connection kept open it would run into the three-second timeout.
    std::string answer = rawExchange(server().server().port(), "POST /api/getRecipeName.php HTTP/1.1\r\n"
                                                               "Host: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // Two seconds lie below the three-second receive timeout, so a server that sat waiting for a
    // body would be caught here. Our side stays open during the exchange, which means that no end
    // of stream can help it along.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    // A key route without a body has no key.
    answer = rawExchange(server().server().port(), "POST /api/getUser.php HTTP/1.1\r\n"
                                                   "Host: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
}

TEST_F(RequestChecks, BrokenRequestsDoNotStopTheServer)
{
    // In turn: no request line, a length that is not a number, ten bytes announced but three sent,
    // a chunk size that is not hexadecimal, a broken escape in the path, and blank lines alone.
    for (const char* request : {"GARBAGE\r\n\r\n", "POST /api/getRecipeName.php HTTP/1.1\r\nContent-Length: x\r\n\r\n",
                                "POST /api/getRecipeName.php HTTP/1.1\r\nContent-Length: 10\r\n\r\nid=",
                                "POST /api/getRecipeName.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                                "GET /media/%ZZ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "\r\n\r\n"}) {
        // The answer is ignored because the server may reply or just close. Hanging up at once
        // matters for the request with the short body, which would otherwise leave the server
        // waiting for the missing seven bytes.
        rawExchange(server().server().port(), request, AfterSending::hangUp);
        auto alive = server().post(api("/getRecipeName.php"), {{"id", "1"}});
        ASSERT_TRUE(alive) << request;
        EXPECT_EQ(alive->body, "Smoked Beef Brisket") << request;
    }
}

TEST_F(RequestChecks, UnknownPathsAnswer404)
{
    // Paths must match whole and in the same letter case. The list also asks for files from the
    // data folder, the key and the database, both directly and through /media/.
    for (const char* path : {"/api/nothing.php", "/", "/api", "/api/", "/api/getCategories.php/more",
                             "/api/getcategories.php", "/getCategories.php", "/media/", "/media/recipes/1/missing.jpg",
                             "/media/brazzly-server.sqlite", "/media/..%2Fapi.key", "/api.key",
                             // An escaped "/" never reaches the outbox that /auth/outbox serves.
                             "/auth%2Foutbox", "/auth%2foutbox.json", "/api%2FgetCategories.php",
                             "/brazzly-server.sqlite"}) {
        auto result = server().get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        auto posted = server().postRaw(path, "");
        ASSERT_TRUE(posted) << path;
        // A POST can fail on the path or on the method. The next test shows a picture under
        // /media/ refusing another method with 405, so either status is accepted.
        EXPECT_TRUE(posted->status == 404 || posted->status == 405) << path << " " << posted->status;
    }
}

TEST_F(RequestChecks, EachRouteAnswersOnlyItsMethod)
{
    httplib::Client client("127.0.0.1", server().server().port());
    // Holds a finished answer and not a request: the calls are made while the array below is being
    // filled, in the order listed.
    struct Case {
        httplib::Result result;
        std::string allow;
    };
    // An array and not a vector, because httplib::Result owns its response and cannot be copied,
    // and a vector copies the elements of its initialiser list.
    Case cases[] = {
        {server().postRaw(api("/getCategories.php"), ""), "GET, HEAD"},
        {server().get(api("/getRecipeDetails.php?name=Smoked+Beef+Brisket")), "POST"},
        {client.Delete(api("/getUser.php").c_str()), "POST"},
        {client.Delete("/media/recipes/1/smoked-beef-brisket.jpg"), "GET, HEAD"},
        {server().get("/auth/signIn"), "POST"},
        {client.Delete("/auth/signUp"), "POST"},
        {client.Put("/auth/reset", "", "text/plain"), "GET, HEAD, POST"},
        {server().postRaw("/auth/health", ""), "GET, HEAD"},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.result);
        EXPECT_EQ(c.result->status, 405) << c.allow;
        // A 405 answer has to name the allowed methods. Routes that answer GET list HEAD with it,
        // and the request below checks that HEAD really works.
        EXPECT_EQ(c.result->get_header_value("Allow"), c.allow);
    }
    auto head = client.Head(api("/getCategories.php").c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
}

TEST_F(RequestChecks, MissingFieldsGiveEmptyListsOrDefaultRecords)
{
    // The keyed routes below get the right key, since without it they would answer 403 before any
    // missing field could matter.
    std::string key = server().apiKey();
    struct Case {
        const char* endpoint;
        Fields fields;
        // Null means that the body is not compared, just the status. /getCookingTimes.php needs it
        // because it has a real list to give even without fields.
        const char* answer;
    };
    for (const Case& c : std::vector<Case>{
             {"/getItemsCategories.php", {}, ""},
             {"/getRecipesCatListOrder.php", {}, R"({"recipes":[]})"},
             {"/getRecipesByTime.php", {{"id", ""}}, R"({"recipes":[]})"},
             {"/getCookingTimes.php", {}, nullptr},
             {"/getRecipeDetails.php", {}, "{}"},
             {"/getRecipeName.php", {}, ""},
             {"/getImageThumbFromName.php", {}, ""},
             {"/searchNameIngredient.php", {}, R"({"recipes":[]})"},
             {"/getContent.php", {}, R"({"thecontent":[]})"},
             {"/getUser.php", {{"key", key}},
              R"({"username":"","postcode":"","phonenumber":"","measuring":0,"verified":0,"verifieddate":"000000000000"})"},
             {"/getSurvey.php", {{"key", key}},
              R"({"userid":"","comment":"","recipes":0,"shoppinglist":0,"easeofuse":0,"layout":0,"price":0})"},
             {"/updateUserVerified.php", {{"key", key}}, ""},
         }) {
        auto result = server().post(api(c.endpoint), c.fields);
        ASSERT_TRUE(result) << c.endpoint;
        EXPECT_EQ(result->status, 200) << c.endpoint;
        if (c.answer) {
            EXPECT_EQ(result->body, c.answer) << c.endpoint;
        }
    }
}

TEST(RequestLogLines, EveryRequestLeavesOneLineWithoutAnyValues)
{
    // A server of its own, so that requests from other tests cannot add to the four log lines
    // counted here.
    RunningServer running;
    std::string key = running.apiKey();
    ASSERT_EQ(running.postText(api("/addUser.php"), {{"key", key},
                                                      {"userid", "log-user-77"},
                                                      {"username", "Quentin Quill"},
                                                      {"email", "quentin@mail.example"},
                                                      {"postcode", "QQ9 9QQ"},
                                                      {"phonenumber", "07700 900777"},
                                                      {"measuring", "1"}}),
              "success");
    ASSERT_EQ(running.post(api("/getUser.php"), {{"key", "not-the-key"}, {"userid", "log-user-77"}})->status, 403);
    ASSERT_EQ(running.get("/media/recipes/1/smoked-beef-brisket.jpg")->status, 200);
    ASSERT_EQ(running.postRaw(api("/getUser.php"), "key=%zz")->status, 400);

    std::vector<std::string> mine = running.logLinesOnce(4);
    // Must stop the test on failure, because the lines are read by index below.
    ASSERT_EQ(mine.size(), 4u);
    // Method, path and status open the line. The space at the end of the pattern makes sure that
    // the status stops there.
    EXPECT_EQ(mine[0].rfind("POST /api/addUser.php 200 ", 0), 0u) << mine[0];
    // The field names are logged in the order in which they were sent, and nothing of their
    // values.
    EXPECT_NE(mine[0].find(" ms fields: key, userid, username, email, postcode, phonenumber, measuring"),
              std::string::npos)
        << mine[0];
    EXPECT_EQ(mine[1].rfind("POST /api/getUser.php 403 ", 0), 0u) << mine[1];
    EXPECT_EQ(mine[2].rfind("GET /media/recipes/1/smoked-beef-brisket.jpg 200 ", 0), 0u) << mine[2];
    EXPECT_EQ(mine[3].rfind("POST /api/getUser.php 400 ", 0), 0u) << mine[3];
    for (const std::string& line : mine) {
        // Pieces of the values are searched for and not the whole: "QQ9" and "07700" would be
        // found even if the space behind them had been written in an escaped form. The refused key
        // counts as a value too.
        for (const std::string& secret : {key, std::string("not-the-key"), std::string("log-user-77"),
                                          std::string("Quentin"), std::string("quentin@"), std::string("QQ9"),
                                          std::string("07700")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(RequestLogLines, AccountCallsShowTheNamesOfTheirJsonNeverThePassword)
{
    RunningServer running;
    const std::string password = "grill-master-42";
    ASSERT_EQ(running.postRaw("/auth/signUp", R"({"email":"cook@example.org","password":")" + password + R"("})",
                              "application/json")
                  ->status,
              200);
    // Valid JSON but a list where an object is expected, with the password as its content. There
    // are no field names to log here, and a refused body must not be logged in their place.
    ASSERT_EQ(running.postRaw("/auth/signIn", "[\"" + password + "\"]", "application/json")->status, 400);
    std::vector<std::string> lines;
    for (const std::string& line : running.logLinesOnce(3)) {
        // Keeps the lines of the two account calls and passes over anything else the server wrote.
        if (line.rfind("POST /auth/", 0) == 0)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" ms fields: email, password"), std::string::npos) << lines[0];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find("cook@"), std::string::npos) << line;
    }
}

TEST(RequestChecksWithKeyFile, AnOperatorsKeyFileReplacesTheDataFolderKey)
{
    TemporaryFolder folder;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the server reads it. The newline is not part of the key: the request below sends the
    // key without it.
    std::ofstream(folder.pathOf("operator.key")) << "operator-key-for-tests\n";
    RunningServer::Options options;
    options.apiKeyFile = folder.pathOf("operator.key");
    RunningServer server(options);
    auto withOperatorKey = server.post(api("/updateShop.php"), {{"key", "operator-key-for-tests"}});
    ASSERT_TRUE(withOperatorKey);
    EXPECT_EQ(withOperatorKey->status, 200);
    // The data folder's key can still be read but must no longer open anything. Before "::" the
    // compiler looks for namespaces and types alone, so the local variable named server does not
    // get in the way.
    auto folderKey = server::ApiKey::readFrom(server.dataFolder() + "/api.key");
    ASSERT_TRUE(folderKey.ok());
    EXPECT_EQ(server.post(api("/updateShop.php"), {{"key", folderKey->secretText()}})->status, 403);
}

TEST(RequestChecksWithKeyFile, ThePushSenderKeyIsMadeApartAndCannotBeTheApiKey)
{
    RunningServer running;
    // The word "struct" is required, as stat is also the name of the function called on the next
    // line.
    struct stat status {};
    ASSERT_EQ(::stat((running.dataFolder() + "/push-sender.key").c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(running.senderKey(), running.apiKey());

    TemporaryFolder folder;
    std::ofstream(folder.pathOf("one.key")) << "one-key-for-both-uses\n";
    server::RecipeServer::Settings settings;
    // Port 0 asks the system for any free port, so the test does not clash with a server that is
    // already running.
    settings.options.port = 0;
    settings.options.dataFolder = folder.pathOf("data");
    settings.options.catalogueFolder = sourceCatalogue();
    settings.options.apiKeyFile = folder.pathOf("one.key");
    // The same file serves as both keys, which is the one thing wrong with these settings. The
    // error text is checked below to make sure that the start fails for this reason.
    settings.options.senderKeyFile = folder.pathOf("one.key");
    settings.log = nullptr;
    auto started = server::RecipeServer::start(std::move(settings));
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.errorText().find("must not be the API key"), std::string::npos) << started.errorText();
}

TEST(RequestChecksWithKeyFile, AMissingKeyFileStopsTheStart)
{
    TemporaryFolder folder;
    server::RecipeServer::Settings settings;
    settings.options.port = 0;
    settings.options.dataFolder = folder.pathOf("data");
    settings.options.catalogueFolder = sourceCatalogue();
    // This file is not created. A key file that is named but missing must stop the start, since
    // falling back to the data folder's key would leave the server running with another key than
    // the operator chose.
    settings.options.apiKeyFile = folder.pathOf("missing.key");
    settings.log = nullptr;
    auto started = server::RecipeServer::start(std::move(settings));
    EXPECT_FALSE(started.ok());
}

} // namespace
