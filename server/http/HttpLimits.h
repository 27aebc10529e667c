#pragma once
// What one connection may take from the server: how long each part of a
// request may take to arrive, how large it may be, and how many
// connections may be open at once. The defaults follow nginx's limits of
// the same names (server/README.md lists both side by side); every value
// is a server flag.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace server::http {

struct HttpLimits {
    // The body limit for a request to `path` (as the services see it).
    std::size_t largestBodyFor(std::string_view path) const
    {
        if (uploadPath.empty() || path.substr(0, uploadPath.size()) != uploadPath)
            return largestBody;
        bool whole = path.size() == uploadPath.size() || path[uploadPath.size()] == '/';
        return whole ? std::max(largestBody, largestUpload) : largestBody;
    }
    // The most any request may carry.
    std::size_t largestOfAll() const { return uploadPath.empty() ? largestBody : std::max(largestBody, largestUpload); }

    // The request line and headers, from the first byte (or the accept) to
    // the blank line. nginx: client_header_timeout.
    std::chrono::milliseconds headTimeout{10'000};
    // The whole body, once the head has arrived. nginx: client_body_timeout
    // (which nginx counts between two reads; ours is for the whole body,
    // so a client that trickles a byte at a time is cut off too).
    std::chrono::milliseconds bodyTimeout{30'000};
    // A kept-alive connection with no request under way. nginx:
    // keepalive_timeout.
    std::chrono::milliseconds keepAliveTimeout{75'000};
    // Writing one answer. nginx: send_timeout.
    std::chrono::milliseconds sendTimeout{60'000};
    // After a refusal that leaves part of a request unread, how long the
    // rest is read and thrown away so the client sees the answer rather
    // than a reset. nginx: lingering_timeout.
    std::chrono::milliseconds lingerTime{5'000};
    // Request line and headers together; larger answers 431. nginx:
    // large_client_header_buffers 4 8k.
    std::size_t largestHead = 32 * 1024;
    // Larger answers 413. nginx: client_max_body_size.
    std::size_t largestBody = 1024 * 1024;
    // Requests to this path (or below it) may carry bodies up to
    // largestUpload instead: an editor's picture is larger than any form.
    // Empty: none.
    std::string uploadPath;
    std::size_t largestUpload = 0;
    // Beyond this the server stops accepting until one closes; the
    // kernel's backlog holds the rest. Lowered at start to what the
    // process may open.
    std::size_t mostConnections = 16384;
    // Open connections from one source: one IPv4 address, or one IPv6
    // /64. A trusted proxy's connections are not counted this way (they
    // carry every client); the proxy's clients are counted per request
    // under way instead, against the same number. nginx: limit_conn.
    std::size_t connectionsPerSource = 256;
    // Once this many connections are open the server is busy: idle
    // kept-alive connections then close after busyKeepAliveTimeout. 0 is
    // half of mostConnections.
    std::size_t busyConnections = 0;
    std::chrono::milliseconds busyKeepAliveTimeout{5'000};
    // Connections the kernel queues before we accept them; 0 asks for the
    // system's largest (net.core.somaxconn).
    int backlog = 0;
    // How long a stop waits for answers in flight before it closes every
    // connection.
    std::chrono::milliseconds stopGrace{10'000};
};

} // namespace server::http
