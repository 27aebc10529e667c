// Three brazzly-server instances on one PostgreSQL database, with a real
// nginx in front: a phone may reach a different instance on every request,
// so whatever one instance is told, every other one knows at once. Each
// test talks to the instance it chooses by its own port, or to the service
// through nginx; each has a fresh database and fresh instances.

#include "FormRequests.h"
#include "ServiceCluster.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

namespace brazzly::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the wall clock is set, so a measured time cannot come out
// negative or too long. Fractions are kept: a change seen after one and a half seconds gives
// 1500.0.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both tokens of one sign-in or one refresh. The tests send idToken to act as the user, and
// refreshToken to renew the session or to end it.
struct Session {
    std::string idToken;
    std::string refreshToken;
};

// A field absent from the object becomes an empty string, but value() throws when the body is not
// a JSON object at all. That is why most callers assert the status before they call this.
Session sessionOf(const FormAnswer& answer)
{
    auto json = answer.json();
    return Session{json.value("idToken", ""), json.value("refreshToken", "")};
}

// Looks for the shape {"error": {"code": "..."}} and checks each level before going deeper, so an
// empty body, plain text or an error of another shape gives "" and a readable mismatch instead of
// an exception.
std::string errorOf(const FormAnswer& answer)
{
    auto json = answer.json();
    return json.is_object() && json.contains("error") && json["error"].is_object() ? json["error"].value("code", "") : "";
}

// The database server is started once for the suite because it is slow to bring up, while the
// cluster and its database belong to one test. GoogleTest builds a new fixture object per test, so
// whatever must outlive a test is static.
class ThreeInstances : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = testing::TestPostgresServer::start();
        // A failed assertion only leaves this function, with postgres still null; SetUp tests for
        // that before it dereferences the pointer.
        ASSERT_TRUE(started) << started.errorText();
        postgres = std::move(*started);
    }

    static void TearDownTestSuite() { postgres.reset(); }

    // A fatal failure here makes GoogleTest skip the test body, so the tests may use cluster
    // without checking it.
    void SetUp() override
    {
        ASSERT_TRUE(postgres) << "no database server";
        // The counter is raised before use, giving three_1, three_2 and so on. No two tests of a
        // run share a database, so accounts and failure counts left by one cannot reach the next.
        cluster = std::make_unique<ServiceCluster>(*postgres, "three_" + std::to_string(++databases), 3);
        auto started = cluster->start();
        ASSERT_TRUE(started) << started.errorText();
    }

    // The cluster goes after each test, and so before TearDownTestSuite takes away the database
    // server it runs on.
    void TearDown() override { cluster.reset(); }

    std::string at(int instance) const { return cluster->instance(instance).origin(); }

    // The default password is the same as in signIn, so a test that names only the email signs in
    // with the right one.
    FormAnswer signUp(int instance, const std::string& email, const std::string& password = "smoke and fire")
    {
        return postForm(at(instance), "/auth/signUp", {{"email", email}, {"password", password}});
    }

    FormAnswer signIn(int instance, const std::string& email, const std::string& password = "smoke and fire")
    {
        return postForm(at(instance), "/auth/signIn", {{"email", email}, {"password", password}});
    }

    // The fields are taken by value because the key is added to them; the caller's own set stays
    // as it was.
    FormAnswer api(int instance, const std::string& path, httplib::Params fields)
    {
        fields.emplace("key", cluster->apiKey());
        return postForm(at(instance), "/api/" + path, fields);
    }

    static inline std::unique_ptr<testing::TestPostgresServer> postgres;
    // Static, since a member of the fixture would start again at 0 for each test and give every
    // database the same name.
    static inline int databases = 0;
    std::unique_ptr<ServiceCluster> cluster;
};

