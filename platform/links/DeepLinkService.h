#pragma once
// The deep-link layer: each link the app is opened with raises the
// link-activated event, with the link and its query map (LinkQuery.h), on
// the main thread in step 1 of the frame after it arrived.
//
// A link can arrive before anyone listens: the link given at start
// (--link URL), or one delivered before the app's link component has
// started. Such links wait, and are raised for the first listener inside
// addListener(), oldest first, so the app knows its start link while it
// starts.

#include "platform/links/LinkActivation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Runtime;

class DeepLinkService {
public:
    using Listener = std::function<void(const LinkActivation&)>;

    explicit DeepLinkService(Runtime& runtime);
    ~DeepLinkService();
    DeepLinkService(const DeepLinkService&) = delete;
    DeepLinkService& operator=(const DeepLinkService&) = delete;

    // Safe from any thread (the shell's, a driver's). The service must
    // outlive the call itself, not the delivery.
    void deliver(std::string url);

    // Main thread. The id is for removeListener; a removed listener hears
    // nothing more, also not a link already on its way.
    int addListener(Listener listener);
    void removeListener(int id);

    // Links that arrived while nobody listened and wait for a listener.
    std::size_t waitingCount() const;

private:
    struct State;

    Runtime& m_runtime;
    std::shared_ptr<State> m_state;
};

} // namespace platform
