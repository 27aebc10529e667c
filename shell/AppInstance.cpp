#include "shell/AppInstance.h"

#include "app/BrazzlyApp.h"
#include "platform/links/DeepLinkService.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Runtime.h"

namespace brazzly::shell {

AppInstance::AppInstance(std::unique_ptr<BrazzlyApp> app) : m_app(std::move(app)) {}

// Defined here because deleting through unique_ptr needs the complete BrazzlyApp, which the header
// only declares.
AppInstance::~AppInstance() = default;

platform::Result<std::unique_ptr<AppInstance>> AppInstance::start(Settings settings, int screenWidth,
                                                                  int screenHeight)
{
    settings.screenWidth = screenWidth;
    settings.screenHeight = screenHeight;
    BrazzlyAppOptions options;
    options.settings = std::move(settings);
    auto app = BrazzlyApp::create(std::move(options));
    if (!app.ok())
        return app.error();
    // As on a phone: without the internet no request gets anywhere, so a
    // tour's "offline" is the real thing, not just what the app is told.
    const platform::Device& device = (*app)->runtime().device();
    (*app)->http().setSignalCheck([&device] { return device.isInternetReachable(); });
    return std::make_unique<AppInstance>(std::move(*app));
}

AppView AppInstance::view() const
{
    BrazzlyApp& app = *m_app;
    AppView view;
    view.runtime = &app.runtime();
    view.scene = &app.scene();
    view.dialogs = &app.dialogs();
    view.system = &app.system();
    view.deliverLink = [&app](const std::string& link) { app.links().deliver(link); };
    return view;
}

} // namespace brazzly::shell
