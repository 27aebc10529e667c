// deploy/nginx/brazzly.conf in front of a real brazzly-server, over HTTPS
// with a certificate made for the test. The committed file is used as it
// is, with only its ports, file paths and upstream address rewritten (and
// the general read timeout shortened, so a short poll can outlast it).
//
// Clients connect from other loopback addresses (127.0.0.2, ...) than
// nginx's own 127.0.0.1, the one the server trusts, so the address nginx
// forwards is a client's and not a trusted proxy's.

#include "ChildProcess.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cctype>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace brazzly::e2e {
namespace {

using namespace std::chrono_literals;

// BRAZZLY_BINARY_DIR is set by the build, so the test runs the server from the same build tree and
// not an installed one.
const std::string serverProgram = std::string(BRAZZLY_BINARY_DIR) + "/server/brazzly-server";
// The certificate, curl's name resolution and the expected redirect all use this name. The
// committed config spells it out too, so a change here must also be made there and in the replaced
// file paths below.
const std::string publicName = "recipes.example.org";

// What fetch gathers from one transfer. A status of 0 means that the transfer did not complete; a
// header sent twice keeps its last value.
struct Answer {
    long status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string header(const std::string& name) const
    {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

// Describes one request. The helpers return a changed copy and leave the original alone, so a test
// can send a request plain and then send a variant of it.
struct Request {
    std::string url;
    std::optional<std::string> post;    // a form body, or none for a GET
    std::vector<std::string> headers;
    std::string from = "127.0.0.2";     // the client's own address
    bool gzip = false;                  // ask for gzip and decode it

    Request posting(std::string body) const { Request r = *this; r.post = std::move(body); return r; }
    Request with(std::string header) const { Request r = *this; r.headers.push_back(std::move(header)); return r; }
    Request fromAddress(std::string address) const { Request r = *this; r.from = std::move(address); return r; }
    Request askingForGzip() const { Request r = *this; r.gzip = true; return r; }
};

Request at(std::string url)
{
    Request request;
    request.url = std::move(url);
    return request;
}

// One deleter for both kinds of curl object: the overload is chosen by pointer type, so a handle
// and a list are each freed by their own function.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl may hand over a body in several pieces, without a terminating zero, so each is appended by
// its length. Returning any other number than was given makes curl abort the transfer.
std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* answer)
{
    static_cast<Answer*>(answer)->body.append(data, size * count);
    return size * count;
}

// curl calls this once for each header line, line end included. The status line and the closing
// blank line have no colon and are passed over. Header names are case-insensitive, so they are
// stored in lower case: "ETag: abc" ends up as "etag" with the value "abc".
std::size_t keepHeader(char* data, std::size_t size, std::size_t count, void* answer)
{
    std::string line(data, size * count);
    if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // For an empty value nothing is found and npos + 1 wraps to 0, so the whole rest is erased
        // and the value becomes "".
        value.erase(value.find_last_not_of("\r\n ") + 1);
        static_cast<Answer*>(answer)->headers[name] = value;
    }
    return size * count;
}

// Free TCP ports on loopback, all held until each is chosen so that none
// comes twice (one could be taken again before its program binds it, which
// a test run on its own machine does not meet).
std::vector<int> freePorts(int count)
{
    // Port 0 in the zeroed address lets the kernel choose. While the earlier sockets stay open it
    // cannot choose their ports again, which is why closing waits for a second loop.
    std::vector<int> ports;
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        held.push_back(fd);
        // The kernel stores the port in network byte order; ntohs turns it into the number that
        // goes into arguments and URLs.
        ports.push_back(ntohs(address.sin_port));
    }
    for (int fd : held)
        ::close(fd);
    return ports;
}

// Replaces the one occurrence of `from`; a config that no longer holds it
// fails the test instead of quietly testing something else.
void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    // A failed assertion here returns from this helper only. The failure is recorded and the
    // caller carries on, with the text unchanged.
    ASSERT_NE(at, std::string::npos) << "brazzly.conf no longer holds: " << from;
    ASSERT_EQ(text.find(from, at + 1), std::string::npos) << "brazzly.conf holds more than one: " << from;
    text.replace(at, from.size(), to);
}