TEST_F(ThreeInstances, AccountMadeOnOneSignsInReadsAndWritesOnTheOthersAndSignsOutEverywhere)
{
    const std::string email = "pitmaster@example.org";
    ASSERT_EQ(signUp(0, email).status, 200);
    FormAnswer signedIn = signIn(1, email);
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    const Session session = sessionOf(signedIn);

    // The token came from instance 1, is used to write on instance 2, and the result is read on
    // instance 0, so no step can succeed from what one process remembers.
    FormAnswer renamed = postForm(at(2), "/auth/updateProfile", {{"idToken", session.idToken}, {"displayName", "Smoky"}});
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    FormAnswer user = postForm(at(0), "/auth/getUser", {{"idToken", session.idToken}});
    ASSERT_EQ(user.status, 200) << user.body;
    EXPECT_EQ(user.json()["user"].value("email", ""), email);
    EXPECT_EQ(user.json()["user"].value("displayName", ""), "Smoky");

    // Renewed on one, the new tokens work on the others.
    FormAnswer refreshed = postForm(at(1), "/auth/refresh", {{"refreshToken", session.refreshToken}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const Session renewed = sessionOf(refreshed);
    // The refresh was answered by instance 1, so instance 2 has to accept an id token it has never
    // met.
    EXPECT_EQ(postForm(at(2), "/auth/getUser", {{"idToken", renewed.idToken}}).status, 200);

    // Only the refresh token is sent, yet the id token is expected to fail below as well: signing
    // out ends the session, not just its renewal.
    ASSERT_EQ(postForm(at(0), "/auth/signOut", {{"refreshToken", renewed.refreshToken}}).status, 200);
    // Instance 0 took the sign-out, so the two others are the ones that could still believe in the
    // session.
    for (int instance : {1, 2}) {
        SCOPED_TRACE(instance);
        FormAnswer after = postForm(at(instance), "/auth/getUser", {{"idToken", renewed.idToken}});
        EXPECT_EQ(after.status, 401) << after.body;
        EXPECT_EQ(errorOf(after), "InvalidToken");
        EXPECT_EQ(postForm(at(instance), "/auth/refresh", {{"refreshToken", renewed.refreshToken}}).status, 401);
    }
    // The account itself stays: a new sign-in on the third works.
    EXPECT_EQ(signIn(2, email).status, 200);
}

TEST_F(ThreeInstances, RecipeUserAndSurveyWrittenOnOneAreReadOnTheOthers)
{
    ASSERT_EQ(api(0, "addUser.php", {{"userid", "cook-1"}, {"username", "Ann"}, {"postcode", "BS1"}}).body, "success");
    FormAnswer user = api(1, "getUser.php", {{"userid", "cook-1"}});
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(user.json().value("username", ""), "Ann") << user.body;
    EXPECT_EQ(user.json().value("postcode", ""), "BS1");
    ASSERT_EQ(api(1, "updateUserVerified.php", {{"userid", "cook-1"}}).status, 200);
    // The fallback 0 differs from the expected 1, so an answer without the field fails instead of
    // passing by default.
    EXPECT_EQ(api(2, "getUser.php", {{"userid", "cook-1"}}).json().value("verified", 0), 1);

    ASSERT_EQ(api(1, "editSurvey.php", {{"userid", "cook-1"}, {"comment", "more ribs"}, {"recipes", "5"}, {"price", "3"}}).body,
              "success");
    FormAnswer survey = api(2, "getSurvey.php", {{"userid", "cook-1"}});
    EXPECT_EQ(survey.json().value("comment", ""), "more ribs") << survey.body;
    // The survey was sent as form text but comes back as a JSON number; the fallback -1 can't be
    // mistaken for the 5 that was stored.
    EXPECT_EQ(survey.json().value("recipes", -1), 5);

    ASSERT_EQ(api(2, "deleteUser.php", {{"userid", "cook-1"}}).body, "success");
    // A survey that is gone is answered with an empty comment. The fallback "?" tells that apart
    // from an answer with no comment field, which would fail.
    EXPECT_EQ(api(0, "getSurvey.php", {{"userid", "cook-1"}}).json().value("comment", "?"), "") << "the survey went with the user";
}

TEST_F(ThreeInstances, SignInFailuresAreCountedForTheWholeService)
{
    // Ten failures of one account from one address lock that address out
    // (the next try is refused unchecked), wherever they were made.
    const std::string email = "guessed@example.org";
    ASSERT_EQ(signUp(0, email).status, 200);
    // The remainder spreads the tries: attempts 0, 3, 6 and 9 go to instance 0, and the two others
    // get three each.
    for (int attempt = 0; attempt < 10; ++attempt) {
        FormAnswer wrong = signIn(attempt % 3, email, "not the password");
        // All ten must be plain 401s. A 429 among them would mean that the lock came before the
        // tenth failure was counted.
        ASSERT_EQ(wrong.status, 401) << "attempt " << attempt << ": " << wrong.body;
    }
    // Counted per process, no instance would have seen more than four.
    for (int instance = 0; instance < 3; ++instance) {
        SCOPED_TRACE(instance);
        // This try uses the right password, by default, so only the lock can refuse it.
        FormAnswer locked = signIn(instance, email);
        EXPECT_EQ(locked.status, 429) << locked.body;
        EXPECT_EQ(errorOf(locked), "TooManyRequests");
    }
}

TEST_F(ThreeInstances, MailLimitsAreCountedForTheWholeService)
{
    ASSERT_EQ(signUp(0, "mailed@example.org").status, 200);
    const Session session = sessionOf(signIn(0, "mailed@example.org"));
    // Five verification mails an hour per address, asked of any instance.
    for (int mail = 0; mail < 5; ++mail) {
        // Mails 0 to 4 go to instances 0, 1, 2, 0 and 1, so no single process has sent more than
        // two when the limit is reached.
        FormAnswer sent = postForm(at(mail % 3), "/auth/sendVerification", {{"idToken", session.idToken}});
        ASSERT_EQ(sent.status, 200) << "mail " << mail << ": " << sent.body;
    }
    // These three requests must be refused and must also queue nothing, or the count of mail files
    // below would pass five.
    for (int instance = 0; instance < 3; ++instance) {
        SCOPED_TRACE(instance);
        FormAnswer refused = postForm(at(instance), "/auth/sendVerification", {{"idToken", session.idToken}});
        EXPECT_EQ(refused.status, 429) << refused.body;
    }
    // Each queued mail went out once, by one instance or another.
    auto mailsSent = [&] {
        std::size_t mails = 0;
        for (int instance = 0; instance < 3; ++instance) {
            // With an error code the iterator doesn't throw on a folder it cannot open; it reports
            // the error and the instance counts as zero. An instance that sent no mail may have no
            // outbox.
            std::error_code none;
            for (std::filesystem::directory_iterator it(cluster->instance(instance).dataFolder() + "/outbox", none), end;
                 !none && it != end; ++it)
                mails += it->path().extension() == ".eml";
        }
        return mails;
    };
    std::size_t mails = mailsSent();
    // Mails are queued and written later, so the count is repeated every 100 ms until it reaches
    // five or ten seconds have passed.
    for (auto due = Clock::now() + 10s; mails < 5 && Clock::now() < due; mails = mailsSent())
        std::this_thread::sleep_for(100ms);
    // The comparison is exact: fewer means a mail was lost or late, and more means that two
    // instances sent the same one.
    EXPECT_EQ(mails, 5u);
}

TEST_F(ThreeInstances, DeviceRegisteredOnOneAndPollingOnAnotherGetsAMessageSentThroughTheThirdAtOnce)
{
    FormAnswer registered = postForm(at(0), "/push/register", {});
    ASSERT_EQ(registered.status, 200) << registered.body;
    const std::string token = registered.json().value("token", "");
    ASSERT_EQ(postForm(at(0), "/push/subscribe", {{"token", token}, {"topic", "ribs"}}).status, 200);

    double slowest = 0;
    // The id of the last message received. Each round polls for what came after it, so a poll
    // never returns at once with the message of the round before.
    std::string after = "0";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The lambda reads token and after by reference. That is sound because after changes only
        // once poll.get() has returned, and because the future's destructor waits for the thread
        // if an assertion leaves the loop early.
        auto poll = std::async(std::launch::async, [&] {
            // The read timeout of 30 s must exceed the 20 s the poll may wait; the default of 10 s
            // could cut a healthy poll.
            FormAnswer answer = postForm(at(1), "/push/poll", {{"token", token}, {"after", after}, {"wait", "20"}}, 30s);
            // The arrival time is taken in the polling thread, so a delay in the main thread is
            // not counted as delivery time.
            return std::make_pair(answer, Clock::now());
        });
        // Long enough for the poll to be waiting on the second instance.
        std::this_thread::sleep_for(500ms);
        // Checks that the poll is really blocked. Had it already returned, the round would say
        // nothing about waking a waiting device.
        ASSERT_EQ(poll.wait_for(0s), std::future_status::timeout) << "the poll did not wait";
        // Taken before the send request goes out, so the measured time includes that request and
        // not only the wake-up between instances.
        const auto sent = Clock::now();
        FormAnswer send = postForm(at(2), "/push/send",
                                   {{"key", cluster->senderKey()}, {"topic", "ribs"}, {"title", "Round " + std::to_string(round)}});
        ASSERT_EQ(send.status, 200) << send.body;
        // About 19.5 s of the poll's own wait remain here, so a poll that becomes ready within 10
        // s was woken by the message and did not simply run out.
        ASSERT_EQ(poll.wait_for(10s), std::future_status::ready) << "the waiting poll was not woken";
        auto [answer, arrived] = poll.get();
        ASSERT_EQ(answer.status, 200) << answer.body;
        auto messages = answer.json()["messages"];
        ASSERT_EQ(messages.size(), 1u) << answer.body;
        EXPECT_EQ(messages[0]["notification"].value("title", ""), "Round " + std::to_string(round));
        // The id arrives as a number and goes back as form text. Without this step the next poll
        // would get this message again.
        after = std::to_string(messages[0].value("id", 0));
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(arrived - sent).count());
    }
    std::cout << "push across instances: slowest of 3 sends reached the poll in " << slowest << " ms\n";
    // The goal is well under a second; the bound leaves room for a loaded machine.
    EXPECT_LT(slowest, 2000);
}

