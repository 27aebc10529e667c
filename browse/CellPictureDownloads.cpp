/*
 * Runs each picture download as a sequence of this component: start() returns a shared outcome at
 * once, and carry() fills it when the reply is in.
 */
#include "browse/CellPictureDownloads.h"

#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "platform/net/HttpClient.h"

namespace brazzly {

CellPictureDownloads* CellPictureDownloads::instance = nullptr;

CellPictureDownloads::~CellPictureDownloads()
{
    if (instance == this)
        instance = nullptr;
}

void CellPictureDownloads::awake()
{
    instance = this;
}

void CellPictureDownloads::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

std::shared_ptr<const CellPictureDownloads::Outcome> CellPictureDownloads::start(platform::HttpRequest request)
{
    auto outcome = std::make_shared<Outcome>();
    startSequence(carry(std::move(request), outcome));
    return outcome;
}

platform::Sequence CellPictureDownloads::carry(platform::HttpRequest request, std::shared_ptr<Outcome> outcome)
{
    platform::HttpResult result = co_await AppContext::current().http().send(std::move(request));
    // Done for failed downloads too, since the result is not looked at first.
    if (dinevoManager::instance)
        --dinevoManager::instance->webRequestsSent;
    outcome->result = std::move(result);
    // Set after the result, so whoever sees done finds the result in place.
    outcome->done = true;
}

} // namespace brazzly