// One server and one nginx serve all tests of the suite, so registration counts and cached
// pictures carry over from test to test. A test that registers a device therefore needs a client
// address no other test has used up.
class NginxFront : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come before the first curl handle is made; TearDownTestSuite holds the matching
        // cleanup.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::string pattern = (std::filesystem::temp_directory_path() / "brazzly-nginx-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // All three are asked for in one call, because only ports held at the same time are sure
        // to differ.
        const std::vector<int> ports = freePorts(3);
        httpsPort = ports[0];
        httpPort = ports[1];
        const int serverPort = ports[2];

        // A self-signed certificate whose key has no passphrase, so nginx can start unattended.
        // The name is also given as subjectAltName, which curl checks against the host. The same
        // file later serves curl as its only authority.
        ChildProcess certificate(BRAZZLY_OPENSSL,
                                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-days", "2", "-subj", "/CN=" + publicName, "-addext",
                                  "subjectAltName=DNS:" + publicName, "-keyout", folder + "/tls.key", "-out",
                                  folder + "/tls.pem"},
                                 folder + "/openssl.log");
        ASSERT_EQ(certificate.wait(30s), 0) << "openssl could not make the certificate";

        server = std::make_unique<ChildProcess>(
            serverProgram,
            std::vector<std::string>{"--port", std::to_string(serverPort), "--data", folder + "/data", "--public-url",
                                     "https://" + publicName + ":" + std::to_string(httpsPort), "--trusted-proxy",
                                     "127.0.0.1", "--registrations-per-hour", "1",
                                     // Serves the outbox, so that nginx is what keeps it in.
                                     "--development"},
            folder + "/server.log");
        // The server prints a line once it has an address, so waiting for it avoids starting nginx
        // before its upstream.
        auto line = server->readLine(60s);
        ASSERT_TRUE(line.has_value()) << "the server printed no address";
        const std::string upstream = "127.0.0.1:" + std::to_string(serverPort);
        direct = "http://" + upstream;

        auto config = platform::readFileText(std::string(BRAZZLY_SOURCE_DIR) + "/deploy/nginx/brazzly.conf");
        ASSERT_TRUE(config.ok()) << config.errorText();
        std::string text = *config;
        // The space after the address is part of the match and is put back, so the options that
        // follow on the line stay as committed.
        replaceOnce(text, "server 127.0.0.1:8081 ", "server " + upstream + " ");
        // One instance here; the cluster tests run several.
        replaceOnce(text, "    server 127.0.0.1:8082 max_fails=3 fail_timeout=10s;\n", "");
        replaceOnce(text, "listen 80;", "listen 127.0.0.1:" + std::to_string(httpPort) + ";");
        replaceOnce(text, "listen 443 ssl http2;", "listen 127.0.0.1:" + std::to_string(httpsPort) + " ssl http2;");
        // The IPv6 listeners name the fixed ports 80 and 443, which may be taken or need
        // privileges, so they are removed; the test uses IPv4 loopback alone.
        replaceOnce(text, "listen [::]:80;", "");
        replaceOnce(text, "listen [::]:443 ssl http2;", "");
        replaceOnce(text, "/etc/ssl/certs/recipes.example.org.pem", folder + "/tls.pem");
        replaceOnce(text, "/etc/ssl/private/recipes.example.org.key", folder + "/tls.key");
        replaceOnce(text, "/var/cache/nginx/brazzly", folder + "/cache");
        // The long poll test waits 4 s, so a limit of 2 s shows whether /push/poll has a longer
        // one of its own without a test of half a minute.
        replaceOnce(text, "proxy_read_timeout 30s;", "proxy_read_timeout 2s;");
        ASSERT_TRUE(platform::writeFileAtomically(folder + "/brazzly.conf", text).ok());

        // The frame around it that Debian's nginx.conf gives in production.
        std::string frame = ::geteuid() == 0 ? "user root;\n" : "";
        frame += "pid nginx.pid;\nworker_processes 1;\nerror_log stderr;\nevents { worker_connections 256; }\n"
                 "http {\n  access_log off;\n";
        // Without these lines nginx would use the temporary folders it was built with, which an
        // ordinary user may not be able to write. Relative paths are resolved against the -p
        // folder.
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            frame += std::string("  ") + kind + "_temp_path temp-" + kind + ";\n";
        frame += "  include brazzly.conf;\n}\n";
        ASSERT_TRUE(platform::writeFileAtomically(folder + "/nginx.conf", frame).ok());

        // In the foreground nginx stays the child process that was started, so stopping that child
        // stops nginx itself.
        const std::vector<std::string> nginxArguments{"-p", folder + "/", "-c", folder + "/nginx.conf", "-g",
                                                      "daemon off;"};
        // The same arguments with -t only check the config. A mistake in it then fails at once
        // with nginx's own message, instead of as a silent timeout below.
        std::vector<std::string> check = nginxArguments;
        check.push_back("-t");
        ChildProcess checked(BRAZZLY_NGINX, check, folder + "/nginx-check.log");
        ASSERT_EQ(checked.wait(30s), 0) << platform::readFileText(folder + "/nginx-check.log").valueOr("");
        nginx = std::make_unique<ChildProcess>(BRAZZLY_NGINX, nginxArguments, folder + "/nginx.log");
        ASSERT_TRUE(nginx->started());
        // A refused connection leaves status 0 and is simply tried again. A 200 from /health needs
        // both nginx and the server behind it, so one check covers the two.
        for (auto due = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < due;) {
            if (fetch(at(front("/health"))).status == 200) {
                ready = true;
                // Returns past the FAIL below, which is reached only when the 20 seconds run out.
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "nginx did not answer; see " << folder << "/nginx.log";
    }

    // Runs after a failed setup too, hence the null checks. nginx stops first, so it is not left
    // passing requests to a server that is gone. Both must exit with 0.
    static void TearDownTestSuite()
    {
        if (nginx) {
            EXPECT_EQ(nginx->stop(10s), 0);
        }
        nginx.reset();
        if (server) {
            EXPECT_EQ(server->stop(20s), 0) << "the server did not stop in its grace time";
        }
        server.reset();
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        curl_global_cleanup();
    }

    // When the suite's setup failed, GoogleTest may still go on to the tests; this fails each one
    // with a clear reason before its body runs.
    void SetUp() override
    {
        if (!ready)
            GTEST_FAIL() << "nginx or the server did not start";
    }

    static std::string front(const std::string& path)
    {
        return "https://" + publicName + ":" + std::to_string(httpsPort) + path;
    }

    // Makes a new handle for each request, so no connection, header or address is carried from one
    // to the next. The certificate and host name are checked as a real client would.
    static Answer fetch(const Request& request)
    {
        Answer answer;
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        // curl keeps only the pointers to these lists, so they have to live until the transfer is
        // over.
        std::unique_ptr<curl_slist, CurlDeleter> resolve;
        std::unique_ptr<curl_slist, CurlDeleter> headers;
        // Each entry has the form name:port:address and sends the public name to loopback without
        // DNS. release() gives up the old head before curl returns the new one, so the list is
        // never freed twice.
        for (int port : {httpsPort, httpPort})
            resolve.reset(curl_slist_append(resolve.release(),
                                            (publicName + ":" + std::to_string(port) + ":127.0.0.1").c_str()));
        for (const std::string& header : request.headers)
            headers.reset(curl_slist_append(headers.release(), header.c_str()));
        CURL* handle = curl.get();
        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
        curl_easy_setopt(handle, CURLOPT_CAINFO, (folder + "/tls.pem").c_str());
        // Binds the client's end to the given loopback address, which is the address nginx sees
        // and forwards.
        curl_easy_setopt(handle, CURLOPT_INTERFACE, request.from.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        // Well above the 4 s long poll, so curl is not the one that ends it.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, 20L);
        if (request.gzip)
            curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
        if (request.post) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.post->data());
            // The size is given because curl would otherwise measure the body up to its first zero
            // byte. The data is not copied, but the request outlives the call.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post->size()));
        }
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keepBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, keepHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
        // Status is set only after a complete transfer. After a timeout it stays 0, even if part
        // of a body has arrived.
        if (curl_easy_perform(handle) == CURLE_OK)
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
        return answer;
    }

    static void expectSecurityHeaders(const Answer& answer)
    {
        EXPECT_EQ(answer.header("strict-transport-security"), "max-age=31536000");
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(answer.header("x-frame-options"), "DENY");
    }

    static inline std::string folder;
    static inline std::string direct; // the server itself, without nginx
    static inline int httpsPort = 0;
    static inline int httpPort = 0;
    static inline std::unique_ptr<ChildProcess> server;
    static inline std::unique_ptr<ChildProcess> nginx;
    // Set only when /health has answered through nginx; SetUp lets no test run before that.
    static inline bool ready = false;
};