TEST_F(ThreeInstances, DevicesTopicsAndInboxesSurviveARestartOfEveryInstance)
{
    const std::string token = postForm(at(0), "/push/register", {}).json().value("token", "");
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(postForm(at(0), "/push/subscribe", {{"token", token}, {"topic", "brisket"}}).status, 200);
    ASSERT_EQ(postForm(at(1), "/push/send", {{"key", cluster->senderKey()}, {"topic", "brisket"}, {"body", "before"}}).status,
              200);

    // All three are stopped before the first is started again. If they were restarted in turn, a
    // running instance could carry the state over in its memory and the test would prove less.
    for (int instance = 0; instance < 3; ++instance)
        ASSERT_EQ(cluster->instance(instance).stop(), 0);
    for (int instance = 0; instance < 3; ++instance) {
        auto started = cluster->instance(instance).start();
        ASSERT_TRUE(started) << started.errorText();
    }

    // With a wait of 0 the poll must find the message already stored; nothing is being sent that
    // could arrive during it.
    FormAnswer kept = postForm(at(2), "/push/poll", {{"token", token}, {"after", "0"}, {"wait", "0"}});
    ASSERT_EQ(kept.status, 200) << kept.body;
    auto messages = kept.json()["messages"];
    ASSERT_EQ(messages.size(), 1u) << kept.body;
    EXPECT_EQ(messages[0]["notification"].value("body", ""), "before");
    // Its topic too: a message sent after the restart reaches it.
    const std::string first = std::to_string(messages[0].value("id", 0));
    ASSERT_EQ(postForm(at(0), "/push/send", {{"key", cluster->senderKey()}, {"topic", "brisket"}, {"body", "after"}}).status,
              200);
    // Asking after the first message's id leaves out "before", so the single message expected is
    // the new one. The wait only allows for a short delay.
    FormAnswer next = postForm(at(1), "/push/poll", {{"token", token}, {"after", first}, {"wait", "5"}});
    ASSERT_EQ(next.status, 200) << next.body;
    ASSERT_EQ(next.json()["messages"].size(), 1u) << next.body;
    EXPECT_EQ(next.json()["messages"][0]["notification"].value("body", ""), "after");
    // The same token is the same device, not a new one.
    EXPECT_EQ(postForm(at(0), "/push/register", {{"token", token}}).json().value("token", ""), token);
}

