// User records, surveys and usage reports over HTTP, and what survives a
// restart of the server.

#include "ServerTestSupport.h"

#include "api/appUser.h"
#include "api/surveyMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace server_test;
using brazzly::appUser;
using brazzly::surveyMap;

// Every TEST_P here runs once for each backend, and each run builds a new fixture with its own
// server. The helpers send the key and return the bare answer, or the record read from it, so a
// test states only what it varies.
class UserApi : public testing::TestWithParam<Backend> {
protected:
    std::string api(const std::string& endpoint) { return RunningServer::api(endpoint); }

    std::string addUser(const std::string& userid, const std::string& name = "Sam Smoke")
    {
        return server.postText(api("/addUser.php"), {{"key", server.apiKey()},
                                                     {"userid", userid},
                                                     {"username", name},
                                                     {"email", "sam@mail.example"},
                                                     {"postcode", "SF1 2BB"},
                                                     {"phonenumber", "01632 960 000"},
                                                     {"measuring", "1"}});
    }

    appUser getUser(const std::string& userid)
    {
        return readAnswer<appUser>(server.postText(api("/getUser.php"), {{"key", server.apiKey()}, {"userid", userid}}));
    }

    std::string verify(const std::string& userid)
    {
        return server.postText(api("/updateUserVerified.php"), {{"key", server.apiKey()}, {"userid", userid}});
    }

    surveyMap getSurvey(const std::string& userid)
    {
        return readAnswer<surveyMap>(server.postText(api("/getSurvey.php"), {{"key", server.apiKey()}, {"userid", userid}}));
    }

    // The ratings are taken by position: recipes, shoppinglist, easeofuse, layout, price. Callers
    // must give all five. They are text so that a test can also send something that is no number.
    std::string editSurvey(const std::string& userid, const std::string& comment, std::vector<std::string> ratings)
    {
        return server.postText(api("/editSurvey.php"), {{"key", server.apiKey()},
                                                        {"userid", userid},
                                                        {"comment", comment},
                                                        {"recipes", ratings[0]},
                                                        {"shoppinglist", ratings[1]},
                                                        {"easeofuse", ratings[2]},
                                                        {"layout", ratings[3]},
                                                        {"price", ratings[4]}});
    }

    // GoogleTest sets the parameter before it builds the fixture, so GetParam() can be used in a
    // member initialiser.
    RunningServer server{RunningServer::Options{.backend = GetParam()}};
};

INSTANTIATE_TEST_SUITE_P(Backends, UserApi, testing::ValuesIn(bothBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return nameOf(info.param); });

TEST_P(UserApi, ANewUserIsStoredUnverified)
{
    EXPECT_EQ(addUser("uid-1"), "success");
    appUser user = getUser("uid-1");
    EXPECT_EQ(user.username, "Sam Smoke");
    EXPECT_EQ(user.postcode, "SF1 2BB");
    EXPECT_EQ(user.phonenumber, "01632 960 000");
    EXPECT_EQ(user.measuring, 1);
    EXPECT_EQ(user.verified, 0);
    // Twelve zeros stand for a user not yet verified, in the same width as a real date.
    EXPECT_EQ(user.verifieddate, "000000000000");
}

TEST_P(UserApi, AddingAnExistingUserUpdatesTheDetailsButKeepsTheVerification)
{
    ASSERT_EQ(addUser("uid-2"), "success");
    // The date comes from the clock text in the server's options, not from the real clock, so it
    // can be compared exactly.
    ASSERT_EQ(verify("uid-2"), "202403151230");
    // The second call sends the same id with another name. It must change the name without putting
    // the verification back to 0 and zeros.
    EXPECT_EQ(addUser("uid-2", "Sam Renamed"), "success");
    appUser user = getUser("uid-2");
    EXPECT_EQ(user.username, "Sam Renamed");
    EXPECT_EQ(user.verified, 1);
    EXPECT_EQ(user.verifieddate, "202403151230");
}

TEST_P(UserApi, AnUnknownUserReadsAsTheDefaultRecord)
{
    // Two cases, an id nobody has and no id at all, must both give a readable default record
    // rather than an error.
    for (const Fields& fields : {Fields{{"userid", "nobody"}}, Fields{}}) {
        Fields withKey = fields;
        withKey.insert(withKey.begin(), {"key", server.apiKey()});
        appUser user = readAnswer<appUser>(server.postText(api("/getUser.php"), withKey));
        EXPECT_EQ(user.username, "");
        EXPECT_EQ(user.verified, 0);
        EXPECT_EQ(user.verifieddate, "000000000000");
    }
}

