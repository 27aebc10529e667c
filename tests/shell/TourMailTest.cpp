// The tour's errands outside the app: following a link from the account
// service's mail outbox (against a small loopback server standing in for
// the service), and the run's own ${RUN} text.

#include "TourAppFixture.h"

#include "shell/MailedLinks.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace brazzly::shell::testing {
namespace {

// Serves /auth/outbox.json and /auth/verify and notes the codes asked for.
class OutboxServer {
public:
    OutboxServer()
    {
        // The handlers run on the server's threads while the test changes the answers from its
        // own, so each takes the mutex before it touches the shared fields.
        m_server.Get("/auth/outbox.json", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            response.status = m_outboxStatus;
            response.set_content(m_outbox, "application/json");
        });
        m_server.Get("/auth/verify", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            // The code is noted whatever status is set, so a refused link counts as asked for too.
            // A request without a code adds an empty string.
            m_codesAskedFor.push_back(request.get_param_value("code"));
            response.status = m_verifyStatus;
            response.set_content("<p>Your address is verified.</p>", "text/html");
        });
        // Binding happens here, before the thread starts, so the port is known once the
        // constructor returns and origin() can read it without the lock. The system picks a free
        // port, which lets several servers run at once.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind() blocks until the server is stopped, hence a thread of its own.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() before the server runs would be lost and leave it
        // listening for ever.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~OutboxServer()
    {
        // stop() makes the listening call return, and only then can the join finish. The join
        // cannot be left out: destroying a std::thread that is still joinable ends the program.
        m_server.stop();
        m_thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void setOutbox(std::string json, int status = 200)
    {
        // Body and status change under one lock, so a request cannot get the new body with the old
        // status.
        std::lock_guard lock(m_mutex);
        m_outbox = std::move(json);
        m_outboxStatus = status;
    }
    void setVerifyStatus(int status)
    {
        std::lock_guard lock(m_mutex);
        m_verifyStatus = status;
    }
    std::vector<std::string> codesAskedFor()
    {
        // Returns a copy made under the lock, which the test can compare while the server goes on
        // running.
        std::lock_guard lock(m_mutex);
        return m_codesAskedFor;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_outbox = R"({"mails": []})";
    int m_outboxStatus = 200;
    int m_verifyStatus = 200;
    std::vector<std::string> m_codesAskedFor;
};

// A listing holding an older and a newer verification mail (listed oldest
// first, so order alone does not decide) and a newer reset mail.
std::string listingFor(const std::string& origin)
{
    // The dates are empty, so age shows only in the file names: 142203 for the old verify mail,
    // 142205 for the new one, 142209 for the reset. Taking the first verify link would give
    // OLDCODE, and taking the newest mail of any kind would give RESETCODE. Only kind and age
    // together lead to NEWCODE.
    return R"({"mails": [
        {"file": "20240518-142203-0001-aaaa-verify.eml", "to": "a@example.org", "subject": "Verify",
         "date": "", "links": [")" + origin + R"(/auth/verify?code=OLDCODE"]},
        {"file": "20240518-142209-0003-cccc-reset.eml", "to": "a@example.org", "subject": "Reset",
         "date": "", "links": [")" + origin + R"(/auth/reset?code=RESETCODE"]},
        {"file": "20240518-142205-0002-bbbb-verify.eml", "to": "a@example.org", "subject": "Verify",
         "date": "", "links": [")" + origin + R"(/auth/verify?code=NEWCODE"]}
    ]})";
}

class TourMailTest : public TourAppFixture {
protected:
    // Runs a script with the given service address and gathers the runner's report lines in
    // reported, so a test can check both what is printed and what is kept out of it. An empty
    // address stands for a setup without an account service.
    platform::Status follow(const std::string& script, std::string accountServiceUrl)
    {
        TourSettings settings;
        settings.accountServiceUrl = std::move(accountServiceUrl);
        settings.report = [this](const std::string& line) { reported += line + "\n"; };
        return tour(script, std::move(settings));
    }

    // Belongs to the derived class, so it is listening before the test body starts and stops
    // before the app fixture is torn down.
    OutboxServer server;
    std::string reported;
};

TEST_F(TourMailTest, FollowsTheNewestLinkOfThatKind)
{
    server.setOutbox(listingFor(server.origin()));
    // The outbox is read from below the service address, here at /auth/outbox.json, and the link
    // found there is then requested from the same server.
    platform::Status result = follow("follow mail \"verify\"\n", server.origin() + "/auth");
    ASSERT_TRUE(result.ok()) << result.errorText();
    // Comparing the whole list also shows that the older link was not requested and the newer one
    // was requested just once.
    EXPECT_EQ(server.codesAskedFor(), std::vector<std::string>{"NEWCODE"});
    EXPECT_NE(reported.find("followed the newest \"verify\" link"), std::string::npos) << reported;
    // The link's code acts on an account; it is not printed.
    EXPECT_EQ(reported.find("NEWCODE"), std::string::npos) << reported;
    EXPECT_EQ(runner->framesRun(), 2) << "the app runs a frame after the link is followed";
}

// One way for the step to fail: the answers the server gives, and a part of the error expected.
// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct FollowFailure {
    const char* name;
    const char* outbox; // ORIGIN stands for the server's origin
    int outboxStatus;
    int verifyStatus;
    const char* messagePart;
};

