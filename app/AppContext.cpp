/*
 * Keeps the installed context in one static pointer and turns the host's nullable service pointers
 * into references. Building a context puts it in front of the previous one and destroying it
 * brings that one back, so contexts have to go in the reverse order of their making. The reference
 * getters check their pointer at the time of the call, so a service that was not provided shows up
 * only when it is asked for.
 */
#include "app/AppContext.h"

#include "platform/runtime/UsageError.h"

namespace brazzly {

AppContext* AppContext::s_current = nullptr;

namespace {

template <class T>
T& required(T* service, const char* name)
{
    if (!service)
        platform::usageError(std::string("AppContext: the app host provides no ") + name +
                             "; fill AppServices::" + name + " before building the app");
    return *service;
}

} // namespace

// The initializer reads s_current before the body overwrites it.
AppContext::AppContext(AppServices services) : m_services(std::move(services)), m_previous(s_current)
{
    s_current = this;
}

AppContext::~AppContext()
{
    // A context that is not the current one leaves the pointer alone.
    if (s_current == this)
        s_current = m_previous;
}

AppContext& AppContext::current()
{
    if (!s_current)
        platform::usageError("AppContext: no app context is installed; make a BrazzlyApp (or an AppContext) first");
    return *s_current;
}

platform::Runtime& AppContext::runtime() const { return required(m_services.runtime, "runtime"); }
platform::ui::Scene& AppContext::scene() const { return required(m_services.scene, "scene"); }
platform::HttpClient& AppContext::http() const { return required(m_services.http, "http"); }
platform::PreferencesStore& AppContext::preferences() const { return required(m_services.preferences, "preferences"); }
platform::SecureCredentialStore& AppContext::secureStore() const { return required(m_services.secureStore, "secureStore"); }
platform::DialogService& AppContext::dialogs() const { return required(m_services.dialogs, "dialogs"); }
platform::SystemServices& AppContext::system() const { return required(m_services.system, "system"); }
platform::DeepLinkService& AppContext::links() const { return required(m_services.links, "links"); }
platform::AndroidProfile& AppContext::android() const { return required(m_services.android, "android"); }
platform::AuthClient& AppContext::auth() const { return required(m_services.auth, "auth"); }
platform::AnalyticsSwitch& AppContext::analytics() const { return required(m_services.analytics, "analytics"); }

} // namespace brazzly
