// Requests as the recipe server's router takes them from the HTTP layer:
// any method, path, content type and body, with or without the right key,
// against a whole server (sample catalogue, database, push service) run in
// process and fed without a socket. What must hold: every request gets one
// answer and none is a 5xx; an unknown path is 404 and a wrong method 405;
// a keyed route never succeeds without its key; a JSON answer is JSON; and
// a user or survey the server said it saved reads back as it was sent.

#include "FuzzCheck.h"

#include "api/appUser.h"
#include "api/surveyMap.h"
#include "platform/json/JsonRecord.h"
#include "platform/net/FormEncoding.h"
#include "server/ApiKey.h"
#include "server/RecipeServer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

using brazzly::fuzz::shown;
using server::http::SharedAnswer;

// What the checks expect of one path: `post` means POST alone, otherwise GET or HEAD, and `key`
// tells which secret a 200 answer must have been given for.
struct Route {
    std::string path;
    bool post;
    enum { open, apiKey, senderKey } key;
};

// The expectations are kept apart from the server's own routing, so a route added there must be
// added here too, or checkAnswer() will demand a 404 for it. The static vector is built once and
// not changed, which keeps the pointers from routeOf() valid.
const std::vector<Route>& routes()
{
    static const std::vector<Route> all = {
        {"/api/getCategories.php", false, Route::open},       {"/api/getItemsCategories.php", true, Route::open},
        {"/api/getRecipeCategories.php", false, Route::open}, {"/api/getRecipesCatListOrder.php", true, Route::open},
        {"/api/getRecipesByTime.php", true, Route::open},     {"/api/getCookingTimes.php", true, Route::open},
        {"/api/getRecipeDetails.php", true, Route::open},     {"/api/getRecipeName.php", true, Route::open},
        {"/api/getImageThumbFromName.php", true, Route::open}, {"/api/searchNameIngredient.php", true, Route::open},
        {"/api/updateIngredientAdded.php", true, Route::open}, {"/api/updateShop.php", true, Route::apiKey},
        {"/api/addUser.php", true, Route::apiKey},            {"/api/getUser.php", true, Route::apiKey},
        {"/api/deleteUser.php", true, Route::apiKey},         {"/api/updateUserVerified.php", true, Route::apiKey},
        {"/api/getSurvey.php", true, Route::apiKey},          {"/api/editSurvey.php", true, Route::apiKey},
        {"/api/getContent.php", true, Route::open},           {"/push/register", true, Route::open},
        {"/push/subscribe", true, Route::open},               {"/push/poll", true, Route::open},
        {"/push/send", true, Route::senderKey},
    };
    return all;
}

// The match is exact, and null means that the path is not in the table; media paths give null as
// well.
const Route* routeOf(const std::string& path)
{
    for (const Route& route : routes())
        if (route.path == path)
            return &route;
    return nullptr;
}

// The connection's side, stood in for: keeps the answer, and runs a
// parked exchange's deadline at once.
class CapturedAnswer final : public server::http::AnswerChannel {
public:
    // The answer may come from another thread than the one in wait(), hence the lock and the
    // wake-up. Every answer is kept, not just the first, so that ask() can notice a second one.
    void send(SharedAnswer answer, std::string) override
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(answer));
        m_arrived.notify_all();
    }
    // Runs the deadline on the caller's thread without waiting, so a parked poll does not slow the
    // fuzzer. m_mutex is not held here, so `due` may call send() without a deadlock.
    void startTimer(std::chrono::milliseconds, std::function<void()> due) override { due(); }

    // Returns the first answer, or null after 20 seconds, which ask() reports as a failure. The
    // predicate also covers an answer that came before the wait began.
    SharedAnswer wait()
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, std::chrono::seconds(20), [this] { return !m_answers.empty(); });
        return m_answers.empty() ? nullptr : m_answers.front();
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_answers.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<SharedAnswer> m_answers;
};

// The server under test with its temporary folder and the two secrets that requests need to pass
// as keyed ones.
struct Server {
    std::string folder;
    std::unique_ptr<server::RecipeServer> running;
    std::string key;
    std::string senderKey;