TEST_F(NginxFront, CatalogueAndPicturesComeThroughWithTheirTagsAndPicturesAreKept)
{
    Answer categories = fetch(at(front("/api/getRecipeCategories.php")));
    ASSERT_EQ(categories.status, 200) << categories.body;
    expectSecurityHeaders(categories);
    const std::string tag = categories.header("etag");
    ASSERT_FALSE(tag.empty());
    // The tag has to survive nginx unchanged in both directions, or the server could not answer
    // 304.
    EXPECT_EQ(fetch(at(front("/api/getRecipeCategories.php")).with("If-None-Match: " + tag)).status, 304);

    // The picture address the server wrote (its public URL) leads through nginx.
    auto json = nlohmann::json::parse(categories.body, nullptr, false);
    ASSERT_TRUE(json.contains("categories")) << categories.body;
    const std::string picture = json["categories"][0].value("image", "");
    ASSERT_EQ(picture.rfind(front("/media/"), 0), 0u) << picture;

    Answer first = fetch(at(picture));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.header("content-type"), "image/png");
    EXPECT_GT(first.body.size(), 100u);
    // MISS holds because the cache folder is new and no earlier test fetches a picture; another
    // test that did so would have to pick a different one.
    EXPECT_EQ(first.header("x-cache-status"), "MISS");
    expectSecurityHeaders(first);
    // The second answer comes from nginx's cache and must match the first byte for byte.
    Answer again = fetch(at(picture));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.header("x-cache-status"), "HIT");
    EXPECT_EQ(again.body, first.body);
    ASSERT_FALSE(first.header("etag").empty());
    EXPECT_EQ(fetch(at(picture).with("If-None-Match: " + first.header("etag"))).status, 304);
}

