// The tour's "push" step: it sends a message through the push service with
// the sender's key, against a small loopback server standing in for the
// service.

#include "TourAppFixture.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace brazzly::shell::testing {
namespace {

// Answers POST /push/send with the status set and notes each form.
class PushSendServer {
public:
    // Sets the handler up first, then binds, then listens on a separate thread, so no request can
    // arrive before there is something to answer it. It returns only once the server reports that
    // it runs.
    PushSendServer()
    {
        m_server.Post("/push/send", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            // Keeps the fields of each request in order of arrival, before the status is looked
            // at, so refused messages are recorded as well.
            m_forms.push_back(request.params);
            response.status = m_status;
            // The body is the same for any status, so a test of a refused message rests on the
            // status alone.
            response.set_content(R"({"id":1,"devices":1})", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PushSendServer()
    {
        m_server.stop();
        m_thread.join();
    }

    std::string pushUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/push"; }
    void setStatus(int status)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    std::vector<httplib::Params> forms()
    {
        // Taken under the lock, because the server's thread may be adding a form at the same
        // moment.
        std::lock_guard lock(m_mutex);
        return m_forms;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    int m_status = 200;
    std::vector<httplib::Params> m_forms;
};

// Long and distinctive, so that finding it in a report or an error can only mean the key itself
// was printed.
const char* const key = "tour-key-0123456789abcdefghijklmnopqrstuvwxyzABCDE";

class TourPushTest : public TourAppFixture {
protected:
    // Runs a script with the push settings given. The key defaults to the good one, and a test
    // passes an empty string to leave it out.
    platform::Status push(const std::string& script, std::string pushUrl, std::string senderKey = key)
    {
        TourSettings settings;
        settings.pushServiceUrl = std::move(pushUrl);
        settings.pushSenderKey = std::move(senderKey);
        settings.report = [this](const std::string& line) { reported += line + "\n"; };
        return tour(script, std::move(settings));
    }

    static std::string valueOf(const httplib::Params& form, const std::string& name)
    {
        auto found = form.find(name);
        // Gives "(none)" for a missing field, so a field that was not sent can be told from one
        // sent empty. If a name occurs more than once, one of its values is returned.
        return found == form.end() ? std::string("(none)") : found->second;
    }

    PushSendServer server;
    std::string reported;
};

TEST_F(TourPushTest, SendsTheMessageToTheAndroidTopicWithTheSenderKey)
{
    // One push with a recipe and one without, so the two recorded forms show what the recipe adds.
    platform::Status result = push("push \"Ribs are back\" recipe \"Sticky Pork Ribs\"\npush \"Just news\"\n",
                                   server.pushUrl());
    ASSERT_TRUE(result.ok()) << result.errorText();
    auto forms = server.forms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(valueOf(forms[0], "key"), key);
    EXPECT_EQ(valueOf(forms[0], "topic"), "BZY_ANDROID");
    EXPECT_EQ(valueOf(forms[0], "body"), "Ribs are back");
    EXPECT_EQ(valueOf(forms[0], "data.recipe"), "Sticky Pork Ribs");
    // Without a recipe the field is left out altogether; an empty one would show up here as "".
    EXPECT_EQ(valueOf(forms[1], "data.recipe"), "(none)");
    EXPECT_NE(reported.find("sent a push message to BZY_ANDROID"), std::string::npos) << reported;
    // The report names the topic but must not contain the key, although the key went out with each
    // form.
    EXPECT_EQ(reported.find(key), std::string::npos) << "the key was reported";
}

TEST_F(TourPushTest, StopsTheTourWithAClearMessage)
{
    struct Case {
        const char* name;
        std::string pushUrl;
        std::string senderKey;
        int status;
        const char* messagePart;
    };
    // Each row breaks one thing and keeps the rest good, so its message can have only one cause.
    // The first two lack a setting, the third reaches the server and is turned away with 403, and
    // the last points at a port where no server is expected.
    const Case cases[] = {
        {"no push service", "", key, 200, "no push service (push_service_url)"},
        {"no key", server.pushUrl(), "", 200, "takes the push sender's key (--push-sender-key-file)"},
        {"key refused", server.pushUrl(), key, 403, "answered 403"},
        {"nothing listening", "http://127.0.0.1:1/push", key, 200, "cannot send the push message"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(c.name);
        // Set anew for each row, because all rows share one server and a status left over from the
        // row before would change the outcome.
        server.setStatus(c.status);
        platform::Status result = push("push \"Hello\"\nback\n", c.pushUrl, c.senderKey);
        ASSERT_FALSE(result.ok());
        // The failing step is named by line and text, so the error can be traced back to the
        // script.
        EXPECT_NE(result.errorText().find("tour line 1 (push \"Hello\")"), std::string::npos) << result.errorText();
        EXPECT_NE(result.errorText().find(c.messagePart), std::string::npos) << result.errorText();
        EXPECT_EQ(result.errorText().find(key), std::string::npos) << "the key was shown";
    }
}

} // namespace
} // namespace brazzly::shell::testing
