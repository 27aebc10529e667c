// The service of several instances when part of it fails: an instance
// killed (SIGKILL, a machine that dies) under a stream of writes, the
// database stopped for a few seconds under load, and instances starting at
// the same moment on an empty database. Whatever was answered 2xx is in the
// database afterwards.

#include "FormRequests.h"
#include "ServiceCluster.h"

#include "platform/postgres/PostgresRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace brazzly::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One survey as sent or as stored. The defaulted comparison covers both fields, so a row with the
// right comment but a wrong recipe count is treated as lost.
struct Survey {
    std::string comment;
    int recipes = 0;
    bool operator==(const Survey&) const = default;
};

// What one stream of writes sent and what it was answered.
struct Tally {
    // Keyed by userid and filled only after a success answer, so each entry is a promise the
    // database has to keep.
    std::map<std::string, Survey> surveys; // answered "success"
    std::map<int, int> addedAnswered, addedSent;
    int visitsAnswered = 0, visitsSent = 0;
    int answered = 0;
    int unavailable = 0;          // 503 with Retry-After
    std::vector<std::string> odd; // any other answer: status and body
    Clock::time_point lastRefusal{};

    // Merges just what the database check needs. The answer totals, odd answers and last refusal
    // stay per stream, where the tests read them. insert keeps an existing entry, so userids must
    // differ between streams; the stream name in front of them sees to that.
    void add(const Tally& other)
    {
        surveys.insert(other.surveys.begin(), other.surveys.end());
        for (const auto& [item, n] : other.addedAnswered)
            addedAnswered[item] += n;
        for (const auto& [item, n] : other.addedSent)
            addedSent[item] += n;
        visitsAnswered += other.visitsAnswered;
        visitsSent += other.visitsSent;
    }
};

// Survey and usage writes to one origin, one after the other, until stopped.
class WriteStream {
public:
    WriteStream(std::string origin, std::string key, std::string name)
        : m_origin(std::move(origin)), m_key(std::move(key)), m_name(std::move(name))
    {
    }
    // Joins the thread even when a failed ASSERT leaves the test early; destroying a joinable
    // std::thread would end the whole test program.
    ~WriteStream() { stop(); }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    // Returns after the request under way has been answered and noted. A second call, such as the
    // one from the destructor, finds nothing to join and does nothing.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The worker changes the tally without a lock, so read it only after stop() has joined the
    // thread.
    const Tally& tally() const { return m_tally; }

private:
    void run()
    {
        // Rotates through the three kinds of write: n = 0, 3, 6 send surveys, 1, 4, 7 ingredient
        // counts and 2, 5, 8 store visits.
        for (int n = 0; !m_stop; ++n) {
            switch (n % 3) {
            case 0: {
                const std::string userid = m_name + "-" + std::to_string(n);
                // The values vary with n so that a mixed-up row shows. Since n is a multiple of 3
                // here, n % 6 alternates between 0 and 3: n = 3 sends "comment 23757" with 3
                // recipes.
                Survey survey{"comment " + std::to_string(n * 7919), n % 6};
                if (note(postForm(m_origin, "/api/editSurvey.php",
                                  {{"key", m_key}, {"userid", userid}, {"comment", survey.comment},
                                   {"recipes", std::to_string(survey.recipes)}})))
                    m_tally.surveys[userid] = survey;
                break;
            }
            case 1: {
                // Spreads the counts over items 101 to 105: n = 1, 4, 7, 10, 13 give 102, 105,
                // 103, 101, 104.
                const int item = 101 + n % 5;
                // Counted before the request goes out, because a write may reach the database
                // although its answer is lost. That makes the sent count the upper bound and the
                // answered count the lower one.
                ++m_tally.addedSent[item];
                if (note(postForm(m_origin, "/api/updateIngredientAdded.php", {{"id", std::to_string(item)}})))
                    ++m_tally.addedAnswered[item];
                break;
            }
            default:
                ++m_tally.visitsSent;
                if (note(postForm(m_origin, "/api/updateShop.php", {{"key", m_key}})))
                    ++m_tally.visitsAnswered;
            }
        }
    }

