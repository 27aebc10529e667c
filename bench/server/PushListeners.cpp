// Push listeners by the thousand, for bench/server/compare-nginx and
// cluster: opens N connections to running brazzly-servers (spread in turn
// over the ports given, comma-separated), registers and subscribes a
// device on each and leaves a long-poll waiting on every one. Once all
// wait it prints "waiting N" and reads a line from stdin; on that line it
// sends one message to the topic with the sender key, through the first
// port, and prints how long it took to reach every listener:
//
//   bench_push_listeners PORT[,PORT...] SENDER_KEY_FILE N
//   -> waiting 10000
//   <- (any line)
//   -> reached 10000 of 10000 in 312.4 ms

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gives back a connected, blocking socket or ends the program, so callers need no check of their
// own.
int connectTo(int port)
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    int yes = 1;
    // Sends small requests at once instead of letting the system hold them back to join them with
    // later bytes.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return socket;
}

// The body must already be form-encoded. Without a Connection header HTTP/1.1 keeps the connection
// open, which lets one listener send its three requests on the same socket.
std::string post(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void sendAll(int socket, const std::string& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error reported here, where SIGPIPE
    // would end the program without a message. A partial write counts as a failure too.
    if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        std::perror("send");
        std::exit(1);
    }
}

// One whole answer's body, read blocking.
std::string answerOn(int socket)
{
    std::string got;
    char buffer[4096];
    while (true) {
        std::size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            std::size_t field = got.find("Content-Length: ");
            // The name with its colon and blank is 16 characters long. The comparison with head
            // ignores a match in the body and also a missing header, since npos is larger than any
            // position; the length is then 0.
            std::size_t length = field < head ? std::stoul(got.substr(field + 16)) : 0;
            // The 4 is the blank line's own bytes: with head at 80 and a length of 20, the answer
            // is whole at 104 bytes.
            if (got.size() >= head + 4 + length)
                return got.substr(head + 4, length);
        }
        ssize_t read = ::recv(socket, buffer, sizeof buffer, 0);
        if (read <= 0) {
            std::cerr << "the server closed a listener\n";
            std::exit(1);
        }
        got.append(buffer, static_cast<std::size_t>(read));
    }
}

std::string tokenIn(const std::string& body)
{
    std::size_t start = body.find("\"token\":\"");
    if (start == std::string::npos) {
        std::cerr << "no token in " << body << "\n";
        std::exit(1);
    }
    // Skips the 9 characters of the search text: in {"token":"abc"} the match is at 1, the value
    // starts at 10 and runs to the next quote.
    start += 9;
    return body.substr(start, body.find('"', start) - start);
}

std::string formValue(const std::string& text)
{
    std::string encoded;
    // Unsigned, because isalnum must not get a negative value and %02X should give two digits for
    // any byte. A slash becomes %2F.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            encoded.push_back(static_cast<char>(c));
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: bench_push_listeners PORT[,PORT...] SENDER_KEY_FILE N\n";
        return 2;
    }
    std::vector<int> ports;
    for (const char* at = argv[1]; *at;) {
        ports.push_back(std::atoi(at));
        while (*at && *at != ',')
            ++at;
        if (*at == ',')
            ++at;
    }
    const int port = ports.front();
    std::string key;
    std::getline(std::ifstream(argv[2]), key);
    const int listeners = std::atoi(argv[3]);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    std::vector<int> sockets;
    std::vector<std::string> tokens;
    sockets.reserve(static_cast<std::size_t>(listeners));
    // In batches, many requests under way at once: a server that stores
    // devices in a database answers each after a round trip to it.
    constexpr int batch = 256;
    for (int first = 0; first < listeners; first += batch) {
        const int last = std::min(listeners, first + batch);
        for (int i = first; i < last; ++i) {
            sockets.push_back(connectTo(ports[static_cast<std::size_t>(i) % ports.size()]));
            sendAll(sockets.back(), post("/push/register", ""));
        }
        for (int i = first; i < last; ++i) {
            tokens.push_back(tokenIn(answerOn(sockets[static_cast<std::size_t>(i)])));
            sendAll(sockets[static_cast<std::size_t>(i)], post("/push/subscribe", "token=" + tokens.back() + "&topic=Bench"));
        }
        for (int i = first; i < last; ++i)
            answerOn(sockets[static_cast<std::size_t>(i)]);
    }
    // Every poll only once every device is in: none waits out its 30 s meanwhile.
    for (int i = 0; i < listeners; ++i)
        sendAll(sockets[static_cast<std::size_t>(i)], post("/push/poll", "token=" + tokens[static_cast<std::size_t>(i)] + "&after=0&wait=30"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::cout << "waiting " << listeners << std::endl;
    std::string line;
    std::getline(std::cin, line);

    int ready = epoll_create1(0);
    for (int socket : sockets) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = socket;
        epoll_ctl(ready, EPOLL_CTL_ADD, socket, &event);
    }
    std::vector<bool> reached(static_cast<std::size_t>(*std::max_element(sockets.begin(), sockets.end())) + 1);
    const auto sent = Clock::now();
    int sender = connectTo(port);
    sendAll(sender, post("/push/send", "key=" + formValue(key) + "&topic=Bench&body=Ribs+are+back"));
    int count = 0;
    std::vector<epoll_event> events(1024);
    char buffer[4096];
    while (count < listeners && Clock::now() - sent < std::chrono::seconds(20)) {
        int n = epoll_wait(ready, events.data(), static_cast<int>(events.size()), 1000);
        for (int i = 0; i < n; ++i) {
            int socket = events[static_cast<std::size_t>(i)].data.fd;
            ssize_t read = ::recv(socket, buffer, sizeof buffer, 0);
            if (read > 0 && !reached[static_cast<std::size_t>(socket)] &&
                std::string(buffer, static_cast<std::size_t>(read)).find("Ribs are back") != std::string::npos) {
                reached[static_cast<std::size_t>(socket)] = true;
                ++count;
            }
            if (read <= 0)
                epoll_ctl(ready, EPOLL_CTL_DEL, socket, nullptr);
        }
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("reached %d of %d in %.1f ms\n", count, listeners, milliseconds);
    for (int socket : sockets)
        ::close(socket);
    ::close(sender);
    ::close(ready);
    return count == listeners ? 0 : 1;
}
