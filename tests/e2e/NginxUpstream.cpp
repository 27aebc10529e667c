/*
 * Turns the committed brazzly.conf into a small standalone nginx configuration and runs nginx on
 * it for a test. start() reads the committed file, and configFor() cuts out its upstream block,
 * puts the given ports in and adds the server-level proxy lines. The result is written to the
 * folder, checked by nginx itself and only then run as a child process. The object is handed over
 * once /health answers 200 through the proxy, so an instance must be serving within that wait.
 * Failures come back as error results.
 */
#include "NginxUpstream.h"

#include "platform/files/Files.h"

#include <httplib.h>

#include <sstream>
#include <thread>
#include <unistd.h>

namespace brazzly::e2e {

namespace {

using namespace std::chrono_literals;

// The committed upstream block, from its first line to its closing brace.
platform::Result<std::string> upstreamBlock(const std::string& committed)
{
    const auto begin = committed.find("upstream brazzly {");
    if (begin == std::string::npos)
        return platform::makeError("brazzly.conf has no upstream brazzly block");
    // The first closing brace at the very start of a line ends the block; an indented one does
    // not. The + 2 below keeps the newline and the brace.
    const auto end = committed.find("\n}", begin);
    if (end == std::string::npos)
        return platform::makeError("brazzly.conf's upstream block does not end");
    return committed.substr(begin, end + 2 - begin);
}

// The block with its instance lines (`server 127.0.0.1:PORT params;`)
// replaced by one per port, each with the first one's parameters.
platform::Result<std::string> withInstances(const std::string& block, const std::vector<int>& ports)
{
    std::istringstream lines(block);
    std::string out;
    std::string line;
    bool replaced = false;
    while (std::getline(lines, line)) {
        const auto server = line.find("server 127.0.0.1:");
        if (server == std::string::npos) {
            out += line + "\n";
            continue;
        }
        // The first instance line has already produced the lines for all ports, so later ones are
        // dropped.
        if (replaced)
            continue;
        const auto space = line.find(' ', server + 7);
        const std::string parameters = space == std::string::npos ? ";" : line.substr(space);
        for (int port : ports)
            out += line.substr(0, server) + "server 127.0.0.1:" + std::to_string(port) + parameters + "\n";
        replaced = true;
    }
    if (!replaced)
        return platform::makeError("brazzly.conf's upstream names no instance on 127.0.0.1");
    return out;
}

// The proxy settings of the committed server block: its lines at the
// server's own level (four spaces in), not a location's.
std::string proxySettings(const std::string& committed)
{
    std::istringstream lines(committed);
    std::string out;
    std::string line;
    // rfind with position 0 tests the start of the line only. A location's line has more spaces
    // there and fails the match.
    while (std::getline(lines, line))
        if (line.rfind("    proxy_", 0) == 0 || line.rfind("    client_max_body_size", 0) == 0)
            out += line + "\n";
    return out;
}

} // namespace

platform::Result<std::string> NginxUpstream::configFor(const std::string& committed, const std::string& folder, int port,
                                                      const std::vector<int>& instancePorts)
{
    auto block = upstreamBlock(committed);
    if (!block)
        return block.error();
    auto upstream = withInstances(*block, instancePorts);
    if (!upstream)
        return upstream.error();
    // A root nginx otherwise gives its workers to an unprivileged user, who may be unable to reach
    // a private test folder.
    std::string text = ::geteuid() == 0 ? "user root;\n" : "";
    text += "pid " + folder + "/nginx.pid;\nworker_processes 1;\nerror_log stderr;\n"
            "events { worker_connections 1024; }\nhttp {\n  access_log off;\n";
    // The built-in temporary paths may lie where a test cannot write, so these five are moved into
    // the folder.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        text += std::string("  ") + kind + "_temp_path " + folder + "/temp-" + kind + ";\n";
    // Both locations inherit the proxy settings placed at server level. The exact match on
    // /push/poll wins over "/" and sets its own timeout and buffering.
    text += *upstream + "\nserver {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n" + proxySettings(committed) +
            "    location / {\n        proxy_pass http://brazzly;\n    }\n"
            "    location = /push/poll {\n        proxy_pass http://brazzly;\n        proxy_read_timeout 40s;\n"
            "        proxy_buffering off;\n    }\n}\n}\n";
    return text;
}

platform::Result<std::unique_ptr<NginxUpstream>> NginxUpstream::start(const std::string& folder, int port,
                                                                      const std::vector<int>& instancePorts)
{
    auto committed = platform::readFileText(std::string(BRAZZLY_SOURCE_DIR) + "/deploy/nginx/brazzly.conf");
    if (!committed)
        return committed.error();
    auto config = configFor(*committed, folder, port, instancePorts);
    if (!config)
        return config.error();
    if (auto made = platform::createFolders(folder); !made)
        return made.error();
    const std::string file = folder + "/nginx.conf";
    if (auto written = platform::writeFileAtomically(file, *config); !written)
        return written.error();
    // "daemon off" keeps nginx in the foreground. Otherwise the started process would fork and
    // exit, and its PID would no longer be the one to stop.
    const std::vector<std::string> arguments{"-p", folder + "/", "-c", file, "-g", "daemon off;"};
    std::vector<std::string> check = arguments;
    check.push_back("-t");
    // The same arguments plus -t make a bad config fail here with nginx's own message, not as a
    // timeout further down.
    ChildProcess checked(BRAZZLY_NGINX, check, folder + "/nginx-check.log");
    if (checked.wait(30s) != 0)
        return platform::makeError("nginx refuses the config: " +
                                   platform::readFileText(folder + "/nginx-check.log").valueOr(""));

    // The constructor is private, so make_unique cannot call it. From here on an early return
    // destroys the object, whose destructor stops the process.
    std::unique_ptr<NginxUpstream> nginx(new NginxUpstream());
    nginx->m_port = port;
    nginx->m_process = std::make_unique<ChildProcess>(BRAZZLY_NGINX, arguments, folder + "/nginx.log");
    if (!nginx->m_process->started())
        return platform::makeError("cannot start nginx");
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1s);
    // An error status, such as a 502 while the instances are still coming up, counts as not ready
    // and is tried again.
    for (auto due = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < due;) {
        if (auto answer = client.Get("/health"); answer && answer->status == 200)
            return nginx;
        std::this_thread::sleep_for(50ms);
    }
    return platform::makeError("nginx did not answer /health; see " + folder + "/nginx.log");
}

std::optional<int> NginxUpstream::stop()
{
    if (!m_process)
        return std::nullopt;
    auto code = m_process->stop(10s);
    m_process.reset();
    return code;
}

NginxUpstream::~NginxUpstream()
{
    stop();
}

} // namespace brazzly::e2e
