/*
 * Runs a private PostgreSQL cluster as child processes of the test. Starting makes a temporary
 * folder, lets initdb finish filling it, then launches postgres and polls until it answers. Both
 * programs go through one fork-and-exec helper, which drops root when needed. The server's PID is
 * the shared state: it goes back to -1 once the child is reaped, so stopping, restarting and
 * destruction know whether there is anything to signal.
 */
#include "tests/support/postgres/TestPostgresServer.h"

#include <libpq-fe.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brazzly::testing {

namespace {

// Only the socket in the test's folder is used, so any port number will do;
// it names the socket file.
constexpr const char* socketPort = "5432";

std::string binaryFolder()
{
    // A variable set to an empty string counts as unset and falls through to the folder fixed at
    // build time.
    if (const char* chosen = std::getenv("BRAZZLY_POSTGRES_BIN"); chosen && *chosen)
        return chosen;
    return BRAZZLY_POSTGRES_BIN_DIR;
}

// Starts a program as the cluster's user, its output appended to `logFile`.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logFile, bool switchUser, uid_t user,
            gid_t group)
{
    // The parent leaves here with the child's PID, or -1 if fork failed; everything below runs in
    // the child.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0)
        dup2(nothing, STDIN_FILENO);
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups. The log is already open, so its descriptor keeps working for the new
    // user.
    if (switchUser && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
        _exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and the buffered output
    // inherited from the test process.
    _exit(127);
}

int waitFor(pid_t pid)
{
    int status = 0;
    // A signal may interrupt the wait, so it is retried. Death by a signal becomes 128 plus its
    // number, for instance 137 for SIGKILL (9), and so never looks like success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

platform::Result<std::unique_ptr<TestPostgresServer>> TestPostgresServer::start()
{
    std::unique_ptr<TestPostgresServer> server(new TestPostgresServer());
    if (auto ready = server->initialise(); !ready)
        return ready.error();
    if (auto launched = server->launch(); !launched)
        return launched.error();
    return server;
}

platform::Status TestPostgresServer::initialise()
{
    m_binaries = binaryFolder();
    char folder[] = "/tmp/brazzly-pg-XXXXXX";
    // mkdtemp writes the final name over the X's, hence a writable array, and gives access to the
    // owner alone, hence the chown below.
    if (!mkdtemp(folder))
        return platform::makeError("cannot make a folder for the test database");
    m_folder = folder;
    m_switchUser = geteuid() == 0;
    if (m_switchUser) {
        const passwd* account = getpwnam("postgres");
        if (!account)
            return platform::makeError("running as root, and there is no postgres user to run the database");
        m_user = account->pw_uid;
        m_group = account->pw_gid;
        if (chown(m_folder.c_str(), m_user, m_group) != 0)
            return platform::makeError("cannot give the test database's folder to the postgres user");
    }
    const std::string log = m_folder + "/initdb.log";
    pid_t pid = spawn({m_binaries + "/initdb", "-D", m_folder + "/data", "-U", "postgres", "-A", "trust",
                       "-E", "UTF8", "--locale=C", "--no-sync"},
                      log, m_switchUser, m_user, m_group);
    // The PID is tested first because waitpid(-1) would wait for any child of the test.
    if (pid < 0 || waitFor(pid) != 0)
        return platform::makeError("initdb failed; see " + log);
    return platform::Status::success();
}

platform::Status TestPostgresServer::launch()
{
    // fsync off: a test cluster need not survive a power cut, only kills of
    // the programs that use it.
    m_pid = spawn({m_binaries + "/postgres", "-D", m_folder + "/data", "-k", m_folder, "-p", socketPort, "-c",
                   "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=200"},
                  m_folder + "/postgres.log", m_switchUser, m_user, m_group);
    // Catches a failed fork only; a program that cannot be executed shows up in waitUntilReady as
    // an early exit.
    if (m_pid < 0)
        return platform::makeError("cannot start postgres");
    return waitUntilReady();
}

platform::Status TestPostgresServer::waitUntilReady()
{
    const std::string address = url();
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (PQping(address.c_str()) == PQPING_OK)
            return platform::Status::success();
        int status = 0;
        // WNOHANG gives 0 while postgres still runs. Once it is reaped the PID may be reused, so
        // it is forgotten and stop() has nothing to signal.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return platform::makeError("postgres ended at start; see " + m_folder + "/postgres.log");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return platform::makeError("postgres did not answer within 30 s; see " + m_folder + "/postgres.log");
}

std::string TestPostgresServer::url(const std::string& database) const
{
    // The host is a path starting with a slash, which libpq takes as a socket folder.
    return "postgresql://postgres@/" + database + "?host=" + m_folder + "&port=" + socketPort;
}

platform::Status TestPostgresServer::createDatabase(const std::string& name)
{
    PGconn* connection = PQconnectdb(url().c_str());
    std::string statement = "CREATE DATABASE \"" + name + "\"";
    PGresult* result = PQexec(connection, statement.c_str());
    // A failed connection ends here too: PQexec then returns null, whose status is an error.
    bool made = PQresultStatus(result) == PGRES_COMMAND_OK;
    // Copied now, since PQfinish frees the message.
    std::string why = PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    if (!made)
        return platform::makeError("cannot create database " + name + ": " + why);
    return platform::Status::success();
}

platform::Status TestPostgresServer::stop()
{
    if (m_pid <= 0)
        return platform::Status::success();
    // SIGINT is the fast shutdown: it cuts the connections at once.
    kill(m_pid, SIGINT);
    // 200 tries 50 ms apart make the 10 s of the message below.
    for (int attempt = 0; attempt < 200; ++attempt) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return platform::Status::success();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitFor(m_pid);
    m_pid = -1;
    return platform::makeError("postgres did not stop within 10 s and was killed");
}

platform::Status TestPostgresServer::restart()
{
    // A server that had to be killed counts as a failed stop, so it is not launched again.
    if (auto stopped = stop(); !stopped)
        return stopped;
    return launch();
}

TestPostgresServer::~TestPostgresServer()
{
    (void)stop();
    // Files are removed only after the server has stopped using them.
    std::error_code ignored;
    if (!m_folder.empty() && !std::getenv("BRAZZLY_KEEP_TEST_DATABASE"))
        std::filesystem::remove_all(m_folder, ignored);
}

} // namespace brazzly::testing
