// The mail queue and its sender without a mail server: claims that one
// sender only gets, leases that run out, the retry delays and giving up,
// sealed messages, and the thread waking when a mail is queued. The queue
// and the sender run on SQLite and on PostgreSQL.

#include "platform/files/Files.h"
#include "server/accounts/MailSeal.h"
#include "server/accounts/MailSender.h"
#include "server/accounts/PostgresMailQueue.h"
#include "server/accounts/SqliteMailQueue.h"
#include "tests/server/accounts/DirectAccountService.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace server::accounts {
namespace {

namespace fs = std::filesystem;
using Outcome = MailSendResult::Outcome;

// A folder that lasts as long as the object. Whatever uses files in it has to be declared after
// it, so that it is destroyed first.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "brazzly-mailqueue-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        // With an error code, remove_all reports a failure there and does not throw from the
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

std::unique_ptr<SqliteMailQueue> openQueue(const std::string& path)
{
    // The file is made with access for the owner only before SQLite opens it, so it never exists
    // with wider access.
    EXPECT_TRUE(platform::createOwnerOnlyFile(path).ok());
    auto queue = SqliteMailQueue::open(path);
    EXPECT_TRUE(queue.ok()) << queue.errorText();
    // Gives null when the queue did not open; the expectation above has then already recorded why.
    return queue ? std::move(*queue) : nullptr;
}

// Mail queues on one database, each opened as another instance would.
class QueueDatabase {
public:
    explicit QueueDatabase(test::Backend backend) : m_database(test::AccountDatabase::make(backend)) {}

    // Each call gives a separate queue on the same data: on SQLite another opening of the one
    // file, on PostgreSQL a queue with a new pool. Two calls therefore stand for two instances.
    std::unique_ptr<MailQueue> open()
    {
        if (m_database->backend() == test::Backend::sqlite)
            return openQueue(m_folder.path + "/accounts.sqlite");
        // The queue gets a reference to the pool, so the pool is kept here. A queue must not
        // outlive this object.
        m_pools.push_back(m_database->openPool());
        return std::make_unique<PostgresMailQueue>(*m_pools.back());
    }

    // Everything the queue stored, as the database holds it.
    std::string storedText()
    {
        std::string bytes;
        if (m_database->backend() == test::Backend::sqlite) {
            // In write-ahead mode recent rows may be only in the -wal file, so its bytes are
            // searched too. A file that cannot be read is passed over.
            for (const char* suffix : {"", "-wal"})
                if (auto text = platform::readFileText(m_folder.path + "/accounts.sqlite" + suffix))
                    bytes += *text;
            return bytes;
        }
        auto connection = platform::PostgresConnection::open(m_database->url());
        EXPECT_TRUE(connection) << connection.errorText();
        auto rows = connection->execute("SELECT name, recipient, message FROM account_mail_queue");
        EXPECT_TRUE(rows) << rows.errorText();
        // The expectation above does not stop the function, so the loop checks the result again
        // before it reads any rows.
        for (int row = 0; rows && row < rows->rowCount(); ++row)
            for (int column = 0; column < 3; ++column)
                bytes += std::string(rows->text(row, column)) + "\n";
        return bytes;
    }

private:
    TemporaryFolder m_folder;
    std::shared_ptr<test::AccountDatabase> m_database;
    std::vector<std::unique_ptr<platform::PostgresPool>> m_pools;
};

class MailQueues : public ::testing::TestWithParam<test::Backend> {
protected:
    QueueDatabase database{GetParam()};
};

// The name also goes into the subject and the link, so a test can tell from any of the three which
// mail it has. The message ends its header with an empty line, as a mail needs.
QueuedMail mailNamed(const std::string& name)
{
    QueuedMail mail;
    mail.name = name;
    mail.recipient = "cook@example.org";
    mail.message = "Subject: " + name + "\r\n\r\nhttp://127.0.0.1/auth/verify?code=" + name + "\r\n";
    return mail;
}

// Every call draws a new random key, so two seals made here cannot open each other's text. A test
// that needs the same key twice must keep the seal.
MailSeal freshSeal()
{
    MailSeal::Key key{};
    randombytes_buf(key.data(), key.size());
    return MailSeal(key);
}

// Answers each send with the next outcome of its script; the last repeats.
class ScriptedTransport : public MailTransport {
public:
    // The script needs at least one outcome, because send always reads an entry from it.
    explicit ScriptedTransport(std::vector<Outcome> script) : m_script(std::move(script)) {}

