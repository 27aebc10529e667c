// The bytes of one connection, as any client could send them, to the HTTP
// layer serving in process on a loopback port (small head and body limits,
// so they are reached). The client sends everything, closes its sending
// side and reads until the server closes. What must hold: the server
// finishes the connection; what comes back is whole answers, each said
// once with a length that fits its body; every status is the handler's
// 200, an interim 100 or a refusal (400, 413, 431), never a 5xx; nothing
// follows a refusal; and a first request whose length is said twice or
// two ways, or that comes without a Host, is refused, never handed on.

#include "FuzzCheck.h"

#include "server/http/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using brazzly::fuzz::shown;
using namespace server::http;

constexpr std::size_t largestHead = 2048;
constexpr std::size_t largestBody = 4096;

std::unique_ptr<HttpServer> startServer()
{
    HttpServer::Settings settings;
    settings.ioThreads = 1;
    settings.limits.largestHead = largestHead;
    settings.limits.largestBody = largestBody;
    // Only reached if the server stops reading a client that has sent all.
    settings.limits.headTimeout = std::chrono::seconds(5);
    settings.limits.bodyTimeout = std::chrono::seconds(5);
    settings.limits.lingerTime = std::chrono::seconds(1);
    auto listening = HttpServer::listen(std::move(settings));
    FUZZ_CHECK(listening.ok(), "cannot listen: " + listening.errorText());
    // The handler echoes what it was given in a header: the body the
    // answer carries is always empty.
    (*listening)->serve({[](HttpExchange exchange) {
                             const HttpRequest& request = exchange.request();
                             HttpAnswer answer = HttpAnswer::text("");
                             answer.headers.emplace_back("X-Body-Bytes", std::to_string(request.body.size()));
                             exchange.answer(std::move(answer));
                         },
                         HostCheck{}, nullptr});
    return std::move(*listening);
}

int port()
{
    static std::unique_ptr<HttpServer> server = startServer();
    return server->port();
}

struct Exchanged {
    std::string received;
    bool reset = false;
};

// libFuzzer's timer may interrupt the connect; the connection then goes
// on being made, and is waited for.
bool connected(int socket, const sockaddr_in& address)
{
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINTR)
        return false;
    pollfd ready{socket, POLLOUT, 0};
    while (::poll(&ready, 1, 5000) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        errno = error;
        return false;
    }
    return true;
}

Exchanged exchange(std::string_view bytes)
{
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(socket >= 0, "no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(connected(socket, address), std::string("cannot connect: ") + std::strerror(errno));
    // Closed with a reset once all is read, so that a thousand connections
    // a second leave no ports waiting out TIME_WAIT.
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);

    Exchanged result;
    std::size_t sent = 0;
    bool sending = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        if (sending && sent == bytes.size()) {
            ::shutdown(socket, SHUT_WR);
            sending = false;
        }
        pollfd ready{socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        FUZZ_CHECK(left.count() > 0, "the server did not finish the connection after " + shown(result.received));
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[8192];
            ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got == 0)
                break;
            if (got < 0) {
                result.reset = errno == ECONNRESET;
                FUZZ_CHECK(result.reset || errno == EINTR, "recv failed");
                if (result.reset)
                    break;
                continue;
            }
            result.received.append(buffer, static_cast<std::size_t>(got));
        }
        if (sending && (ready.revents & POLLOUT)) {
            ssize_t put = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0)
                sent += static_cast<std::size_t>(put);
            else if (put < 0 && errno != EAGAIN && errno != EINTR)
                sending = false; // the server has closed; read what it said
        }
    }
    ::close(socket);
    return result;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// The header lines of a head, each as lowered name and value.
std::vector<std::pair<std::string, std::string>> headersOf(std::string_view head)
{
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t start = head.find("\r\n");
    while (start != std::string_view::npos && start + 2 < head.size()) {
        start += 2;
        std::size_t end = head.find("\r\n", start);
        std::string_view line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            headers.emplace_back(lowered(line.substr(0, colon)), std::string(line.substr(colon + 1)));
        start = end;
    }
    return headers;
}

struct Answer {
    int status = 0;
    bool whole = false;
};

std::vector<Answer> answersIn(const Exchanged& exchanged, const std::string& said)
{
    std::vector<Answer> answers;
    std::string_view rest = exchanged.received;
    while (!rest.empty()) {
        FUZZ_CHECK(rest.starts_with("HTTP/1.1 ") && rest.size() >= 12, "not an answer: " + said);
        Answer answer;
        answer.status = std::atoi(std::string(rest.substr(9, 3)).c_str());
        std::size_t headEnd = rest.find("\r\n\r\n");
        FUZZ_CHECK(headEnd != std::string_view::npos, "an answer's head is cut off: " + said);
        std::string_view head = rest.substr(0, headEnd + 2);
        std::size_t lengths = 0;
        std::size_t length = 0;
        for (const auto& [name, value] : headersOf(head)) {
            if (name == "content-length") {
                ++lengths;
                length = std::strtoul(value.c_str(), nullptr, 10);
            }
            FUZZ_CHECK(name != "transfer-encoding", "an answer is chunked: " + said);
        }
        const bool interim = answer.status >= 100 && answer.status < 200;
        FUZZ_CHECK(interim ? lengths == 0 : lengths == 1, "an answer's length is not said once: " + said);
        rest.remove_prefix(headEnd + 4);
        // A refused HEAD request's answer leaves its body out; the
        // connection closes after it.
        answer.whole = rest.size() >= length;
        FUZZ_CHECK(answer.whole || answer.status >= 400, "an answer's body is cut off: " + said);
        rest.remove_prefix(std::min(length, rest.size()));
        answers.push_back(answer);
    }
    return answers;
}

// The first request's head as sent, when the input holds one.
std::optional<std::string_view> firstHead(std::string_view bytes)
{
    std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 > largestHead)
        return std::nullopt;
    return bytes.substr(0, end + 2);
}

void checkFirstRequestRefused(std::string_view bytes, const std::vector<Answer>& answers, const std::string& said)
{
    auto head = firstHead(bytes);
    // Only a head made of plain lines is judged here; anything else may
    // fail earlier for its own reasons, which the statuses above cover.
    if (!head || head->find('\n') < head->find("\r\n") || head->find('\0') != std::string_view::npos)
        return;
    std::size_t lengths = 0, encodings = 0, hosts = 0;
    for (const auto& [name, value] : headersOf(*head)) {
        lengths += name == "content-length";
        encodings += name == "transfer-encoding";
        hosts += name == "host";
    }
    const std::string_view requestLine = head->substr(0, head->find("\r\n"));
    const bool unsound = lengths > 1 || encodings > 1 || (lengths && encodings) ||
                         (requestLine.ends_with(" HTTP/1.1") && hosts != 1);
    if (unsound)
        FUZZ_CHECK(answers.empty() || answers.front().status >= 400,
                   "a request the server must refuse was answered " + std::to_string(answers.front().status) + ": " +
                       said);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = brazzly::fuzz::textOf(data, size);
    const Exchanged exchanged = exchange(bytes);
    const std::string said = shown(bytes) + " was answered " + shown(exchanged.received);
    const std::vector<Answer> answers = answersIn(exchanged, said);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const int status = answers[i].status;
        FUZZ_CHECK(status == 200 || status == 100 || status == 400 || status == 413 || status == 431,
                   "status " + std::to_string(status) + ": " + said);
        if (status >= 400)
            FUZZ_CHECK(i + 1 == answers.size(), "an answer follows a refusal: " + said);
    }
    checkFirstRequestRefused(bytes, answers, said);
    return 0;
}