    Server()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-fuzz-router-XXXXXX").string();
        // A constructor has no status to return and no input can be tested without the folder, so
        // the run ends here.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        server::RecipeServer::Settings settings;
        settings.options.port = 0;
        settings.options.dataFolder = folder + "/data";
        settings.options.catalogueFolder = BRAZZLY_SOURCE_DIR "/server/catalogue";
        settings.options.storageThreads = 2;
        settings.options.accountThreads = 1;
        settings.options.ioThreads = 1;
        settings.log = nullptr;
        // The same text on each call, so that what the server takes from this clock does not
        // differ between runs.
        settings.clock = [] { return std::string("202403151230"); };
        auto started = server::RecipeServer::start(std::move(settings));
        FUZZ_CHECK(started.ok(), "the server does not start: " + started.errorText());
        running = std::move(*started);
        // Both keys are taken from the data folder the server was given, and only after it has
        // started, so the harness and the server work from the same key files.
        key = server::ApiKey::loadOrCreate(folder + "/data")->secretText();
        senderKey = server::ApiKey::loadOrCreate(folder + "/data", server::ApiKey::senderFileName)->secretText();
    }
    ~Server()
    {
        // The server must be gone before its folder is removed, as its data lies there.
        running.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// One server serves the whole run, since starting it is slow. Nothing resets it between inputs, so
// what one input saved can still be there for the next, and a failure may depend on earlier
// inputs.
Server& theServer()
{
    static Server server;
    return server;
}

// A plain copy of the request, which stays at hand for failure messages after the HttpRequest has
// been moved away.
struct Sent {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
};

// Sends one request through the router and waits for its answer. The channel is shared because the
// exchange holds it too and may answer from another thread. Both the fuzzed request and the reads
// that follow a save come through here, so each is held to exactly one answer.
server::http::HttpAnswer ask(const Sent& sent)
{
    auto channel = std::make_shared<CapturedAnswer>();
    {
        server::http::HttpRequest request;
        request.method = sent.method;
        request.path = sent.path;
        request.contentType = sent.contentType;
        request.body = sent.body;
        request.remoteAddress = "127.0.0.1";
        theServer().running->router().serve(server::http::HttpExchange(std::move(request), channel));
    }
    SharedAnswer answer = channel->wait();
    FUZZ_CHECK(answer != nullptr, sent.method + " " + shown(sent.path) + " got no answer");
    FUZZ_CHECK(channel->count() == 1, sent.method + " " + shown(sent.path) + " was answered twice");
    return *answer;
}

// For questions that must succeed: any status but 200, or a body that does not read as a Record,
// is a failure and not a result to handle.
template <class Record>
Record readBack(const Sent& sent)
{
    server::http::HttpAnswer answer = ask(sent);
    FUZZ_CHECK(answer.status == 200, sent.path + " answered " + std::to_string(answer.status));
    auto record = platform::readRecord<Record>(answer.body);
    FUZZ_CHECK(record.ok(), sent.path + " answered " + shown(answer.body) + ": " + record.errorText());
    return *record;
}

std::string pick(FuzzedDataProvider& input, std::initializer_list<const char*> choices)
{
    // The range has one value more than there are choices. With five methods, 0 to 4 pick one of
    // them and 5 gives up to 24 free bytes, which may be empty.
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, choices.size());
    return at < choices.size() ? std::string(choices.begin()[at]) : input.ConsumeRandomLengthString(24);
}

std::string pathOf(FuzzedDataProvider& input)
{
    // With 23 routes the range is 0 to 25: 0 to 22 are routes, 23 is a media path, and 24 and 25
    // are free text.
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, routes().size() + 2);
    if (at < routes().size())
        return routes()[at].path;
    if (at == routes().size())
        return "/media/" + input.ConsumeRandomLengthString(32);
    return input.ConsumeRandomLengthString(48);
}

std::string bodyOf(FuzzedDataProvider& input, const Server& server)
{
    std::vector<platform::FormField> fields;
    // An empty pick sends no key field here, "key" sends the real API key, and free text leads to
    // a second pick: "sender" sends the sender key, anything else the free text itself as a wrong
    // key. The names below include "key" too, so a body can carry that field twice.
    const std::string key = pick(input, {"", "key"});
    if (key == "key")
        fields.push_back({"key", server.key});
    else if (!key.empty())
        fields.push_back({"key", pick(input, {"", "x", "sender"}) == "sender" ? server.senderKey : key});
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        std::string name = pick(input, {"id", "idlist", "userid", "username", "email", "postcode", "phonenumber",
                                        "measuring", "comment", "recipes", "shoppinglist", "easeofuse", "layout",
                                        "price", "page", "ingredients", "name", "token", "topic", "after", "wait",
                                        "title", "body", "data.x", "items[]", "cat_id", "key"});
        fields.push_back({std::move(name), input.ConsumeRandomLengthString(40)});
    }
    std::string body = platform::FormEncoding::encode(fields);
    // Now and then raw bytes after it, which the form parser must judge.
    if (input.ConsumeBool())
        body += input.ConsumeRemainingBytesAsString();
    return body;
}

