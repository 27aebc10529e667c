#pragma once
// The hosted account, push-messaging and recipe-link services.
//
// FIXME: the account flows are not built yet; only the members the
// start-up check, the navigation and the link handling read exist, and the
// service calls write a debug line.

#include "platform/ui/SceneComponent.h"

#include <string>

namespace brazzly {

class login;

class cloudManager : public platform::ui::SceneComponent {
public:
    static cloudManager* instance;
    // The recipe id of a link that arrived and was not opened yet.
    std::string dynamicLinkRecipeName;
    // Set once the start-up login check has run.
    bool appOpened = false;
    // The sign-in, sign-up and verification screens (layout data).
    login* _login = nullptr;
    // An account was just created on this installation.
    bool justsignedup = false;

    ~cloudManager() override;
    void awake() override;
    void onDestroy() override;

    // A service instance with a current user whose address is verified.
    bool IsEmailVerified() const;
    // Signs in again with the stored credentials, then checks verification.
    void ReauthenticateAsync(bool deleteAccount);
};

} // namespace brazzly
