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
    enum class Tls { none, starttls, implicit };

    struct Options {
        Mode mode = Mode::accept;
        // AUTH is required when a user is given.
        std::string user;
        std::string password;
        // With TLS it makes a certificate for 127.0.0.1, caFile().
        Tls tls = Tls::none;
    };

    struct Received {
        std::string message;
        nlohmann::json envelope;
    };

    // A free loopback port, to start a server on later.
    static int freePort();

    explicit SmtpTestServer(int port);
    SmtpTestServer(int port, Options options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // Whether it came up (it writes a ready file once it listens).
    bool started() const { return m_started; }
    int port() const { return m_port; }
    // smtps:// for TLS from the start.
    std::string url() const;
    std::string caFile() const { return m_folder + "/cert.pem"; }

    // The messages taken so far, in order.
    std::vector<Received> received() const;
    // The logins tried so far, one line each: mechanism and whether over TLS.
    std::string logins() const;
    // Waits up to 10 s for at least `count` messages.
    std::vector<Received> waitForMessages(std::size_t count) const;

private:
    int m_port;
    Options m_options;
    std::string m_folder;
    pid_t m_pid = -1;
    bool m_started = false;
};

} // namespace server::accounts::test