// Judges an answer by the request alone, without knowing what the server has stored. The text in
// `said` is built first so that each failure shows the request and the answer together.
void checkAnswer(const Sent& sent, const server::http::HttpAnswer& answer, const Server& server)
{
    const std::string said = sent.method + " " + shown(sent.path) + " " + shown(sent.body) + " answered " +
                             std::to_string(answer.status) + " " + shown(answer.body);
    // A closed list: any other status fails, which covers every 5xx.
    static const std::set<int> expected = {200, 400, 403, 404, 405, 429};
    FUZZ_CHECK(expected.contains(answer.status), said);

    const Route* route = routeOf(sent.path);
    // Media paths are left out because the table cannot tell which pictures exist.
    if (!route && sent.path.rfind("/media/", 0) != 0)
        FUZZ_CHECK(answer.status == 404, said);
    if (route) {
        // The two checks together make 405 the answer exactly when the method is wrong. HEAD fits
        // /api/getCategories.php, but on /api/addUser.php it must give 405.
        const bool methodFits = route->post ? sent.method == "POST" : sent.method == "GET" || sent.method == "HEAD";
        FUZZ_CHECK(methodFits || answer.status == 405, said);
        FUZZ_CHECK(!methodFits || answer.status != 405, said);
    }
    // Only success is judged, so a refusal with the right key passes. The API key does not do for
    // /push/send: a 200 there needs the sender key.
    if (route && route->key != Route::open && answer.status == 200) {
        auto form = server::FormFields::parse(sent.body);
        const std::string& wanted = route->key == Route::apiKey ? server.key : server.senderKey;
        FUZZ_CHECK(form.ok() && form->text("key") == wanted, "without its key, " + said);
    }
    // Compares only the start of the type, so a charset after it is allowed.
    if (answer.contentType.rfind("application/json", 0) == 0)
        FUZZ_CHECK(nlohmann::json::accept(answer.body), "not JSON: " + said);
}

// A user or survey that was saved reads back as it was sent.
void checkSavedReadsBack(const Sent& sent, const server::http::HttpAnswer& answer, const Server& server)
{
    // A 200 alone does not prove a save; the body must be "success" as well. Paths other than the
    // two below are not looked at further.
    if (answer.status != 200 || answer.body != "success" || sent.method != "POST")
        return;
    auto form = server::FormFields::parse(sent.body);
    if (!form)
        return;
    // Uses the decoded userid, encoded afresh, so the question names the same user even if the
    // sent body had raw bytes after its fields.
    const std::string question = platform::FormEncoding::encode({{"key", server.key}, {"userid", form->text("userid")}});
    if (sent.path == "/api/addUser.php") {
        auto user = readBack<brazzly::appUser>({"POST", "/api/getUser.php", "", question});
        // A measuring that is missing or not a number is expected to be stored as 0.
        FUZZ_CHECK(user.username == form->text("username") && user.postcode == form->text("postcode") &&
                       user.phonenumber == form->text("phonenumber") &&
                       user.measuring == form->integer("measuring").value_or(0),
                   "the user saved by " + shown(sent.body) + " reads back otherwise");
    } else if (sent.path == "/api/editSurvey.php") {
        auto survey = readBack<brazzly::surveyMap>({"POST", "/api/getSurvey.php", "", question});
        // Reads a rating as it was sent, with 0 for one that is missing or not a number: price=4
        // must come back as 4, and no price as 0.
        auto stars = [&](const char* name) { return form->integer(name).value_or(0); };
        FUZZ_CHECK(survey.userid == form->text("userid") && survey.comment == form->text("comment") &&
                       survey.recipes == stars("recipes") && survey.shoppinglist == stars("shoppinglist") &&
                       survey.easeofuse == stars("easeofuse") && survey.layout == stars("layout") &&
                       survey.price == stars("price"),
                   "the survey saved by " + shown(sent.body) + " reads back otherwise");
    }
}

} // namespace

// The first start loads the catalogue and draws its pictures: seconds
// that must not count against the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)theServer();
    return 0;
}

// Turns one input into one request, sends it and checks the answer. The body is drawn last because
// bodyOf() may use up the rest of the input. The read-back comes straight after the save and sends
// a request of its own, before another input can change the same user.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Server& server = theServer();
    FuzzedDataProvider input(data, size);
    Sent sent;
    sent.method = pick(input, {"POST", "GET", "HEAD", "PUT", "DELETE"});
    sent.path = pathOf(input);
    sent.contentType = pick(input, {"application/x-www-form-urlencoded", "",
                                    "application/x-www-form-urlencoded; charset=UTF-8", "application/json",
                                    "text/plain"});
    sent.body = bodyOf(input, server);

    const server::http::HttpAnswer answer = ask(sent);
    checkAnswer(sent, answer, server);
    checkSavedReadsBack(sent, answer, server);
    return 0;
}
