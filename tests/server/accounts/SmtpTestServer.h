#pragma once
// A real SMTP server on a loopback port for one test: Debian's aiosmtpd,
// run by tests/server/accounts/smtp_test_server.py with /usr/bin/python3,
// started by the test and stopped by its PID. It writes each message it
// takes to a folder, with its envelope.

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

namespace server::accounts::test {

class SmtpTestServer {
public:
    enum class Mode { accept, failOnce, refuse };

    struct Received {
        std::string message;
        nlohmann::json envelope;
    };

    // A free loopback port, to start a server on later.
    static int freePort();

    explicit SmtpTestServer(int port, Mode mode = Mode::accept, std::string user = {}, std::string password = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // Whether it came up (it writes a ready file once it listens).
    bool started() const { return m_started; }
    int port() const { return m_port; }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(m_port); }

    // The messages taken so far, in order.
    std::vector<Received> received() const;
    // Waits up to 10 s for at least `count` messages.
    std::vector<Received> waitForMessages(std::size_t count) const;

private:
    int m_port;
    std::string m_folder;
    pid_t m_pid = -1;
    bool m_started = false;
};

} // namespace server::accounts::test