TEST_P(UserApi, AUserWithoutAnIdIsNotStored)
{
    std::string answer = server.postText(api("/addUser.php"), {{"key", server.apiKey()}, {"username", "No Id"}});
    // The wording of the refusal is left open. It only must not contain the word clients take for
    // success.
    EXPECT_EQ(answer.find("success"), std::string::npos) << answer;
    EXPECT_EQ(getUser("").username, "");
}

TEST_P(UserApi, TheVerificationDateIsWrittenOnceAndAnsweredTheSameAfterwards)
{
    ASSERT_EQ(addUser("uid-3"), "success");
    std::string first = verify("uid-3");
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos) << first;
    EXPECT_EQ(first, "202403151230");

    // A later minute on the clock does not move the date.
    server.options().clockText = "202512312359";
    // The new clock text is picked up by starting again. The restart also shows that the first
    // date is read from the database and not from memory.
    server.restart();
    EXPECT_EQ(verify("uid-3"), first);
    appUser user = getUser("uid-3");
    EXPECT_EQ(user.verified, 1);
    EXPECT_EQ(user.verifieddate, first);

    // An unknown id and an empty one both get an empty body, so no date is made up for a user who
    // is not there.
    EXPECT_EQ(verify("nobody"), "");
    EXPECT_EQ(verify(""), "");
}

TEST(UserApiClock, TheRealClockWritesTwelveDigitsOfUtcTime)
{
    std::string now = server::RecipeApi::utcMinute();
    // The length is asserted, not just expected, because substr throws when its start lies beyond
    // the end of the string.
    ASSERT_EQ(now.size(), 12u);
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
    // Digit strings of equal width sort as text in the same order as their numbers, so plain
    // string comparison is enough for these ranges.
    EXPECT_GE(now.substr(0, 4), "2024");
    EXPECT_LE(now.substr(4, 2), "12");
    EXPECT_LE(now.substr(8, 2), "23");
    EXPECT_LE(now.substr(10, 2), "59");
}

TEST_P(UserApi, DeletingAUserRemovesTheRecordAndTheSurvey)
{
    ASSERT_EQ(addUser("uid-4"), "success");
    ASSERT_EQ(editSurvey("uid-4", "great", {"5", "4", "3", "2", "1"}), "success");
    EXPECT_EQ(server.postText(api("/deleteUser.php"), {{"key", server.apiKey()}, {"userid", "uid-4"}}), "success");
    EXPECT_EQ(getUser("uid-4").username, "");
    surveyMap survey = getSurvey("uid-4");
    EXPECT_EQ(survey.comment, "");
    EXPECT_EQ(survey.recipes, 0);
    // Deleting the same user again finds no record, and that must not be reported as a success.
    std::string again = server.postText(api("/deleteUser.php"), {{"key", server.apiKey()}, {"userid", "uid-4"}});
    EXPECT_EQ(again.find("success"), std::string::npos);
}

TEST_P(UserApi, ASurveyIsSavedWholeAndReadBack)
{
    // No user uid-5 is ever added: a survey can be read and saved without a user record. Before
    // the first save it is blank but already carries the id asked for.
    surveyMap empty = getSurvey("uid-5");
    EXPECT_EQ(empty.userid, "uid-5");
    EXPECT_EQ(empty.comment, "");
    EXPECT_EQ(empty.recipes + empty.shoppinglist + empty.easeofuse + empty.layout + empty.price, 0);

    // The ampersand, the quotes and the line break each mean something in a form body or in JSON,
    // so one missed escape on the way in or out would change the comment.
    ASSERT_EQ(editSurvey("uid-5", "Love the ribs & the \"burnt ends\"\nMore fish!", {"5", "0", "3", "1", "2"}), "success");
    surveyMap saved = getSurvey("uid-5");
    EXPECT_EQ(saved.userid, "uid-5");
    EXPECT_EQ(saved.comment, "Love the ribs & the \"burnt ends\"\nMore fish!");
    EXPECT_EQ(saved.recipes, 5);
    EXPECT_EQ(saved.shoppinglist, 0);
    EXPECT_EQ(saved.easeofuse, 3);
    EXPECT_EQ(saved.layout, 1);
    EXPECT_EQ(saved.price, 2);

    // A second save replaces every answer, zeros included.
    ASSERT_EQ(editSurvey("uid-5", "", {"0", "two", "", "4", "1"}), "success");
    saved = getSurvey("uid-5");
    EXPECT_EQ(saved.comment, "");
    EXPECT_EQ(saved.recipes, 0);
    EXPECT_EQ(saved.shoppinglist, 0);
    EXPECT_EQ(saved.easeofuse, 0);
    EXPECT_EQ(saved.layout, 4);
    EXPECT_EQ(saved.price, 1);

    std::string noUser = server.postText(api("/editSurvey.php"), {{"key", server.apiKey()}, {"comment", "hi"}});
    EXPECT_EQ(noUser.find("success"), std::string::npos);
}

