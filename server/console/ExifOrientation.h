#pragma once
// Phones store a picture as the sensor saw it and note in its Exif data
// how to turn it for showing; browsers follow the note, so a picture must
// be turned the same way before it is cropped and stored, or the editor's
// crop and the phone's picture would not match what the preview showed.

#include "platform/image/Image.h"

#include <cstdint>
#include <span>

namespace server::console {

class ExifOrientation {
public:
    // 1 (as stored) to 8, from a JPEG's Exif segment; 1 when there is
    // none or it cannot be read.
    static int of(std::span<const std::uint8_t> jpeg);

    // 5 to 8 show the picture on its side: width and height swap.
    static bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

    // The picture turned and mirrored as the orientation says.
    static platform::Image apply(const platform::Image& image, int orientation);
};

} // namespace server::console
