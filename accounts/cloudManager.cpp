#include "accounts/cloudManager.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

cloudManager* cloudManager::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("cloudManager", 29, 30);

} // namespace

cloudManager::~cloudManager()
{
    if (instance == this)
        instance = nullptr;
}

void cloudManager::awake()
{
    instance = this;
}

void cloudManager::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

bool cloudManager::IsEmailVerified() const
{
    // No account service is connected yet, so no current user.
    return false;
}

void cloudManager::ReauthenticateAsync(bool deleteAccount)
{
    logPrefix.write(std::string("ReauthenticateAsync is not built yet") + (deleteAccount ? " (delete)" : ""));
}

} // namespace brazzly
