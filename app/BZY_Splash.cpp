/*
 * Waits for a set time, then either loads the main screen or fades a cover out and destroys it.
 * start() schedules LoadMain by name, the name is resolved in runOperation() through the operation
 * table, and LoadMain picks the branch by the fade time.
 */
#include "app/BZY_Splash.h"

#include "platform/runtime/OperationTable.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/SceneObject.h"

#include <algorithm>

namespace brazzly {

namespace {

// The main screen's build index.
constexpr int mainScreen = 1;

const platform::OperationTable<BZY_Splash>& operationTable()
{
    static const platform::OperationTable<BZY_Splash> table{
        {"LoadMain", &BZY_Splash::LoadMain},
    };
    return table;
}

} // namespace

void BZY_Splash::start()
{
    invoke("LoadMain", _waitTime);
}

bool BZY_Splash::runOperation(std::string_view name)
{
    return operationTable().run(*this, name);
}

void BZY_Splash::LoadMain()
{
    if (_fadeTime != 0) {
        startSequence(FadeSplash());
        return;
    }
    if (platform::Runtime* running = runtime())
        running->loadScreen(mainScreen);
}

platform::Sequence BZY_Splash::FadeSplash()
{
    platform::Runtime* running = runtime();
    double t = 0;
    while (true) {
        if (t > _fadeTime) {
            if (_cg && _cg->object())
                _cg->object()->destroy();
            co_return;
        }
        t += running ? running->clock().deltaTime() : 0.0;
        // With a fade of 2 seconds and t at 0.5 the alpha is 1 - 0.25 = 0.75; past the end the
        // clamp holds it at 0.
        if (_cg)
            _cg->setAlpha(1.0f - std::clamp(static_cast<float>(t / _fadeTime), 0.0f, 1.0f));
        co_await platform::nextFrame();
    }
}

} // namespace brazzly
