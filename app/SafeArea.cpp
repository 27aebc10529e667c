/*
 * Sorts the screen by its longer side over its shorter, so the result is the same whichever way
 * the device is held. awake applies the orientation and canvas rules at once; StartSequence
 * measures Panel only after a frame has ended and needs its width by then.
 */
#include "app/SafeArea.h"

#include "app/AppContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/SceneObject.h"

#include <algorithm>

namespace brazzly {

SafeArea* SafeArea::instance = nullptr;

SafeArea::~SafeArea()
{
    if (instance == this)
        instance = nullptr;
}

namespace {

// The longer screen side over the shorter.
double screenRatio(int screenWidth, int screenHeight)
{
    double longer = std::max(screenWidth, screenHeight);
    double shorter = std::max(1, std::min(screenWidth, screenHeight));
    return longer / shorter;
}

} // namespace

float SafeArea::canvasMatchFor(int screenWidth, int screenHeight)
{
    // 1920 x 1080 gives 1.78 and matches the height; 2340 x 1080 gives 2.17 and matches the width.
    return screenRatio(screenWidth, screenHeight) > 1.8 ? 0.0f : 1.0f;
}

void SafeArea::awake()
{
    instance = this;
    platform::Device& device = AppContext::current().runtime().device();
    double x = screenRatio(device.screenWidth(), device.screenHeight());

    if (_cs)
        _cs->setMatchWidthOrHeight(canvasMatchFor(device.screenWidth(), device.screenHeight()));
    isIPad = false;
    // 4:3 gives 1.33, a tablet; 16:9 gives 1.78, a phone.
    if (x > 1.44) {
        device.setOrientation(platform::Orientation::Portrait);
        device.setAllowedOrientations(platform::AllowedOrientations::portraitOnly());
        return;
    }
    isIPad = true;
    device.setAllowedOrientations(platform::AllowedOrientations::all());
}

void SafeArea::start()
{
    startSequence(StartSequence());
}

void SafeArea::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

platform::Sequence SafeArea::StartSequence()
{
    co_await platform::endOfFrame();
    if (!Panel)
        co_return;
    // A panel 1080 wide gives cells of (1080 - 48) / 2 = 516 by 412, the height's fraction
    // dropped.
    _cellWidth = static_cast<int>((Panel->width() - 48) * 0.5f);
    _cellHeight = static_cast<int>(_cellWidth * 0.8f);
    Panel->setOffsetMin({0, 0});
    Panel->setOffsetMax({0, 0});
}

} // namespace brazzly