TEST_F(NginxFront, JsonIsCompressedWhenAsked)
{
    const Request request = at(front("/api/getRecipesCatListOrder.php")).posting("id=1&idlist=0");
    Answer plain = fetch(request);
    // askingForGzip changes a copy, so both requests are the same apart from the accepted
    // encoding.
    Answer compressed = fetch(request.askingForGzip());
    ASSERT_EQ(plain.status, 200);
    ASSERT_EQ(compressed.status, 200);
    // nginx must not compress for a client that did not ask, since such a client may be unable to
    // decode the body.
    EXPECT_EQ(plain.header("content-encoding"), "");
    EXPECT_EQ(compressed.header("content-encoding"), "gzip");
    EXPECT_EQ(compressed.body, plain.body); // as curl decoded it
    EXPECT_NE(plain.body.find("\"recipes\""), std::string::npos);
}

TEST_F(NginxFront, BodiesOverOneMebibyteAreRefusedByNginx)
{
    const std::string field = "items[]=";
    struct Case {
        std::size_t size;
        long status;
        bool fromNginx;
    };
    // The two sizes lie on either side of the limit: 1048576 bytes pass and 1048577 do not. The
    // field name takes 8 of them, so the first body has 1048568 letters.
    for (const Case& c : {Case{1 << 20, 200, false}, Case{(1 << 20) + 1, 413, true}}) {
        SCOPED_TRACE(c.size);
        Answer answer = fetch(at(front("/api/getItemsCategories.php")).posting(field + std::string(c.size - field.size(), 'a')));
        EXPECT_EQ(answer.status, c.status);
        // The status alone doesn't tell who refused the body; the footer of nginx's own error page
        // does.
        EXPECT_EQ(answer.body.find("<center>nginx</center>") != std::string::npos, c.fromNginx) << answer.body;
    }
}

