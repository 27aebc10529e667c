#pragma once
// Receives the links the app is opened with and hands a recipe id on to be
// opened: at once when a verified user is signed in, otherwise it waits in
// cloudManager::dynamicLinkRecipeName for the start-up login check.
//
// One instance lives across screen loads; a second one made by a later
// screen destroys its own object.

#include "platform/ui/SceneComponent.h"

#include <string>

namespace platform {
struct LinkActivation;
}

namespace brazzly {

class DeepLinkManager : public platform::ui::SceneComponent {
public:
    static DeepLinkManager* Instance;

    // The last link received, whole.
    std::string deeplinkURL;

    ~DeepLinkManager() override;
    void awake() override;
    void start() override;
    void onDestroy() override;

    // The deep-link layer's listener.
    void Instance_LinkActivated(const platform::LinkActivation& linkActivation);
    // A link as one text. Nothing registers it; kept for a layer that
    // delivers links this way.
    void onDeepLinkActivated(std::string url);

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }

private:
    void stopListening();

    int m_listener = 0;
};

} // namespace brazzly
