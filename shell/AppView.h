#pragma once
// What the shell drives: the app's runtime and scene and the services whose
// state shows on screen. The app host fills it in; tests fill it with a
// bare runtime and scene of their own. Only runtime and scene are required.

#include <functional>
#include <string>

namespace platform {
class DialogService;
class Runtime;
class SystemServices;
namespace ui {
class Scene;
}
} // namespace platform

namespace brazzly::shell {

struct AppView {
    platform::Runtime* runtime = nullptr;
    platform::ui::Scene* scene = nullptr;
    platform::DialogService* dialogs = nullptr;
    platform::SystemServices* system = nullptr;
    // Hands a deep link to the app as if the system had opened it with it.
    std::function<void(const std::string& link)> deliverLink;
};

} // namespace brazzly::shell