TEST_F(NginxFront, OutboxIsNotServedFromOutside)
{
    for (const char* path : {"/auth/outbox", "/auth/outbox.json"}) {
        SCOPED_TRACE(path);
        // Asked directly, the server does serve the outbox, which shows that the 404 below is
        // nginx's doing and not a page that doesn't exist.
        Answer itself = fetch(at(direct + path).fromAddress("127.0.0.1"));
        EXPECT_EQ(itself.status, 200) << "the server under test does serve it";
        EXPECT_EQ(fetch(at(front(path))).status, 404);
    }
}

TEST_F(NginxFront, ServerCountsTheAddressNginxSawNotOneTheClientWrote)
{
    // One new device an hour per source address.
    struct Step {
        const char* from;
        const char* forwardedFor;
        long status;
    };
    const Step steps[] = {
        {"127.0.0.2", nullptr, 200},
        {"127.0.0.2", nullptr, 429},           // the same client again
        {"127.0.0.3", nullptr, 200},           // another client has its own count
        {"127.0.0.2", "203.0.113.9", 429},     // a header of its own does not dodge the limit
        {"127.0.0.4", "127.0.0.3", 200},       // nor does it charge someone else
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.from) + " " + (step.forwardedFor ? step.forwardedFor : "-"));
        Request request = at(front("/push/register")).posting("").fromAddress(step.from);
        // A null pointer means that the client sends no such header; nginx then has only the
        // connection's address to go by.
        if (step.forwardedFor)
            request.headers.push_back(std::string("X-Forwarded-For: ") + step.forwardedFor);
        Answer answer = fetch(request);
        EXPECT_EQ(answer.status, step.status) << answer.body;
    }
}

TEST_F(NginxFront, LongPollOutlastsTheReadTimeoutOfOtherRequests)
{
    // Uses an address of its own, because the limit of one registration an hour is shared with the
    // other tests of the suite.
    Answer registered = fetch(at(front("/push/register")).posting("").fromAddress("127.0.0.5"));
    ASSERT_EQ(registered.status, 200) << registered.body;
    const std::string token = nlohmann::json::parse(registered.body).value("token", "");
    // Twice the read timeout nginx gives every other request here.
    const auto start = std::chrono::steady_clock::now();
    Answer poll = fetch(at(front("/push/poll")).posting("token=" + token + "&after=0&wait=4").fromAddress("127.0.0.5"));
    EXPECT_EQ(poll.status, 200) << poll.body;
    // No message is sent, so the poll ends by its own wait with an empty list. Had nginx cut it
    // off after 2 s, the answer would be an error page.
    EXPECT_EQ(poll.body, R"({"messages":[]})");
    // Somewhat less than the 4 s asked for, to allow for rounding in the server's wait, yet well
    // beyond nginx's 2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3500ms);
}

TEST_F(NginxFront, HealthIsReachableAndPlainHttpIsSentToHttps)
{
    Answer health = fetch(at(front("/health")));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(nlohmann::json::parse(health.body, nullptr, false).value("status", ""), "ok") << health.body;

    // Always to our own name, whatever Host the request named.
    const Request plain = at("http://" + publicName + ":" + std::to_string(httpPort) + "/api/getCategories.php?a=1");
    // The second request names a foreign host. If the redirect copied the Host header, its
    // Location would lead there.
    for (const Request& request : {plain, plain.with("Host: elsewhere.example")}) {
        Answer answer = fetch(request);
        EXPECT_EQ(answer.status, 301);
        // The redirect carries no port, as in production, so the test compares the address and
        // does not follow it. Path and query must be kept.
        EXPECT_EQ(answer.header("location"), "https://" + publicName + "/api/getCategories.php?a=1");
    }
}

} // namespace
} // namespace brazzly::e2e