// TourMailTest already derives from ::testing::Test. WithParamInterface adds only the parameter,
// where TestWithParam would bring in a second Test base.
class TourMailFailures : public TourMailTest, public ::testing::WithParamInterface<FollowFailure> {};

TEST_P(TourMailFailures, StopTheTourWithAClearMessage)
{
    const FollowFailure& c = GetParam();
    std::string outbox = c.outbox;
    // The port is known only at run time, so the table cannot hold it. Each search starts again
    // from the front, and the loop ends because the text put in does not contain ORIGIN itself.
    // The 6 is the length of that word.
    for (std::size_t at = outbox.find("ORIGIN"); at != std::string::npos; at = outbox.find("ORIGIN"))
        outbox.replace(at, 6, server.origin());
    server.setOutbox(outbox, c.outboxStatus);
    server.setVerifyStatus(c.verifyStatus);

    // The second step is there to be skipped: if the tour went on after the failure, "back" would
    // raise backPresses.
    platform::Status result = follow("follow mail \"verify\"\nback\n", server.origin() + "/auth");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errorText().find("tour line 1 (follow mail \"verify\")"), std::string::npos)
        << result.errorText();
    EXPECT_NE(result.errorText().find(c.messagePart), std::string::npos) << result.errorText();
    // The codes in the table are all SECRETCODE, so this one check keeps link codes out of the
    // messages of every row.
    EXPECT_EQ(result.errorText().find("SECRETCODE"), std::string::npos) << result.errorText();
    EXPECT_EQ(recorder->backPresses, 0) << "the tour stopped at the failed step";
}

// The rows follow the step's stages: no fitting mail, an outbox that answers with an error status,
// a body that is not a JSON object, JSON without the list, and a link that is found but refused.
// The verify status matters only in the last row, where the outbox answers 200 and the link 410.
INSTANTIATE_TEST_SUITE_P(
    Outboxes, TourMailFailures,
    ::testing::Values(
        FollowFailure{"Empty", R"({"mails": []})", 200, 200, "no mail with a \"verify\" link in the outbox (0 mails)"},
        FollowFailure{"OnlyResetMails",
                      R"({"mails": [{"file": "1-reset.eml", "links": ["ORIGIN/auth/reset?code=SECRETCODE"]}]})", 200,
                      200, "no mail with a \"verify\" link"},
        // "verify" must be the last part of the path, not any part of the link.
        FollowFailure{"KindOnlyInTheQuery",
                      R"({"mails": [{"file": "1-x.eml", "links": ["ORIGIN/auth/x?next=verify&code=SECRETCODE"]}]})",
                      200, 200, "no mail with a \"verify\" link"},
        FollowFailure{"NotListed", R"({"error": {"code": "NotFound"}})", 404, 200, "answered 404"},
        FollowFailure{"NotJson", "<html>outbox</html>", 200, 200, "not a JSON object"},
        FollowFailure{"NoMailsList", R"({"letters": []})", 200, 200, "no \"mails\" list"},
        FollowFailure{"LinkRefused",
                      R"({"mails": [{"file": "1-verify.eml", "links": ["ORIGIN/auth/verify?code=SECRETCODE"]}]})",
                      200, 410, "the newest \"verify\" link answered 410"}),
    [](const ::testing::TestParamInfo<FollowFailure>& info) { return std::string(info.param.name); });

TEST_F(TourMailTest, WithoutAnAccountServiceThereIsNoOutbox)
{
    platform::Status result = follow("follow mail \"verify\"\n", "");
    ASSERT_FALSE(result.ok());
    // The error has to name the setting that is missing, so the reader knows what to fill in.
    EXPECT_NE(result.errorText().find("account_service_url"), std::string::npos) << result.errorText();
}

TEST_F(TourMailTest, ANothingListeningOutboxIsAnErrorNotAHang)
{
    // A port that was free a moment ago: the server here is stopped first.
    std::string origin;
    {
        // Leaving this block runs the destructor, which stops the server and joins its thread, so
        // the port is closed before the tour asks for it. The fixture's own server keeps running
        // on a different port.
        OutboxServer gone;
        origin = gone.origin();
    }
    platform::Status result = follow("follow mail \"verify\"\n", origin + "/auth");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.errorText().find("cannot read the mail outbox at " + origin + "/auth/outbox.json"),
              std::string::npos)
        << result.errorText();
}

TEST(MailedLinks, OutboxAddressAndLastPathPart)
{
    // An address with a closing slash gives the same result as one without, not a doubled slash.
    EXPECT_EQ(MailedLinks::outboxAddress("http://127.0.0.1:8080/auth"), "http://127.0.0.1:8080/auth/outbox.json");
    EXPECT_EQ(MailedLinks::outboxAddress("http://127.0.0.1:8080/auth/"), "http://127.0.0.1:8080/auth/outbox.json");

    const std::pair<const char*, const char*> cases[] = {
        {"http://h:1/auth/verify?code=x", "verify"},
        {"http://h:1/auth/reset#top", "reset"},
        {"http://h:1/auth/verify/", "verify"},
        {"https://h/verify", "verify"},
        {"http://h:1", ""},
        {"http://h:1/?verify", ""},
        // A full address in the query is not the link's path.
        {"/auth/confirm?next=http://h/verify", "confirm"},
    };
    for (const auto& [link, part] : cases)
        EXPECT_EQ(MailedLinks::lastPathPart(link), part) << link;
}

} // namespace
} // namespace brazzly::shell::testing
