// The brazzly-server executable as a script or the end-to-end tests start
// it: one line with the API's base URL once it serves, then a clean stop
// on SIGINT or SIGTERM.

#include "ServerTestSupport.h"

#include "tests/support/postgres/SilentPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using server_test::TemporaryFolder;

// The build passes in its output folder as a macro. posix_spawn doesn't search PATH, so the
// program is named by its full path.
std::string programPath()
{
    return std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";
}

// One child process with its stdout and stderr on pipes. The tests start it, read its first line
// if they need the port, signal it, then take exitStatus and last standardError. A program that
// fills a pipe's buffer blocks until it is read, so taking the status first relies on a short log.
class Program {
public:
    explicit Program(std::vector<std::string> arguments)
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the write ends become descriptors 1 and 2, and the read ends, which only
        // the test uses, are closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // The path goes in as argv[0] before any pointer is taken: inserting later would move the
        // strings that argv points into.
        arguments.insert(arguments.begin(), programPath());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its copies of the write ends. While one is open the pipes never
        // report end of file, and standardError would run to its full ten seconds.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start " + programPath());
    }

    ~Program()
    {
        // A test that failed early leaves the program running. SIGKILL can't be ignored, so the
        // waitpid returns. Once exitStatus has reaped the child its pid may belong to another
        // process, hence m_finished.
        if (m_pid > 0 && !m_finished) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }

    // The first line on stdout, waiting at most ten seconds for it.
    std::string firstLine()
    {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_out, POLLIN, 0};
            // Waiting in slices of 100 ms lets the loop look at the deadline again even when
            // nothing arrives.
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char c;
            // One byte at a time, so nothing after the newline is taken from the pipe. End of file
            // ends the loop with whatever part of a line has come.
            if (read(m_out, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return line;
    }

    // What the program wrote to stderr until it closed it, or until ten
    // seconds have passed.
    std::string standardError()
    {
        std::string text;
        char buffer[4096];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_err, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            ssize_t got = read(m_err, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    // Only for use before exitStatus has reaped the program, as the pid is free for reuse after
    // that.
    void signal(int number) { kill(m_pid, number); }

    // The exit status, waiting at most ten seconds; -1 when it hangs.
    int exitStatus()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t done = waitpid(m_pid, &status, WNOHANG);
            // With WNOHANG waitpid gives 0 while the program runs. A second call after a success
            // finds no child to reap and so ends in -1 after ten seconds.
            if (done == m_pid) {
                m_finished = true;
                // A death by signal maps to 128 plus its number, as in a shell: SIGKILL, 9, gives
                // 137 and can't be mistaken for a clean 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_finished = false;
};

// The parameter is the signal number that asks the program to stop.
class StopSignal : public testing::TestWithParam<int> {};

TEST_P(StopSignal, PrintsTheBaseUrlServesAndStopsCleanly)
{
    TemporaryFolder folder;
    // Port 0 lets the system choose a free port, so the test learns the real one from the printed
    // URL.
    Program program({"--data", folder.pathOf("data"), "--port", "0", "--catalogue", server_test::sourceCatalogue()});
    std::string line = program.firstLine();
    std::smatch match;
    // regex_match needs the whole line to fit, so extra text on it fails too. The match points
    // into line, which must stay alive while match[1] is read.
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/api)"))) << line;
    int port = std::stoi(match[1]);

    httplib::Client client("127.0.0.1", port);
    auto answer = client.Post("/api/getRecipeName.php", "id=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "Smoked Beef Brisket");

    program.signal(GetParam());
    EXPECT_EQ(program.exitStatus(), 0);
    // Read after the exit, when the pipe has reached its end, so lines written while stopping are
    // included.
    std::string log = program.standardError();
    EXPECT_NE(log.find("POST /api/getRecipeName.php 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("stopping"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGINT, SIGTERM));

TEST(ServerProgram, RefusesBadArgumentsWithUsage)
{
    // The port is given but the data folder is not. Status 2 marks bad arguments, apart from the 1
    // expected below for a failed start.
    Program program({"--port", "0"});
    EXPECT_EQ(program.exitStatus(), 2);
    std::string text = program.standardError();
    EXPECT_NE(text.find("--data"), std::string::npos) << text;
    EXPECT_NE(text.find("usage: brazzly-server"), std::string::npos) << text;
}

TEST(ServerProgram, ReportsAPortThatIsTakenAndExits)
{
    TemporaryFolder folder;
    // Holds its port until the test ends. The program gets a data folder of its own, so the port
    // is all the two compete for.
    server_test::RunningServer running;
    Program program({"--data", folder.pathOf("data"), "--port", std::to_string(running.server().port()), "--catalogue",
                     server_test::sourceCatalogue()});
    EXPECT_EQ(program.exitStatus(), 1);
    EXPECT_NE(program.standardError().find("cannot listen"), std::string::npos);
}

// The program's base URL's port from its first line; 0 when it printed none.
int portOf(Program& program)
{
    const std::string line = program.firstLine();
    std::smatch match;
    if (!std::regex_match(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/api)")))
        return 0;
    return std::stoi(match[1]);
}

// The data folder is only named here, not made, and the TemporaryFolder must outlive the program
// that uses it.
std::vector<std::string> sharedDatabaseArguments(TemporaryFolder& folder, const std::string& url)
{
    return {"--data", folder.pathOf("data"), "--port", "0", "--catalogue", server_test::sourceCatalogue(),
            "--database", url, "--mail-queue-key-file", server_test::sharedMailKeyFile()};
}

TEST(ServerProgram, OnPostgresSigtermStopsWithinSecondsWhilePollsWaitAndAMailIsBeingSent)
{
    TemporaryFolder folder;
    // A mail server that takes the connection and never greets: the
    // sender is stuck in its transfer when the stop comes.
    brazzly::testing::SilentPort smtp;
    ASSERT_GT(smtp.port(), 0);
    std::vector<std::string> arguments = sharedDatabaseArguments(folder, server_test::freshPostgresDatabase());
    for (const std::string& more : {std::string("--mail-transport=smtp"),
                                    "--smtp-url=smtp://127.0.0.1:" + std::to_string(smtp.port()),
                                    std::string("--mail-from=no-reply@brazzly.test")})
        arguments.push_back(more);
    Program program(arguments);
    const int port = portOf(program);
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    // The account comes first so that the password reset has an address to write to. That mail is
    // what gets stuck at the silent port.
    auto made = client.Post("/auth/signUp", R"({"email":"cook@example.org","password":"grill-master-42"})",
                            "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200) << made->body;
    auto reset = client.Post("/auth/sendPasswordReset", R"({"email":"cook@example.org"})", "application/json");
    ASSERT_TRUE(reset);
    ASSERT_EQ(reset->status, 200) << reset->body;
    auto registered = client.Post("/push/register", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(registered);
    const std::string token = nlohmann::json::parse(registered->body).value("token", "");
    ASSERT_FALSE(token.empty()) << registered->body;
    // The poll asks to wait 60 seconds and blocks its caller, so it runs on its own thread with
    // its own client. No ASSERT may stand between here and the join: returning with a joinable
    // thread terminates the test binary.
    std::thread polling([&] {
        httplib::Client poller("127.0.0.1", port);
        poller.set_read_timeout(60, 0);
        (void)poller.Post("/push/poll", "token=" + token + "&wait=60", "application/x-www-form-urlencoded");
    });
    // Gives the poll time to reach the server and the mail time to start. A signal sent at once
    // might find neither in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const auto signalled = std::chrono::steady_clock::now();
    program.signal(SIGTERM);
    const int status = program.exitStatus();
    // Taken before the clean-up below, so closing the port and joining the thread don't count. The
    // limit of five seconds is far under the poll's 60, so the stop can't have waited the poll
    // out.
    const auto took = std::chrono::steady_clock::now() - signalled;
    smtp.close();
    polling.join();
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(ServerProgram, ADatabaseThatDoesNotAnswerAtStartIsReportedAndExits)
{
    TemporaryFolder folder;
    brazzly::testing::SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    std::vector<std::string> arguments = sharedDatabaseArguments(
        folder, "postgresql://brazzly@127.0.0.1:" + std::to_string(silent.port()) + "/brazzly");
    // Two seconds keeps the failure well inside the ten that exitStatus waits; a longer timeout
    // could show up as -1 instead of 1.
    arguments.push_back("--database-connect-timeout=2");
    Program program(arguments);
    const int status = program.exitStatus();
    silent.close();
    EXPECT_EQ(status, 1);
    const std::string log = program.standardError();
    EXPECT_NE(log.find("cannot reach the database"), std::string::npos) << log;
}

} // namespace