    // Sorts one answer into the tally and tells the caller whether the write was promised. Status
    // 200 alone isn't enough; the body must be exactly "success". A 503 without Retry-After counts
    // as odd, and so does status 0.
    bool note(const FormAnswer& answer)
    {
        if (answer.status == 200 && answer.body == "success") {
            ++m_tally.answered;
            return true;
        }
        // Set for every answer that isn't a success, odd ones included, so a test can tell when
        // the trouble ended.
        m_tally.lastRefusal = Clock::now();
        if (answer.status == 503 && !answer.header("Retry-After").empty())
            ++m_tally.unavailable;
        else if (m_tally.odd.size() < 20)
            m_tally.odd.push_back(std::to_string(answer.status) + " " + answer.body.substr(0, 200));
        // Not a tight loop against an instance that is away.
        if (answer.status == 0 || answer.status == 503)
            std::this_thread::sleep_for(20ms);
        return false;
    }

    std::string m_origin;
    std::string m_key;
    std::string m_name;
    // Atomic because the test's thread sets it while the worker polls it between requests.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    Tally m_tally;
};

// One database server serves the whole suite, while each cluster gets a database of its own, so
// rows from one test can't disturb the counts of another.
class ServiceUnderFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto started = testing::TestPostgresServer::start();
        ASSERT_TRUE(started) << started.errorText();
        postgres = std::move(*started);
    }

    static void TearDownTestSuite() { postgres.reset(); }

    // A failed suite setup leaves the pointer null; this makes each test fail with a clear message
    // before its body dereferences it.
    void SetUp() override { ASSERT_TRUE(postgres) << "no database server"; }

    // Each call gives a new name, even within one test, because it advances the shared counter. It
    // can be const since that counter is static.
    std::string databaseName() const
    {
        return "failure_" + std::to_string(++databases);
    }

    // Every write answered 2xx is in the database; no count is above what was sent.
    static void expectInDatabase(const ServiceCluster& cluster, const Tally& writes)
    {
        auto surveys = cluster.query("SELECT userid, comment, recipes FROM survey");
        ASSERT_TRUE(surveys) << surveys.errorText();
        std::map<std::string, Survey> stored;
        // A null recipe count becomes -1, which no stream sends, so such a row can't match an
        // answered survey.
        for (int row = 0; row < surveys->rowCount(); ++row)
            stored[std::string(surveys->text(row, 0))] =
                Survey{std::string(surveys->text(row, 1)), static_cast<int>(surveys->integer(row, 2).value_or(-1))};
        // Looks only from answered surveys to stored rows. Extra rows are accepted, as a survey
        // may have been stored just before its instance died without answering.
        for (const auto& [userid, survey] : writes.surveys) {
            auto found = stored.find(userid);
            EXPECT_TRUE(found != stored.end() && found->second == survey) << "the survey of " << userid << " is lost";
        }

        // Adds up the rows per item, so the check holds whether an item's count sits in one row or
        // several.
        auto added = cluster.query("SELECT item, sum(times_added) FROM ingredient_usage GROUP BY item");
        ASSERT_TRUE(added) << added.errorText();
        std::map<int, std::int64_t> counted;
        for (int row = 0; row < added->rowCount(); ++row)
            counted[static_cast<int>(added->integer(row, 0).value_or(0))] = added->integer(row, 1).value_or(0);
        // Walks the sent counts because every answered item is also a sent one. With 10 sent and 8
        // answered, a stored 8, 9 or 10 passes; 7 means a lost count and 11 a double one. An item
        // without rows reads as 0.
        for (const auto& [item, sent] : writes.addedSent) {
            EXPECT_GE(counted[item], writes.addedAnswered.contains(item) ? writes.addedAnswered.at(item) : 0)
                << "ingredient " << item << " lost a count";
            EXPECT_LE(counted[item], sent) << "ingredient " << item << " counted more than was sent";
        }
        auto visits = cluster.query("SELECT count(*) FROM store_visit");
        ASSERT_TRUE(visits) << visits.errorText();
        // The fallback of -1 makes an unreadable count fail even if no visit was answered.
        EXPECT_GE(visits->integer(0, 0).value_or(-1), writes.visitsAnswered) << "a store visit was lost";
        EXPECT_LE(visits->integer(0, 0).value_or(0), writes.visitsSent);
    }

    static inline std::unique_ptr<testing::TestPostgresServer> postgres;
    static inline int databases = 0;
};