    MailSendResult send(const QueuedMail& mail) override
    {
        std::lock_guard lock(m_mutex);
        // The number of mails sent so far is the index, held at the last entry. With a script of
        // two, the third send has min(2, 1) = 1 and gets the second outcome again.
        const Outcome outcome = m_script[std::min(m_sent.size(), m_script.size() - 1)];
        m_sent.push_back(mail);
        return {outcome, outcome == Outcome::refused ? "SMTP 550: no such mailbox" : "SMTP 451: try later"};
    }
    std::string describe() const override { return "a script"; }

    // Returns a copy taken under the lock, since the sender's thread may be adding to the list.
    std::vector<QueuedMail> sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    std::mutex m_mutex;
    std::vector<Outcome> m_script;
    std::vector<QueuedMail> m_sent;
};

struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    MailSender::LogSink sink()
    {
        // The function keeps a pointer to this object, so the log must outlive the sender it is
        // given to. The tests declare it before the sender for that reason.
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool has(const std::string& part)
    {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
    }
};

TEST_P(MailQueues, TwoInstancesClaimingAtOnceGetEachMailOnce)
{
    auto first = database.open();
    auto second = database.open();
    ASSERT_TRUE(first && second);
    constexpr int mails = 200;
    // All mails are due at 0 and claimed at 10 with a lease of 60 seconds. The time passed in
    // never moves on, so no lease can run out and make a second claim right.
    for (int i = 0; i < mails; ++i)
        ASSERT_TRUE(first->enqueue(mailNamed("m" + std::to_string(i)), 0).ok());

    std::mutex mutex;
    std::vector<std::int64_t> claimed;
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s) {
        senders.emplace_back([&, s] {
            // Four threads share two queues, two on each, so claims compete both within an
            // instance and between instances.
            MailQueue& queue = s % 2 ? *second : *first;
            // Bounded, so a queue that hands a mail out twice ends too.
            for (int turn = 0; turn <= mails; ++turn) {
                auto mail = queue.claimNextDue("sender" + std::to_string(s), 10, 60'000);
                ASSERT_TRUE(mail.ok()) << mail.errorText();
                if (!*mail)
                    return;
                std::lock_guard lock(mutex);
                claimed.push_back((*mail)->id);
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    // The total shows that no mail was left over, and the number of different ids shows that none
    // was handed out twice.
    EXPECT_EQ(claimed.size(), std::size_t{mails});
    EXPECT_EQ(std::set<std::int64_t>(claimed.begin(), claimed.end()).size(), std::size_t{mails})
        << "a mail claimed twice";
}

TEST_P(MailQueues, AClaimIsALeaseAndARetryWaitsItsTime)
{
    auto queue = database.open();
    ASSERT_TRUE(queue);
    auto id = queue->enqueue(mailNamed("a"), 1'000);
    ASSERT_TRUE(id.ok());
    // The star takes the value out of the result. What remains is itself optional, as an empty
    // queue has no next time.
    EXPECT_EQ(*queue->nextWake(), std::optional<std::int64_t>(1'000));

    // Claimed at 1000 for 500 ms, the mail is held until 1500: a claim at 1499 finds nothing and
    // one at 1500 succeeds.
    auto claimed = queue->claimNextDue("dead", 1'000, 500);
    ASSERT_TRUE(claimed.ok() && *claimed);
    // The claim itself counts as an attempt, so a sender that dies before it reports back has
    // still used one up.
    EXPECT_EQ((*claimed)->attempts, 1);
    EXPECT_EQ((*claimed)->name, "a");
    EXPECT_FALSE(*queue->claimNextDue("other", 1'499, 500)) << "held until the lease runs out";
    EXPECT_EQ(*queue->nextWake(), std::optional<std::int64_t>(1'500));

    auto retaken = queue->claimNextDue("other", 1'500, 500);
    ASSERT_TRUE(retaken.ok() && *retaken) << "a dead sender's claim runs out";
    EXPECT_EQ((*retaken)->attempts, 2);

    // The retry ends the holder's lease as well as setting the time: nobody gets the mail at 8999,
    // not even its last holder, and it is free again at 9000.
    ASSERT_TRUE(queue->retryAt(*id, "other", 9'000).ok());
    EXPECT_FALSE(*queue->claimNextDue("other", 8'999, 500));
    EXPECT_EQ(*queue->nextWake(), std::optional<std::int64_t>(9'000));
    ASSERT_TRUE(*queue->claimNextDue("other", 9'000, 500));

    // Removing under a name that no longer holds the mail is not an error; it just changes
    // nothing. A slow sender whose lease ran out thus cannot delete a mail another one is working
    // on.
    ASSERT_TRUE(queue->remove(*id, "dead").ok());
    EXPECT_EQ(*queue->size(), 1) << "only the holder removes it";
    ASSERT_TRUE(queue->remove(*id, "other").ok());
    EXPECT_EQ(*queue->size(), 0);
    EXPECT_FALSE(*queue->nextWake());
}

class MailSenderTest : public ::testing::TestWithParam<test::Backend> {
protected:
    MailDeliverySettings timings()
    {
        MailDeliverySettings settings;
        settings.firstRetry = std::chrono::milliseconds(1'000);
        settings.longestRetry = std::chrono::milliseconds(3'000);
        settings.giveUpAfter = std::chrono::milliseconds(20'000);
        // Ten minutes is far more than the tests move the clock, so a lease running out never
        // mixes with the retry times.
        settings.lease = std::chrono::milliseconds(600'000);
        return settings;
    }

    QueueDatabase database{GetParam()};
    // Opened from the database above, and therefore declared after it: the queue is destroyed
    // before the pool or folder it uses.
    std::unique_ptr<MailQueue> queue = database.open();
    // The senders read this through a reference, so a test moves time by assigning to it.
    std::int64_t now = 0;
    LogLines log;
};

TEST_P(MailSenderTest, RetriesAfterDoublingDelaysUpToTheLongestAndGivesUpPastTheLimit)
{
    ScriptedTransport transport({Outcome::retry});
    MailSender sender(*queue, transport, freshSeal(), timings(), [&] { return now; }, log.sink());
    ASSERT_TRUE(sender.enqueue(mailNamed("20231114-221320-0001-abcd-reset.eml")).ok());

    std::vector<std::int64_t> attemptTimes;
    for (int round = 0; round < 20; ++round) {
        auto wake = queue->nextWake();
        ASSERT_TRUE(wake.ok());
        if (!*wake)
            break;
        // A moment before the due time nothing may go out. In the first round this is -1, as the
        // mail is queued at 0.
        now = **wake - 1;
        EXPECT_EQ(sender.sendDue(), 0) << "not before it is due, at " << now;
        now = **wake;
        const std::size_t before = transport.sent().size();
        sender.sendDue();
        // A time is noted only if the transport was really called.
        if (transport.sent().size() > before)
            attemptTimes.push_back(now);
    }
    // The waits are 1000, 2000 and then 3000, where doubling would give 4000 but the longest is
    // 3000. The eighth try is at 18000; a ninth would fall at 21000, past the limit of 20000, so
    // the mail is given up.
    EXPECT_EQ(attemptTimes, (std::vector<std::int64_t>{0, 1'000, 3'000, 6'000, 9'000, 12'000, 15'000, 18'000}));
    EXPECT_EQ(*queue->size(), 0);
    EXPECT_TRUE(log.has("mail: 20231114-221320-0001-abcd-reset.eml given up after 8 attempt(s): SMTP 451"));
    // The seventh try is at 15000 and the next at 18000, which is the 3.0 seconds in the line.
    EXPECT_TRUE(log.has("not sent (attempt 7): SMTP 451: try later; next try in 3.0 s"));
}

TEST_P(MailSenderTest, ASentMailLeavesTheQueueAndARefusedOneIsGivenUpAtOnce)
{
    struct Case {
        const char* name;
        std::vector<Outcome> script;
        std::size_t sends;
        const char* logged;
    };
    // The second outcome of the refused case is there to catch a mistake: if a refused mail were
    // tried again, it would be sent and the count would be 2 and not 1.
    const Case cases[] = {
        {"sent", {Outcome::sent}, 1, "mail: m.eml sent"},
        {"4xx then 2xx", {Outcome::retry, Outcome::sent}, 2, "mail: m.eml sent"},
        {"5xx", {Outcome::refused, Outcome::sent}, 1, "mail: m.eml given up after 1 attempt(s): SMTP 550"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder caseFolder;
        // Each case has a queue, log and transport of its own, so a mail left over from one cannot
        // change the counts of the next.
        auto caseQueue = openQueue(caseFolder.path + "/accounts.sqlite");
        ScriptedTransport transport(c.script);
        LogLines caseLog;
        now = 0;
        MailSender sender(*caseQueue, transport, freshSeal(), timings(), [&] { return now; }, caseLog.sink());
        ASSERT_TRUE(sender.enqueue(mailNamed("m.eml")).ok());
        // Five rounds cover the times 0 to 4000. The first retry is due at 1000, so the second
        // round picks it up and the rest must find nothing to do.
        for (int round = 0; round < 5; ++round) {
            sender.sendDue();
            now += 1'000;
        }
        EXPECT_EQ(transport.sent().size(), c.sends);
        EXPECT_EQ(*caseQueue->size(), 0);
        EXPECT_TRUE(caseLog.has(c.logged));
    }
}

TEST_P(MailSenderTest, TheQueueHoldsTheMessageSealedAndTheTransportGetsItWhole)
{
    ScriptedTransport transport({Outcome::sent});
    MailSender sender(*queue, transport, freshSeal(), timings(), [&] { return now; }, log.sink());
    const QueuedMail mail = mailNamed("secret-code-1234");
    ASSERT_TRUE(sender.enqueue(mail).ok());

    // Read before the mail is sent, because sending takes it out of the queue.
    const std::string bytes = database.storedText();
    // The search includes the start of the link because the bare name is stored readable, as the
    // next check confirms, and would be found either way.
    EXPECT_EQ(bytes.find("verify?code=secret-code-1234"), std::string::npos) << "the link is in the clear";
    EXPECT_NE(bytes.find("secret-code-1234"), std::string::npos) << "the name stays readable";

    sender.sendDue();
    ASSERT_EQ(transport.sent().size(), 1u);
    EXPECT_EQ(transport.sent()[0].message, mail.message);
    EXPECT_EQ(transport.sent()[0].recipient, mail.recipient);

    // A queue left by a server with another key is given up, not sent garbled.
    ASSERT_TRUE(queue->enqueue(mailNamed("foreign"), now).ok());
    sender.sendDue();
    EXPECT_EQ(transport.sent().size(), 1u);
    EXPECT_TRUE(log.has("mail: foreign given up after 1 attempt(s): a queued mail is not sealed text"));
}

TEST(MailSeal, OpensOnlyWhatItSealedUnchanged)
{
    MailSeal seal = freshSeal();
    const std::string sealed = seal.seal("Subject: hi\r\n\r\nbody\r\n");
    EXPECT_EQ(*seal.open(sealed), "Subject: hi\r\n\r\nbody\r\n");
    EXPECT_NE(seal.seal("same"), seal.seal("same")) << "a fresh nonce each time";
    EXPECT_FALSE(freshSeal().open(sealed).ok()) << "another key";
    std::string changed = sealed;
    // Swaps one character in the middle for one that is sure to differ: an A becomes B, anything
    // else becomes A.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(seal.open(changed).ok());

    TemporaryFolder folder;
    auto made = MailSeal::loadOrCreate(folder.path + "/mail-queue.key");
    ASSERT_TRUE(made.ok()) << made.errorText();
    // Loosened by hand, it is tightened when it is read again.
    fs::permissions(folder.path + "/mail-queue.key", fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    // The second call finds the file of the first and must read the same key, or mails queued
    // before a restart could not be opened after it.
    auto again = MailSeal::loadOrCreate(folder.path + "/mail-queue.key");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again->open(made->seal("kept")), "kept") << "the key file is read back";
    // The comparison is exact over all permission bits, so the added group and other rights must
    // be gone and the owner's must remain.
    EXPECT_EQ(fs::status(folder.path + "/mail-queue.key").permissions() & fs::perms::all, fs::perms::owner_read |
                                                                                              fs::perms::owner_write);

    // A key file given by flag, shared by instances, is read as it is,
    // never made; anything but a key is refused.
    auto shared = MailSeal::readFrom(folder.path + "/mail-queue.key");
    ASSERT_TRUE(shared.ok()) << shared.errorText();
    EXPECT_EQ(*shared->open(made->seal("shared")), "shared");
    EXPECT_FALSE(MailSeal::readFrom(folder.path + "/missing.key").ok());
    // A missing file must stay missing. If each instance made a key of its own, none could open
    // what the others queued.
    EXPECT_FALSE(fs::exists(folder.path + "/missing.key"));
    // These are 63 and 66 times the letter a, 64 times g, which is not a hexadecimal digit, and an
    // empty file.
    for (const std::string& text : {std::string(63, 'a'), std::string(66, 'a'), std::string(64, 'g'), std::string()}) {
        ASSERT_TRUE(platform::writeFileAtomically(folder.path + "/bad.key", text, platform::Access::OwnerOnly).ok());
        EXPECT_FALSE(MailSeal::readFrom(folder.path + "/bad.key").ok()) << text;
    }
}

TEST_P(MailSenderTest, TheThreadWakesWhenAMailIsQueuedAndStopsPromptly)
{
    ScriptedTransport transport({Outcome::sent});
    MailDeliverySettings settings = timings();
    // With a poll of ten minutes, a mail sent within ten seconds can only be due to the wake-up
    // from enqueue.
    settings.poll = std::chrono::milliseconds(600'000);
    MailSender sender(*queue, transport, freshSeal(), settings, MailSender::unixMilliseconds, log.sink());
    sender.start();
    // Lets the thread go through the empty queue once, so that it is idle when the mail comes.
    ASSERT_TRUE(sender.waitUntilTried(std::chrono::seconds(10)));
    ASSERT_TRUE(sender.enqueue(mailNamed("prompt")).ok());
    EXPECT_TRUE(sender.waitUntilTried(std::chrono::seconds(10))) << "the sender slept on";
    ASSERT_EQ(transport.sent().size(), 1u);
    EXPECT_EQ(*queue->size(), 0);

    const auto start = std::chrono::steady_clock::now();
    sender.stop();
    // Five seconds leaves room for a slow machine and is still far below the poll of ten minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "stop waited for the poll";
}

// Holds each send until the test lets it go.
class HeldTransport : public MailTransport {
public:
    MailSendResult send(const QueuedMail&) override
    {
        std::unique_lock lock(m_mutex);
        // The condition is checked before waiting, so a release that came first is not missed, and
        // a spurious wake-up does not let the mail through.
        m_released.wait(lock, [&] { return m_open; });
        return {};
    }
    std::string describe() const override { return "a held door"; }
    // A cancelled send returns at once and does not hang until the test calls release.
    void cancel() override { release(); }
    void release()
    {
        {
            // The lock covers only the change of the flag and is given up before the notify, so
            // the woken thread can take it straight away. Once open, the door stays open for later
            // sends.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
};

TEST_P(MailSenderTest, WaitingForTheQueuedMailsWaitsForTheTryInProgress)
{
    HeldTransport transport;
    MailSender sender(*queue, transport, freshSeal(), timings(), MailSender::unixMilliseconds, log.sink());
    sender.start();
    ASSERT_TRUE(sender.enqueue(mailNamed("held")).ok());
    // The claimed mail is still in the transport's hands, so waiting must run into its time limit
    // and say so. A wait that only looked for due mails would return true here.
    EXPECT_FALSE(sender.waitUntilTried(std::chrono::milliseconds(200))) << "the mail is still being sent";
    transport.release();
    EXPECT_TRUE(sender.waitUntilTried(std::chrono::seconds(10)));
    EXPECT_EQ(*queue->size(), 0);
}

// Tests written with TEST_P run only once their suite is given its parameters.
BRAZZLY_ON_EACH_BACKEND(MailQueues);
BRAZZLY_ON_EACH_BACKEND(MailSenderTest);

TEST(MailOutboxListing, ShowsEveryMailQueuedBeforeIt)
{
    test::DirectAccountService service;
    std::vector<std::string> addresses;
    for (int i = 0; i < 20; ++i) {
        addresses.push_back("cook" + std::to_string(i) + "@example.org");
        service.signUp(addresses.back(), "a fine password", "192.0.2." + std::to_string(i + 1));
        ASSERT_EQ(service.call("sendPasswordReset", {{"email", addresses.back()}}, "192.0.2." + std::to_string(i + 1))
                      .status,
                  200);
    }
    AccountRequest listing;
    listing.method = "GET";
    listing.path = "/auth/outbox.json";
    // The test does not wait for the sender first, so the listing itself has to account for mails
    // that are still on their way.
    AccountReply reply = service.service().handle(listing);
    ASSERT_EQ(reply.status, 200);
    auto mails = nlohmann::json::parse(reply.body)["mails"];
    std::set<std::string> listed;
    for (const auto& mail : mails)
        listed.insert(mail["to"].get<std::string>());
    // Sets are compared, so the order of the listing does not matter, but each of the twenty
    // addresses must be there and no other.
    EXPECT_EQ(listed, std::set<std::string>(addresses.begin(), addresses.end()));
}

} // namespace
} // namespace server::accounts
