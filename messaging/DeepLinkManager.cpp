/*
 * Takes a recipe id from an incoming link, stores it in cloudManager and, when the conditions are
 * met, starts loading the recipe. Links come in parsed through the registered listener or as one
 * text, from which the id is cut by hand. The object registers in start, after awake has settled
 * which instance stays, and unregisters when it is destroyed.
 */
#include "messaging/DeepLinkManager.h"

#include "accounts/cloudManager.h"
#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "platform/links/DeepLinkService.h"
#include "platform/links/LinkActivation.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"

namespace brazzly {

namespace {

const platform::LogPrefix logPrefix("DeepLinkManager", 30, 30);

void removeAll(std::string& text, const std::string& part)
{
    // The search resumes at the cut, where the following text has moved up, so nothing is skipped.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

} // namespace

DeepLinkManager* DeepLinkManager::Instance = nullptr;

DeepLinkManager::~DeepLinkManager()
{
    stopListening();
    if (Instance == this)
        Instance = nullptr;
}

void DeepLinkManager::awake()
{
    if (Instance && Instance != this) {
        object()->destroy();
        return;
    }
    Instance = this;
    if (platform::ui::Scene* own = scene())
        own->keepAcrossScreenLoads(*object());
}

void DeepLinkManager::start()
{
    // A duplicate that awake has marked for destruction must not register, and a repeated start
    // must not add a second listener; 0 means none is registered.
    if (Instance != this || m_listener != 0)
        return;
    m_listener = AppContext::current().links().addListener(
        [this](const platform::LinkActivation& link) { Instance_LinkActivated(link); });
}

void DeepLinkManager::onDestroy()
{
    stopListening();
    if (Instance == this)
        Instance = nullptr;
}

void DeepLinkManager::stopListening()
{
    // Called from both onDestroy and the destructor; the zeroed id makes the second call harmless.
    // The listener holds a plain this pointer, so it must be removed before the object goes.
    if (m_listener == 0 || !AppContext::isInstalled())
        return;
    AppContext::current().links().removeListener(m_listener);
    m_listener = 0;
}

void DeepLinkManager::Instance_LinkActivated(const platform::LinkActivation& linkActivation)
{
    auto id = linkActivation.query.find("id");
    if (id == linkActivation.query.end()) {
        logPrefix.write("a link without a recipe id is ignored");
        return;
    }
    if (!cloudManager::instance) {
        logPrefix.write("a recipe link arrived before the account manager; it is dropped");
        return;
    }
    // Set before the load call, which takes no argument. Without a login the id simply stays here.
    cloudManager::instance->dynamicLinkRecipeName = id->second;
    dinevoManager* manager = dinevoManager::instance;
    if (manager && manager->isLoggedIn && dvDatabseManager::instance)
        dvDatabseManager::instance->LoadDynamicLinkRecipe();
}

void DeepLinkManager::onDeepLinkActivated(std::string url)
{
    deeplinkURL = url;
    std::size_t question = url.find('?');
    // Exactly one question mark is accepted; a link with none or with two is dropped, though
    // deeplinkURL still keeps it.
    if (question == std::string::npos || url.find('?', question + 1) != std::string::npos)
        return;
    std::string query = url.substr(question + 1);
    if (query.empty())
        return;
    // A query of "id=42" becomes "42"; a bare "id=" becomes empty and is dropped below.
    removeAll(query, "id=");
    if (query.empty() || !cloudManager::instance)
        return;
    cloudManager::instance->dynamicLinkRecipeName = query;
    if (dvDatabseManager::instance)
        dvDatabseManager::instance->LoadDynamicLinkRecipe();
}

} // namespace brazzly
