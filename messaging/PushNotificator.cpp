#include "messaging/PushNotificator.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

PushNotificator* PushNotificator::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("PushNotificator", 30, 30);

} // namespace

PushNotificator::~PushNotificator()
{
    if (instance == this)
        instance = nullptr;
}

void PushNotificator::awake()
{
    instance = this;
}

void PushNotificator::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

void PushNotificator::notificationSetup()
{
    logPrefix.write("notificationSetup is not built yet");
}

} // namespace brazzly