TEST_F(ServiceUnderFailure, InstanceKilledUnderWritesLosesNothingAnsweredAndTheOthersKeepAnswering)
{
    ServiceCluster cluster(*postgres, databaseName(), 3);
    auto started = cluster.start();
    ASSERT_TRUE(started) << started.errorText();

    // Two streams per instance, pushed in instance order, so index / 2 gives the instance back
    // later: 0 and 1 belong to instance 0, 2 and 3 to 1, 4 and 5 to 2. Names such as "i1c0" keep
    // the userids apart.
    std::vector<std::unique_ptr<WriteStream>> streams;
    for (int instance = 0; instance < 3; ++instance)
        for (int client = 0; client < 2; ++client)
            streams.push_back(std::make_unique<WriteStream>(cluster.instance(instance).origin(), cluster.apiKey(),
                                                            "i" + std::to_string(instance) + "c" + std::to_string(client)));
    // Reads through nginx, which must step round the dead instance.
    std::atomic<bool> reading{true};
    std::atomic<int> frontReads{0};
    // Not guarded: the reader thread alone writes it, and the test looks at it only after the
    // join.
    std::vector<std::string> frontFailures;
    std::thread reader([&] {
        while (reading) {
            FormAnswer answer = getPath(cluster.front(), "/api/getRecipeCategories.php");
            if (answer.status == 200)
                ++frontReads;
            else if (frontFailures.size() < 10)
                frontFailures.push_back(std::to_string(answer.status) + " " + answer.body.substr(0, 200));
        }
    });
    for (auto& stream : streams)
        stream->start();
    // Lets writes get going first, so that the kill is likely to hit requests under way.
    std::this_thread::sleep_for(700ms);
    const int killed = 1;
    cluster.instance(killed).kill();
    std::this_thread::sleep_for(1500ms);
    for (auto& stream : streams)
        stream->stop();
    reading = false;
    reader.join();

    Tally all;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Tally& tally = streams[i]->tally();
        // Merged before the skip below, since writes the killed instance answered before it died
        // must survive too.
        all.add(tally);
        // Streams to the dead instance are bound to collect failed requests, so the checks for
        // undisturbed service apply to the other two instances only.
        if (static_cast<int>(i) / 2 == killed)
            continue;
        SCOPED_TRACE("a stream to instance " + std::to_string(i / 2));
        // front() is evaluated only when the check fails, and then the list has an entry.
        EXPECT_TRUE(tally.odd.empty()) << tally.odd.front();
        EXPECT_EQ(tally.unavailable, 0);
        EXPECT_GT(tally.answered, 0);
    }
    EXPECT_TRUE(frontFailures.empty()) << "through nginx: " << frontFailures.front();
    // Without this, a reader that never got an answer in could pass as one without failures.
    EXPECT_GT(frontReads.load(), 0);
    // The survivors kept writing after the kill.
    for (int instance : {0, 2})
        EXPECT_EQ(postForm(cluster.instance(instance).origin(), "/api/updateShop.php", {{"key", cluster.apiKey()}}).body,
                  "success");
    expectInDatabase(cluster, all);
    std::cout << "kill -9 under writes: " << all.surveys.size() << " surveys and " << all.visitsAnswered
              << " visits answered; " << frontReads.load() << " reads through nginx\n";
}