TEST_P(UserApi, ALongCommentIsKeptWhole)
{
    std::string comment;
    // The sentence is 46 characters with its last space, so the loop stops after 1087 rounds at
    // 50002. The comment ends in a space, which must survive as well.
    while (comment.size() < 50000)
        comment += "The brisket was superb, the ribs even better. ";
    ASSERT_EQ(editSurvey("uid-8", comment, {"5", "5", "5", "5", "5"}), "success");
    EXPECT_EQ(getSurvey("uid-8").comment, comment);
}

TEST_P(UserApi, UsageReportsCountEachIngredientAndEachStoreVisit)
{
    server::UserStore& users = server.server().users();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "101"}}), "success");
    EXPECT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "305"}}), "success");
    // -17 is a number but no ingredient, so it is an unknown item. Text that is no number and a
    // missing id both count as no item.
    EXPECT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "-17"}}), "unknown item");
    EXPECT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "chicken"}}), "no item");
    EXPECT_EQ(server.postText(api("/updateIngredientAdded.php"), {}), "no item");
    EXPECT_EQ(users.ingredientAddedCount(101).valueOr(-1), 3);
    EXPECT_EQ(users.ingredientAddedCount(305).valueOr(-1), 1);
    // The refused report left no count behind.
    EXPECT_EQ(users.ingredientAddedCount(-17).valueOr(-1), 0);

    EXPECT_EQ(users.storeVisitCount().valueOr(-1), 0);
    EXPECT_EQ(server.postText(api("/updateShop.php"), {{"key", server.apiKey()}}), "success");
    EXPECT_EQ(server.postText(api("/updateShop.php"), {{"key", server.apiKey()}}), "success");
    EXPECT_EQ(users.storeVisitCount().valueOr(-1), 2);
}

TEST_P(UserApi, ARestartKeepsUsersSurveysUsageAndTheKey)
{
    std::string key = server.apiKey();
    ASSERT_EQ(addUser("uid-6"), "success");
    ASSERT_EQ(verify("uid-6"), "202403151230");
    ASSERT_EQ(editSurvey("uid-6", "keep me", {"4", "4", "4", "4", "4"}), "success");
    ASSERT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "401"}}), "success");
    ASSERT_EQ(server.postText(api("/updateShop.php"), {{"key", key}}), "success");

    // All five kinds of data are written before this, and everything below is read from the server
    // started again on the same data.
    server.restart();

    EXPECT_EQ(server.apiKey(), key);
    appUser user = getUser("uid-6");
    EXPECT_EQ(user.username, "Sam Smoke");
    EXPECT_EQ(user.verified, 1);
    EXPECT_EQ(user.verifieddate, "202403151230");
    EXPECT_EQ(getSurvey("uid-6").comment, "keep me");
    // The store is asked for again through the server after the restart, not held in a reference
    // from before it.
    EXPECT_EQ(server.server().users().ingredientAddedCount(401).valueOr(-1), 1);
    EXPECT_EQ(server.server().users().storeVisitCount().valueOr(-1), 1);
    // Counting carries on from where it was.
    ASSERT_EQ(server.postText(api("/updateIngredientAdded.php"), {{"id", "401"}}), "success");
    EXPECT_EQ(server.server().users().ingredientAddedCount(401).valueOr(-1), 2);
}

TEST_P(UserApi, ConcurrentRequestsAllGetTheirAnswers)
{
    ASSERT_EQ(addUser("uid-7"), "success");
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int client = 0; client < 8; ++client) {
        clients.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // The ids go round 101, 102 and 103. In 25 rounds a client sends them 9, 8 and 8
                // times, so eight clients make 72, 64 and 64, which is 200 in all.
                std::string id = std::to_string(101 + (i % 3));
                auto counted = server.post(api("/updateIngredientAdded.php"), {{"id", id}});
                auto listed = server.post(api("/getRecipesCatListOrder.php"), {{"id", "1"}, {"idlist", ":1:"}});
                // All clients verify the same user, who has no date yet. Whichever request comes
                // first, each must be answered with the same one.
                auto verified = server.post(api("/updateUserVerified.php"), {{"key", server.apiKey()}, {"userid", "uid-7"}});
                // Each result is tested before it is read, since a request that failed to connect
                // has no response to look into.
                bool ok = counted && counted->status == 200 && counted->body == "success" && listed &&
                          listed->status == 200 && verified && verified->body == "202403151230";
                if (!ok)
                    ++failures;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failures.load(), 0);
    int total = 0;
    // A count that cannot be read adds 0, which leaves the total short of 200 and fails the test.
    for (int item : {101, 102, 103})
        total += server.server().users().ingredientAddedCount(item).valueOr(0);
    EXPECT_EQ(total, 8 * 25);
}

} // namespace
