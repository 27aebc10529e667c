/*
 * Plays the server's part from scripts, using the number of polls as its frame count. begin()
 * records the request, takes the next answer from the best route at once and parks both in
 * m_pending; a script changed later does not affect them. poll() walks that list in order and
 * finishes what is due or timed out. Releasing an answer just clears its flag and moves its entry,
 * so the result still arrives through poll().
 */
#include "platform/net/ScriptedHttpBackend.h"

#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {

// Frame clocks add up fractions; keep 20 frames of 0.25 s equal to 5 s.
constexpr double clockSlack = 1e-9;

bool isFullAddress(const std::string& route)
{
    return route.find("://") != std::string::npos;
}

std::string timeOutText(double seconds)
{
    return "Operation timed out after " + std::to_string(std::lround(seconds * 1000.0))
        + " milliseconds with 0 bytes received";
}

} // namespace

ScriptedHttpBackend::ScriptedHttpBackend()
{
    m_unmatched.reply("", 404);
}

ScriptedRoute& ScriptedHttpBackend::on(const std::string& pathOrUrl)
{
    // Assigning over the entry empties an old script but keeps the map node, so references
    // returned earlier for this key stay valid and now mean the new script.
    ScriptedRoute& route = m_routes[pathOrUrl];
    route = ScriptedRoute();
    return route;
}

ScriptedRoute& ScriptedHttpBackend::unmatched()
{
    m_unmatched = ScriptedRoute();
    return m_unmatched;
}

bool ScriptedHttpBackend::routeMatches(const std::string& route, const std::string& url)
{
    if (isFullAddress(route))
        return route == url;
    const std::string path = RecordedHttpRequest::pathOf(url);
    // The leading slash ties the match to a whole path segment: "/getCategories.php" matches
    // "/api/getCategories.php", but "/Categories.php" does not. An empty route, or a path without
    // the slash, matches nothing.
    return !route.empty() && route.front() == '/' && path.ends_with(route);
}

ScriptedRoute& ScriptedHttpBackend::routeFor(const std::string& url)
{
    ScriptedRoute* best = nullptr;
    std::size_t bestLength = 0;
    for (auto& [key, route] : m_routes) {
        if (!routeMatches(key, url))
            continue;
        // A full address is more precise than any path.
        const std::size_t length = isFullAddress(key) ? std::numeric_limits<std::size_t>::max() : key.size();
        // For "/api/a.php" the key "/api/a.php" (10 characters) beats "/a.php" (6). Ties cannot
        // arise: two equally long endings of one path are the same key.
        if (!best || length > bestLength) {
            best = &route;
            bestLength = length;
        }
    }
    return best ? *best : m_unmatched;
}

std::vector<RecordedHttpRequest> ScriptedHttpBackend::requestsTo(const std::string& pathOrUrl) const
{
    std::vector<RecordedHttpRequest> matching;
    for (const RecordedHttpRequest& recorded : m_requests) {
        if (routeMatches(pathOrUrl, recorded.url()))
            matching.push_back(recorded);
    }
    return matching;
}

void ScriptedHttpBackend::begin(std::shared_ptr<HttpTransferState> transfer)
{
    RecordedHttpRequest recorded;
    recorded.request = transfer->request;
    // A GET carries no form on the wire, so none is recorded.
    if (recorded.request.method == HttpMethod::Get)
        recorded.request.fields.clear();
    recorded.path = RecordedHttpRequest::pathOf(recorded.request.url);
    recorded.frame = m_polls;
    // Must come before the record is moved away below, because a responder reads it. The answer is
    // used up even if the transfer is cancelled later.
    ScriptedAnswer answer = routeFor(recorded.request.url).next(recorded);
    m_requests.push_back(std::move(recorded));
    m_pending.push_back({std::move(transfer), std::move(answer), m_polls});
}

