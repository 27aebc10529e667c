#pragma once
// Opens web pages in the in-app browser: the brand's store, the partner
// store, the terms and privacy pages and recipe videos. It keeps the page
// last asked for, so a button can show it again. Whenever the browser
// closes, and once when the component is made, it puts the app's
// orientation rules back, hides the loading indicator and empties the
// browser's cache, so every run starts alike.

#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

#include <string>

namespace platform::ui {
class SceneObject;
}

namespace brazzly {

class BrowserOpener : public platform::ui::SceneComponent {
public:
    // The page the next opening shows: the start page from the settings
    // until a page is asked for, then the last page asked for.
    std::string pageToOpen;
    // Shown while a page opens (layout data, optional).
    platform::ui::SceneObject* _loading = nullptr;

    // Takes the start page, listens for the browser closing and applies
    // the closing rules once.
    void awake() override;

    // Opens `url` at the end of this frame; `showloading` shows the loading
    // indicator until the browser is closed again. `youtubevideo` changes
    // nothing: every caller passes false.
    void LoadBrowser(std::string _title, std::string url, bool showloading, bool youtubevideo);
    platform::Sequence OpenBrowser(std::string _title, bool youtubevideo);
    // Shows pageToOpen again.
    void OnButtonClicked(std::string _title);
    void OnBrowserClosed();
    platform::Sequence OnCloseBrowser();
    void OnClearCacheClicked();

private:
    void showLoading(bool shown) const;
};

} // namespace brazzly
