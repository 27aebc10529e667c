#pragma once
// Leaves full-screen mode on Android, colours the system bars and sets the
// app's entry in the recent-apps list, once at the start of its screen.

#include "platform/ui/Color.h"
#include "platform/ui/SceneComponent.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brazzly {

class SetupAndroid : public platform::ui::SceneComponent {
public:
    // Below this SDK level only the window flags change.
    static constexpr int barColourLevel = 22;
    // The label of the recent-apps entry when none is given.
    static constexpr const char* productName = "Brazzly";

    void start() override;

    // Colours in the 32-bit ARGB form Android takes. Posted to the next
    // frame, as Android's UI thread would run it; the caller does not wait.
    void SetupAndroidTheme(std::int32_t primaryARGB, std::int32_t darkARGB, std::optional<std::string> label);

    static std::int32_t ToARGB(platform::ui::Color color);

    std::unique_ptr<platform::ui::SceneComponent> clone() const override { return nullptr; }
};

} // namespace brazzly
