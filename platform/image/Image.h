#pragma once
// A decoded picture in memory: tightly packed 8-bit RGBA rows, top row first.
// Shared by the picture codec, the scene's textures and the renderer.

#include <cstdint>
#include <vector>

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Image&) const = default;
    std::size_t byteSize() const { return static_cast<std::size_t>(width) * height * 4; }
};

} // namespace platform
