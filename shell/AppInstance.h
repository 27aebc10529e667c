#pragma once
// The app the shell runs: the app host (BrazzlyApp) made from the settings,
// with the screen size the shell was given, and the view of it the window
// and the tours drive.

#include "config/Settings.h"
#include "platform/base/Result.h"
#include "shell/AppView.h"

#include <memory>

namespace brazzly {
class BrazzlyApp;
}

namespace brazzly::shell {

class AppInstance {
public:
    // `settings` carry the server, the key and the data folder; the screen
    // size given here wins over theirs.
    static platform::Result<std::unique_ptr<AppInstance>> start(Settings settings, int screenWidth,
                                                                int screenHeight);
    explicit AppInstance(std::unique_ptr<BrazzlyApp> app);
    ~AppInstance();
    AppInstance(const AppInstance&) = delete;
    AppInstance& operator=(const AppInstance&) = delete;

    AppView view() const;
    BrazzlyApp& app() const { return *m_app; }

private:
    std::unique_ptr<BrazzlyApp> m_app;
};

} // namespace brazzly::shell