bool ScriptedHttpBackend::isDue(const Pending& pending, double clockSeconds) const
{
    const ScriptedAnswer& answer = pending.answer;
    if (answer.held)
        return false;
    const auto& timeout = pending.state->request.timeoutSeconds;
    // Leaves the transfer to hasTimedOut. A 10 s delay under a 5 s time-out then fails even if one
    // long frame jumps past both.
    if (timeout && answer.delaySeconds > *timeout)
        return false;
    // With no extra frames, a request sent at poll 3 is due at poll 4 (4 - 3 > 0); with
    // delayFrames 2 it is due at poll 6.
    const bool framesPassed = m_polls - pending.sentAtPoll > answer.delayFrames;
    const bool secondsPassed = clockSeconds - pending.state->sentAt + clockSlack >= answer.delaySeconds;
    return framesPassed && secondsPassed;
}

bool ScriptedHttpBackend::hasTimedOut(const Pending& pending, double clockSeconds)
{
    const auto& timeout = pending.state->request.timeoutSeconds;
    // Held answers are not exempt: poll() asks this whenever isDue says no. Without a time-out
    // set, a transfer can wait without limit.
    return timeout && clockSeconds - pending.state->sentAt + clockSlack >= *timeout;
}

void ScriptedHttpBackend::poll(double clockSeconds)
{
    ++m_polls;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        HttpTransferState& state = *it->state;
        if (state.finished()) {
            // Cancelled by its owner, or ended by the client.
            it = m_pending.erase(it);
        } else if (isDue(*it, clockSeconds)) {
            // Being due is tested before the time-out, so when delay and time-out are both 5 s the
            // answer wins.
            state.finish(it->answer.resultFor(state.request));
            it = m_pending.erase(it);
        } else if (hasTimedOut(*it, clockSeconds)) {
            state.finish(HttpResult::connectionError(timeOutText(*state.request.timeoutSeconds)));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t ScriptedHttpBackend::activeCount() const
{
    std::size_t count = 0;
    for (const Pending& pending : m_pending) {
        // Cancelled transfers stay in the list until the next poll, so they are skipped here.
        if (!pending.state->finished())
            ++count;
    }
    return count;
}

std::size_t ScriptedHttpBackend::releaseMatching(const std::string& pathOrUrl, std::size_t limit)
{
    // Released answers move to the back so they arrive in release order.
    std::list<Pending> released;
    for (auto it = m_pending.begin(); it != m_pending.end() && released.size() < limit;) {
        const bool matches = pathOrUrl.empty() || routeMatches(pathOrUrl, it->state->request.url);
        // Finished transfers are passed over so that they do not use up the limit.
        if (it->answer.held && !it->state->finished() && matches) {
            // Delays still count from the send, not from the release, so one that has already run
            // out makes the answer due at the next poll.
            it->answer.held = false;
            // Taken before the splice: afterwards the iterator belongs to the released list, and
            // stepping it would leave m_pending.
            auto next = std::next(it);
            released.splice(released.end(), m_pending, it);
            it = next;
        } else {
            ++it;
        }
    }
    const std::size_t count = released.size();
    m_pending.splice(m_pending.end(), released);
    return count;
}

std::size_t ScriptedHttpBackend::release(const std::string& pathOrUrl)
{
    return releaseMatching(pathOrUrl, std::numeric_limits<std::size_t>::max());
}

std::size_t ScriptedHttpBackend::releaseNext(const std::string& pathOrUrl)
{
    return releaseMatching(pathOrUrl, 1);
}

std::size_t ScriptedHttpBackend::releaseAll()
{
    return releaseMatching({}, std::numeric_limits<std::size_t>::max());
}

std::size_t ScriptedHttpBackend::heldCount(const std::string& pathOrUrl) const
{
    std::size_t count = 0;
    for (const Pending& pending : m_pending) {
        const bool matches = pathOrUrl.empty() || routeMatches(pathOrUrl, pending.state->request.url);
        // Same test as in releaseMatching, so this is the number that release() would let go.
        if (pending.answer.held && !pending.state->finished() && matches)
            ++count;
    }
    return count;
}

} // namespace platform