TEST_F(ServiceUnderFailure, DatabaseStoppedUnderLoadGivesRetryAfterThenRecoversWithNothingAnsweredLost)
{
    // The retry time is set explicitly so that the header can be compared with a known "3" below.
    ServiceCluster cluster(*postgres, databaseName(), 2, {"--retry-after", "3"});
    auto started = cluster.start();
    ASSERT_TRUE(started) << started.errorText();

    std::vector<std::unique_ptr<WriteStream>> streams;
    for (int instance = 0; instance < 2; ++instance)
        for (int client = 0; client < 2; ++client)
            streams.push_back(std::make_unique<WriteStream>(cluster.instance(instance).origin(), cluster.apiKey(),
                                                            "i" + std::to_string(instance) + "c" + std::to_string(client)));
    for (auto& stream : streams)
        stream->start();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(postgres->stop());
    std::this_thread::sleep_for(1s);
    // While it is away: refused for now, with when to come back.
    for (int instance = 0; instance < 2; ++instance) {
        SCOPED_TRACE(instance);
        // Taken once for both requests, so the health check and the write together must finish
        // within 5 seconds.
        const auto asked = Clock::now();
        FormAnswer health = getPath(cluster.instance(instance).origin(), "/health");
        EXPECT_EQ(health.status, 503) << health.body;
        FormAnswer write = postForm(cluster.instance(instance).origin(), "/api/updateShop.php", {{"key", cluster.apiKey()}});
        EXPECT_EQ(write.status, 503) << write.body;
        EXPECT_EQ(write.header("Retry-After"), "3");
        EXPECT_LT(Clock::now() - asked, 5s) << "an answer waited for the database";
    }
    // With the 1 second before the checks, this keeps the database away for at least 3 seconds.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(postgres->restart());
    // The common starting point for recovery: the 10 second limit is shared by both instances, and
    // the streams' last refusals are measured from it.
    const auto back = Clock::now();
    // Back within a few seconds, by itself.
    for (int instance = 0; instance < 2; ++instance) {
        FormAnswer health;
        while (Clock::now() - back < 10s) {
            health = getPath(cluster.instance(instance).origin(), "/health");
            if (health.status == 200)
                break;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(health.status, 200) << "instance " << instance << " did not recover: " << health.body;
    }
    // Leaves the streams running after recovery, so a refusal that lingers would still be
    // recorded.
    std::this_thread::sleep_for(1s);
    for (auto& stream : streams)
        stream->stop();

    Tally all;
    int refused = 0;
    for (auto& stream : streams) {
        const Tally& tally = stream->tally();
        all.add(tally);
        refused += tally.unavailable;
        // A dropped connection gives status 0 and lands in the odd list, so clients must get a
        // proper 503 all through the outage.
        EXPECT_TRUE(tally.odd.empty()) << "neither a success nor a 503 with Retry-After: " << tally.odd.front();
        // The difference is negative when the last refusal came before the restart, or when there
        // was none and the time is still at its default; both pass.
        EXPECT_LT(tally.lastRefusal - back, 5s) << "still refusing writes long after the database came back";
    }
    // Shows that the outage really reached the streams; otherwise the recovery checks would prove
    // nothing.
    EXPECT_GT(refused, 0) << "no write was refused while the database was away";
    expectInDatabase(cluster, all);
    std::cout << "database away for 3 s: " << refused << " writes answered 503, " << all.surveys.size()
              << " surveys answered in all\n";
}

TEST_F(ServiceUnderFailure, InstancesStartingTogetherOnAnEmptyDatabaseMigrateOnceAndLoadOneCatalogue)
{
    // One instance alone: what the tables hold after one load.
    ServiceCluster alone(*postgres, databaseName() + "_alone", 1);
    ASSERT_TRUE(alone.prepare());
    ASSERT_TRUE(alone.instance(0).start());
    // Gives one row: three row counts and a text of all tracks with their versions, in the form
    // "a:2,b:5". The ORDER BY inside string_agg fixes the order, so the texts can be compared
    // directly.
    const std::string counts = "SELECT (SELECT count(*) FROM recipe), (SELECT count(*) FROM recipe_category), "
                               "(SELECT count(*) FROM ingredient), (SELECT string_agg(track || ':' || version, ',' "
                               "ORDER BY track) FROM schema_track)";
    auto expected = alone.query(counts);
    ASSERT_TRUE(expected) << expected.errorText();
    // An empty catalogue here would make the later comparisons pass with 0 equal to 0.
    ASSERT_GT(expected->integer(0, 0).value_or(0), 0) << "one instance loaded no catalogue";
    const std::string tracks(expected->text(0, 3));

    // A clash between starting instances depends on timing, so the start is repeated three times,
    // each on a new database.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ServiceCluster together(*postgres, databaseName() + "_" + std::to_string(round), 3);
        ASSERT_TRUE(together.prepare());
        // Launches all three before waiting for any. Waiting inside this loop would let the first
        // instance finish its migration alone, and nothing would compete.
        for (int instance = 0; instance < 3; ++instance)
            ASSERT_TRUE(together.instance(instance).launch());
        for (int instance = 0; instance < 3; ++instance) {
            auto serving = together.instance(instance).waitUntilServing(60s);
            EXPECT_TRUE(serving) << serving.errorText();
        }
        auto got = together.query(counts);
        ASSERT_TRUE(got) << got.errorText();
        // Doubled loading would show as larger counts than the single instance's. The fourth
        // column is text and is compared on its own.
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(got->integer(0, column), expected->integer(0, column)) << "column " << column;
        EXPECT_EQ(std::string(got->text(0, 3)), tracks);
        std::string first;
        for (int instance = 0; instance < 3; ++instance) {
            // An instance that failed to serve has already been reported above; asking it again
            // would only add follow-on failures.
            if (!together.instance(instance).running())
                continue;
            FormAnswer answer = getPath(together.instance(instance).origin(), "/api/getRecipeCategories.php");
            EXPECT_EQ(answer.status, 200);
            // The first answer becomes the reference, and the bodies must match it byte for byte,
            // so a different order of categories fails as well.
            if (first.empty())
                first = answer.body;
            EXPECT_EQ(answer.body, first) << "instance " << instance << " answers another catalogue";
        }
    }
}

} // namespace
} // namespace brazzly::e2e
