#include "accounts/login.h"

#include "accounts/cloudManager.h"
#include "app/dinevoManager.h"
#include "platform/ui/Text.h"

namespace brazzly {

void login::ShowVerify(std::string email)
{
    if (!_verifyactive) {
        if (_verifyTXT)
            _verifyTXT->setText("Waiting for email verification for\n" + email);
        if (dinevoManager::instance)
            dinevoManager::instance->addWaitVerify();
        _verifyactive = true;
        if (cloudManager::instance)
            cloudManager::instance->ReauthenticateAsync(false);
    }
    // The poll is the only sequence this screen runs.
    stopAllSequences();
    startSequence(CheckVerify());
}

platform::Sequence login::CheckVerify()
{
    co_await platform::seconds(4);
    if (_verifyactive && cloudManager::instance)
        cloudManager::instance->ReauthenticateAsync(false);
}

} // namespace brazzly
