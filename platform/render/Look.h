#pragma once
// The app's look in one place: a dark charcoal and ember palette, the DejaVu
// Sans faces and the sizes the screens are laid out with. Sizes are layout
// units of the 1080-wide reference canvas; the canvas scaler turns them into
// pixels, so a phone and a tablet get the same proportions.
//
// The overlays the renderer draws itself (dialogs, the in-app browser, the
// share sheet and the mail composer) use these values, and the screen layout
// takes them from here too so everything matches.

#include "platform/ui/Color.h"

#include <cstdint>

namespace platform::render {

// 0xRRGGBB as a colour.
constexpr ui::Color colorFromHex(std::uint32_t rgb, float alpha = 1.0f)
{
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

struct Look {
    // Surfaces, from the back to the front.
    static constexpr ui::Color charcoal = colorFromHex(0x1B1A19); // screen background
    static constexpr ui::Color coal = colorFromHex(0x252322);     // cards, bars, dialogs
    static constexpr ui::Color ash = colorFromHex(0x34302D);      // text fields, quiet buttons
    static constexpr ui::Color divider = colorFromHex(0x403B37);  // lines between list rows
    static constexpr ui::Color scrim = colorFromHex(0x000000, 0.62f); // behind modal overlays

    // The accent. Pressed and disabled controls need no colours of their
    // own: the renderer darkens a pressed button and halves a disabled one.
    static constexpr ui::Color ember = colorFromHex(0xE8572A); // buttons, the selected nav button
    static constexpr ui::Color flame = colorFromHex(0xF6A623); // highlights, the busy spinner

    // Text.
    static constexpr ui::Color textPrimary = colorFromHex(0xF3EEE9);
    static constexpr ui::Color textSecondary = colorFromHex(0xA79F98);
    static constexpr ui::Color textOnEmber = colorFromHex(0xFFFFFF);

    // Navigation bar buttons: plain white, the shown panel's in ember.
    static constexpr ui::Color navIdle = colorFromHex(0xFFFFFF);
    static constexpr ui::Color navSelected = ember;

    // The in-app browser's bar, as the app asks for it.
    static constexpr ui::Color browserBar = colorFromHex(0x2D2D2D);
    static constexpr ui::Color browserText = colorFromHex(0xFFFFFF);
    static constexpr ui::Color browserPage = colorFromHex(0xF4F4F4);

    // Faces, inside the font folder.
    static constexpr const char* regularFace = "DejaVuSans.ttf";
    static constexpr const char* boldFace = "DejaVuSans-Bold.ttf";

    // Text sizes.
    static constexpr int titleSize = 54;
    static constexpr int headingSize = 44;
    static constexpr int bodySize = 36;
    static constexpr int captionSize = 30;
    static constexpr int navLabelSize = 26;

    // Measures.
    static constexpr float margin = 16; // around and between the two cards of a row: 3 x 16 = 48
    static constexpr float titleBarHeight = 150;
    static constexpr float navBarHeight = 170;
    static constexpr float buttonHeight = 120;
    static constexpr float cardTextHeight = 96; // the name strip under a card's picture
};

} // namespace platform::render