TEST_F(ThreeInstances, CatalogueChangedByHandReachesEveryInstanceAndItsTagWithinASecond)
{
    const std::string path = "/api/getRecipeCategories.php";
    std::vector<std::string> tags;
    // The tags from before the change are collected from all instances. They must be equal,
    // because a client that moves between instances offers one instance the tag of another.
    for (int instance = 0; instance < 3; ++instance) {
        FormAnswer answer = getPath(at(instance), path);
        ASSERT_EQ(answer.status, 200);
        tags.push_back(answer.header("ETag"));
        ASSERT_FALSE(tags.back().empty());
    }
    EXPECT_EQ(tags[1], tags[0]) << "the instances answer the same catalogue differently";
    EXPECT_EQ(tags[2], tags[0]);

    const std::string name = "Changed By Hand";
    // The row is changed by SQL, behind the servers' backs: no instance handles a request that
    // could tell it to drop what it holds.
    ASSERT_TRUE(cluster->psql("UPDATE recipe_category SET category = '" + name + "' WHERE id = 1"));
    const auto changed = Clock::now();
    double slowest = 0;
    std::vector<std::string> newTags;
    for (int instance = 0; instance < 3; ++instance) {
        SCOPED_TRACE(instance);
        FormAnswer answer;
        // The five seconds run from the change and are shared by all instances, not given to each
        // anew. The loop ends early once the new name shows up in the answer.
        while (millisecondsSince(changed) < 5000) {
            answer = getPath(at(instance), path);
            if (answer.body.find(name) != std::string::npos)
                break;
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_NE(answer.body.find(name), std::string::npos) << "not seen within 5 s";
        // Instances are asked in turn, so a later one's figure includes the wait for those before
        // it. The result is an upper bound on the true delay.
        slowest = std::max(slowest, millisecondsSince(changed));
        newTags.push_back(answer.header("ETag"));
        EXPECT_NE(newTags.back(), tags[0]);
        // A client that holds the old tag must get the whole new catalogue, and one with the new
        // tag a 304. If the tag lagged behind the body, clients would keep the old catalogue.
        EXPECT_EQ(getPath(at(instance), path, {{"If-None-Match", tags[0]}}).status, 200);
        EXPECT_EQ(getPath(at(instance), path, {{"If-None-Match", newTags.back()}}).status, 304);
    }
    EXPECT_EQ(newTags[1], newTags[0]);
    EXPECT_EQ(newTags[2], newTags[0]);
    std::cout << "catalogue change by hand: on every instance within " << slowest << " ms\n";
    // A second is the goal; the bound leaves room for a loaded machine.
    EXPECT_LT(slowest, 2000);
}

TEST_F(ThreeInstances, PicturesComeFromTheSharedMediaFolder)
{
    FormAnswer categories = getPath(at(0), "/api/getRecipeCategories.php");
    ASSERT_EQ(categories.status, 200);
    const std::string image = categories.json()["categories"][0].value("image", "");
    // rfind with position 0 only looks at the start, so this asks whether the address begins with
    // the front's media path.
    ASSERT_EQ(image.rfind(cluster->front() + "/media/", 0), 0u) << image;
    // Cutting off the front's origin leaves a path starting with /media/, which can then be asked
    // of each instance directly.
    const std::string path = image.substr(cluster->front().size());

    // The URL prefix /media stands for the folder itself and is removed: /media/a/b.png is read
    // from /a/b.png below the media folder.
    auto onDisk = platform::readFileText(cluster->mediaFolder() + path.substr(std::string("/media").size()));
    ASSERT_TRUE(onDisk) << "not in the shared media folder: " << path;
    for (int instance = 0; instance < 3; ++instance) {
        SCOPED_TRACE(instance);
        FormAnswer picture = getPath(at(instance), path);
        EXPECT_EQ(picture.status, 200);
        EXPECT_EQ(picture.body, *onDisk);
        EXPECT_FALSE(std::filesystem::exists(cluster->instance(instance).dataFolder() + "/media"))
            << "an instance keeps pictures of its own";
    }

    // A picture put in the folder (as a new file renamed into place) is
    // served by every instance.
    const std::string bytes = "\x89PNG\r\n\x1a\n a picture placed in the shared folder";
    // The folder appears while the instances are running, so a list of pictures made at their
    // start could not include it.
    ASSERT_TRUE(platform::createFolders(cluster->mediaFolder() + "/recipes/added"));
    ASSERT_TRUE(platform::writeFileAtomically(cluster->mediaFolder() + "/recipes/added/new.png", bytes));
    for (int instance = 0; instance < 3; ++instance) {
        FormAnswer picture = getPath(at(instance), "/media/recipes/added/new.png");
        EXPECT_EQ(picture.status, 200) << instance;
        EXPECT_EQ(picture.body, bytes) << instance;
    }
}

TEST_F(ThreeInstances, ThroughNginxEveryInstanceTakesRequestsOfOneSession)
{
    const std::string front = cluster->front();
    ASSERT_EQ(postForm(front, "/auth/signUp", {{"email", "front@example.org"}, {"password", "smoke and fire"}}).status, 200);
    const Session session = sessionOf(postForm(front, "/auth/signIn", {{"email", "front@example.org"}, {"password", "smoke and fire"}}));
    ASSERT_FALSE(session.idToken.empty());
    // Twelve rounds of three requests make 36, or 12 for each instance if nginx spreads them
    // evenly.
    for (int request = 0; request < 12; ++request) {
        SCOPED_TRACE(request);
        FormAnswer user = postForm(front, "/auth/getUser", {{"idToken", session.idToken}});
        EXPECT_EQ(user.status, 200) << user.body;
        // The comment is the round's number, so a stale read shows up as the number of an earlier
        // round.
        FormAnswer saved = postForm(front, "/api/editSurvey.php",
                                    {{"key", cluster->apiKey()}, {"userid", "front"}, {"comment", std::to_string(request)}});
        EXPECT_EQ(saved.body, "success");
        FormAnswer read = postForm(front, "/api/getSurvey.php", {{"key", cluster->apiKey()}, {"userid", "front"}});
        EXPECT_EQ(read.json().value("comment", ""), std::to_string(request)) << "a write not seen by the next instance";
    }
    // The request log is written in batches; give it time to reach the file.
    std::this_thread::sleep_for(300ms);
    for (int instance = 0; instance < 3; ++instance) {
        const std::string log = cluster->instance(instance).log();
        int served = 0;
        for (const char* line : {"POST /auth/getUser 200", "POST /api/editSurvey.php 200", "POST /api/getSurvey.php 200"})
            for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++served;
        // Half of the even share of 12, which leaves room for uneven spreading while still failing
        // if an instance is left out. Only answers with status 200 are counted.
        EXPECT_GE(served, 6) << "nginx sent instance " << instance << " few of the session's requests";
    }
}

} // namespace
} // namespace brazzly::e2e
