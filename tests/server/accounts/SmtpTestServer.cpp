/*
 * Runs a Python SMTP process on a given port and reads back what it took through a temporary
 * folder that both sides use. The constructor makes the folder, builds the command line from the
 * options, spawns the script and waits for its ready file. After that the folder is the only
 * channel: received() and logins() read it afresh on each call. A failed spawn or a ready file
 * that does not appear in time leaves started() false and throws nothing. The destructor ends the
 * process before it removes the folder.
 */
#include "tests/server/accounts/SmtpTestServer.h"

#include "platform/files/Files.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace server::accounts::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* modeName(SmtpTestServer::Mode mode)
{
    switch (mode) {
    case SmtpTestServer::Mode::failOnce:
        return "fail-once";
    case SmtpTestServer::Mode::refuse:
        return "refuse";
    case SmtpTestServer::Mode::accept:
        break;
    }
    return "accept";
}

// Tests the condition before the deadline, so one that is already true succeeds under any limit,
// and one that comes true during the last 20 ms sleep still counts. The check may have side
// effects: the destructor reaps the child in it.
template <class Check>
bool waitFor(Check check, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

// Binding to port 0 lets the kernel pick a port, and getsockname() reads it back. The socket is
// closed before returning because the server has to bind that port itself. Returns 0 when either
// call fails.
int SmtpTestServer::freePort()
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

SmtpTestServer::SmtpTestServer(int port) : SmtpTestServer(port, Options{}) {}

SmtpTestServer::SmtpTestServer(int port, Options options) : m_port(port), m_options(std::move(options))
{
    std::string pattern = (fs::temp_directory_path() / "brazzly-smtp-XXXXXX").string();
    m_folder = mkdtemp(pattern.data());
    const std::string script = std::string(BRAZZLY_SOURCE_DIR) + "/tests/server/accounts/smtp_test_server.py";
    std::vector<std::string> arguments = {"/usr/bin/python3", script,   "--port", std::to_string(port),
                                          "--folder",         m_folder, "--mode", modeName(m_options.mode)};
    if (!m_options.user.empty())
        arguments.insert(arguments.end(), {"--user", m_options.user, "--password", m_options.password});
    if (m_options.tls != Tls::none)
        arguments.insert(arguments.end(), {"--tls", m_options.tls == Tls::starttls ? "starttls" : "implicit"});
    // These pointers lead into the strings of arguments, so the vector must be complete before
    // this loop and stay unchanged until posix_spawn() has returned.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Its warnings go to a file of its own, not into the test's output.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string errors = m_folder + "/stderr.txt";
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn() returns its error instead of setting errno. The pid goes back to -1 on failure
    // because the destructor signals only a pid above 0; kill() with -1 would reach every process
    // it may signal.
    if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&files);
    if (m_pid > 0)
        m_started = waitFor([&] { return platform::fileExists(m_folder + "/ready"); }, 10s);
}

SmtpTestServer::~SmtpTestServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // With WNOHANG, waitpid() gives 0 while the child runs and its pid once it has ended,
        // which also reaps it.
        if (!waitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5s)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

std::string SmtpTestServer::url() const
{
    return std::string(m_options.tls == Tls::implicit ? "smtps" : "smtp") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string SmtpTestServer::logins() const
{
    auto text = platform::readFileText(m_folder + "/logins");
    return text ? *text : std::string();
}

std::vector<SmtpTestServer::Received> SmtpTestServer::received() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder))
        if (entry.path().extension() == ".eml")
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<Received> messages;
    for (const std::string& name : names) {
        auto text = platform::readFileText(name);
        auto envelope = platform::readFileText(name.substr(0, name.size() - 4) + ".json");
        // A message counts once both its files can be read: 1.eml needs 1.json. An envelope that
        // does not parse becomes a discarded JSON value, not an exception.
        if (text && envelope)
            messages.push_back({*text, nlohmann::json::parse(*envelope, nullptr, false)});
    }
    return messages;
}

// On a timeout this returns the shorter list without failing the test, so the caller checks the
// size; there can also be more than count.
std::vector<SmtpTestServer::Received> SmtpTestServer::waitForMessages(std::size_t count) const
{
    waitFor([&] { return received().size() >= count; }, 10s);
    return received();
}

} // namespace server::accounts::test
