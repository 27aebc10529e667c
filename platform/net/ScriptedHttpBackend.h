#pragma once
// An HttpTransport for tests: it records every request and answers from
// scripts registered per path, with no network. Answers arrive during
// polls, like real ones, in the order they become due.
//
//   ScriptedHttpBackend backend;
//   backend.on("/getCategories.php").reply(json);
//   backend.on("/getRecipeDetails.php").reply(details).hold();
//   ... run frames ...
//   backend.release("/getRecipeDetails.php");
//   EXPECT_EQ(backend.requestsTo("/getItemsCategories.php").size(), 1u);
//
// A route given as a path ("/getCategories.php") matches every address
// whose path ends with it, so the server's path prefix does not matter; the
// longest matching route wins. A route given as a full address
// ("http://host/images/1/a.jpg") matches that address only.

#include "platform/net/HttpTransport.h"
#include "platform/net/RecordedHttpRequest.h"
#include "platform/net/ScriptedRoute.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace platform {

class ScriptedHttpBackend final : public HttpTransport {
public:
    ScriptedHttpBackend();

    // Starts a fresh script for the path or address.
    ScriptedRoute& on(const std::string& pathOrUrl);
    // The script for requests that no route matches: "404 Not Found" until
    // changed, for example to unmatched().failConnection().
    ScriptedRoute& unmatched();

    const std::vector<RecordedHttpRequest>& requests() const { return m_requests; }
    std::vector<RecordedHttpRequest> requestsTo(const std::string& pathOrUrl) const;
    void clearRequests() { m_requests.clear(); }

    // Lets held answers go; they arrive at the next poll, in the order
    // released. Each returns how many it let go; an empty path means all.
    std::size_t release(const std::string& pathOrUrl);
    std::size_t releaseNext(const std::string& pathOrUrl);
    std::size_t releaseAll();
    // Held answers waiting, for one path or (empty) for all.
    std::size_t heldCount(const std::string& pathOrUrl = {}) const;

    void begin(std::shared_ptr<HttpTransferState> transfer) override;
    void poll(double clockSeconds) override;
    std::size_t activeCount() const override;

    static bool routeMatches(const std::string& route, const std::string& url);

private:
    struct Pending {
        std::shared_ptr<HttpTransferState> state;
        ScriptedAnswer answer;
        int sentAtPoll = 0;
    };

    ScriptedRoute& routeFor(const std::string& url);
    bool isDue(const Pending& pending, double clockSeconds) const;
    static bool hasTimedOut(const Pending& pending, double clockSeconds);
    std::size_t releaseMatching(const std::string& pathOrUrl, std::size_t limit);

    std::map<std::string, ScriptedRoute> m_routes;
    ScriptedRoute m_unmatched;
    std::vector<RecordedHttpRequest> m_requests;
    std::list<Pending> m_pending;
    int m_polls = 0;
};

} // namespace platform
