/*
 * Packs colours into ARGB integers and posts one task that sets the window flags, the bar colours
 * and the recent-apps entry. start passes black for both colours and no label, so the product name
 * is used.
 */
#include "app/SetupAndroid.h"

#include "app/AppContext.h"
#include "platform/android/AndroidProfile.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/Runtime.h"

#include <algorithm>
#include <cmath>

namespace brazzly {

namespace {

const platform::LogPrefix logPrefix("SetupAndroid", 29, 30);

std::uint32_t channel(float value)
{
    // Clamped so that an out-of-range channel cannot spill into its neighbour's bits; 0.5 gives
    // 127.5, rounded to 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

void SetupAndroid::start()
{
    AppContext& context = AppContext::current();
    context.runtime().device().setFullScreen(false);
    std::int32_t black = ToARGB(platform::ui::Color::black());
    SetupAndroidTheme(black, black, std::nullopt);
}

std::int32_t SetupAndroid::ToARGB(platform::ui::Color color)
{
    // Opaque black, alpha 1 and the rest 0, packs to 0xFF000000, which is -16777216 as a signed
    // value.
    std::uint32_t packed = (channel(color.a) << 24) | (channel(color.r) << 16) | (channel(color.g) << 8)
        | channel(color.b);
    return static_cast<std::int32_t>(packed);
}

void SetupAndroid::SetupAndroidTheme(std::int32_t primaryARGB, std::int32_t darkARGB, std::optional<std::string> label)
{
    std::string name = label.value_or(productName);
    AppContext& context = AppContext::current();
    platform::AndroidProfile* android = &context.android();
    // The task runs after this method returns: the name and colours are captured by value, while
    // the profile is a bare pointer that must still be valid then.
    context.runtime().post([android, primaryARGB, darkARGB, name] {
        android->clearWindowFlags(platform::windowFlags::fullScreen);
        android->addWindowFlags(platform::windowFlags::forceNotFullScreen);
        android->addWindowFlags(platform::windowFlags::drawsSystemBarBackgrounds);
        if (android->sdkLevel() < barColourLevel)
            return;
        android->setStatusBarColour(darkARGB);
        android->setNavigationBarColour(darkARGB);
        // The recent-apps entry shows the app's own launcher icon.
        std::optional<platform::Image> icon = android->applicationIcon(android->packageName());
        if (!icon)
            logPrefix.write("the package manager has no icon for " + android->packageName());
        android->setTaskDescription({name, icon.value_or(platform::Image{}), primaryARGB});
    });
}

} // namespace brazzly
