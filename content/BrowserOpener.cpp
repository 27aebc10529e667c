/*
 * Opening a page and tidying up after it both run as sequences that first wait for the end of the
 * frame. LoadBrowser() stores a new address in pageToOpen and OnButtonClicked() leaves it alone;
 * both then start OpenBrowser(), which reads the member only after the wait. The closing path is
 * entered from the system service's listener and once from awake(), so the two share the same
 * steps.
 */
#include "content/BrowserOpener.h"

#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/WeakRef.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/SceneObject.h"

namespace brazzly {

namespace {

const platform::LogPrefix logPrefix("BrowserOpener", 30, 30);

platform::BrowserOptions browserOptions(std::string title)
{
    platform::BrowserOptions options;
    options.title = std::move(title);
    options.closeButtonText = "Close";
    options.barColour = "#2d2d2d";
    options.textColour = "#FFFFFF";
    options.insets = {0, 0, 0, 0};
    return options;
}

} // namespace

void BrowserOpener::awake()
{
    AppContext& context = AppContext::current();
    // LoadBrowser() overwrites this, so the start page is what OnButtonClicked() opens only until
    // then.
    pageToOpen = context.settings().browserStartPage;
    // The service outlives this component when the main screen is built
    // again, so the listener checks that the component is still there.
    context.system().onBrowserClosed = [self = platform::WeakRef<BrowserOpener>(*this)] {
        if (BrowserOpener* opener = self.get())
            opener->OnBrowserClosed();
    };
    OnBrowserClosed();
}

void BrowserOpener::showLoading(bool shown) const
{
    if (_loading)
        _loading->setActive(shown);
}

void BrowserOpener::LoadBrowser(std::string _title, std::string url, bool showloading, bool youtubevideo)
{
    pageToOpen = std::move(url);
    if (showloading)
        showLoading(true);
    startSequence(OpenBrowser(std::move(_title), youtubevideo));
}

platform::Sequence BrowserOpener::OpenBrowser(std::string _title, bool)
{
    // The indicator was switched on before this wait, so it is already active when the browser is
    // asked for.
    co_await platform::endOfFrame();
    if (pageToOpen.empty()) {
        logPrefix.write("no page to open: its address is missing from the settings");
        co_return;
    }
    AppContext::current().system().openBrowser(pageToOpen, browserOptions(std::move(_title)));
}

void BrowserOpener::OnButtonClicked(std::string _title)
{
    showLoading(true);
    startSequence(OpenBrowser(std::move(_title), false));
}

void BrowserOpener::OnBrowserClosed()
{
    // Runs at once, while the indicator and the cache wait for the end of the frame in
    // OnCloseBrowser().
    dinevoManager::applyOrientationRules();
    startSequence(OnCloseBrowser());
}

platform::Sequence BrowserOpener::OnCloseBrowser()
{
    co_await platform::endOfFrame();
    // Does no harm after an opening that never showed the indicator.
    showLoading(false);
    AppContext::current().system().clearBrowserCache();
}

void BrowserOpener::OnClearCacheClicked()
{
    AppContext::current().system().clearBrowserCache();
}

} // namespace brazzly
