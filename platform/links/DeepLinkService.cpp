#include "platform/links/DeepLinkService.h"

#include "platform/links/LinkQuery.h"
#include "platform/runtime/Runtime.h"

#include <algorithm>

namespace platform {

// Lives as long as the service. Posted work holds a weak handle to it, so a
// link still in the runtime's queue when the service goes is dropped.
struct DeepLinkService::State {
    struct Registration {
        int id = 0;
        Listener listener;
    };
    std::vector<Registration> listeners;
    std::vector<LinkActivation> waiting;
    int nextId = 1;

    bool isRegistered(int id) const
    {
        return std::any_of(listeners.begin(), listeners.end(), [id](const Registration& r) { return r.id == id; });
    }

    // Listeners may add or remove listeners while being called: the list
    // is copied, and each one is checked again before its call.
    void raise(const LinkActivation& link)
    {
        if (listeners.empty()) {
            waiting.push_back(link);
            return;
        }
        auto current = listeners;
        for (auto& registration : current) {
            if (isRegistered(registration.id))
                registration.listener(link);
        }
    }
};

DeepLinkService::DeepLinkService(Runtime& runtime) : m_runtime(runtime), m_state(std::make_shared<State>()) {}

DeepLinkService::~DeepLinkService() = default;

void DeepLinkService::deliver(std::string url)
{
    LinkActivation link;
    link.query = parseLinkQuery(url);
    link.url = std::move(url);
    m_runtime.post([state = std::weak_ptr<State>(m_state), link = std::move(link)] {
        if (auto live = state.lock())
            live->raise(link);
    });
}

int DeepLinkService::addListener(Listener listener)
{
    int id = m_state->nextId++;
    m_state->listeners.push_back({id, std::move(listener)});
    // Links that came before anyone listened (the one the app was opened
    // with) are raised now, inside this call: the app reads its start link
    // while it starts, before its first decisions are taken.
    if (m_state->listeners.size() == 1 && !m_state->waiting.empty()) {
        std::shared_ptr<State> state = m_state;
        auto waiting = std::move(state->waiting);
        state->waiting.clear();
        for (const auto& link : waiting)
            state->raise(link);
    }
    return id;
}

void DeepLinkService::removeListener(int id)
{
    std::erase_if(m_state->listeners, [id](const State::Registration& r) { return r.id == id; });
}

std::size_t DeepLinkService::waitingCount() const
{
    return m_state->waiting.size();
}

} // namespace platform
