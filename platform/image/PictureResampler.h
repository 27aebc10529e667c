#pragma once
// Resizes RGBA pictures with a tent filter in fixed point: bilinear when
// enlarging, and when reducing each output pixel averages the source pixels
// under it with weights falling off linearly, so fine detail does not alias.
// Transparent pixels are weighted by their alpha, so their colour (often
// black) does not bleed into visible neighbours. Values are filtered as
// stored (gamma-encoded), as browsers and most image tools do.

#include "platform/image/Image.h"

#include <cstdint>

namespace platform {

class PictureResampler {
public:
    // `to` gets width x height pixels resampled from `from`. Both sizes must
    // be positive and `from` tightly packed; the caller checks.
    static void resample(const Image& from, Image& to, int width, int height);
    // The same from tightly packed RGBA pixels held elsewhere (a decoder's
    // buffer), so a large picture is reduced without a copy of it first.
    static void resample(const std::uint8_t* rgba, int fromWidth, int fromHeight, Image& to, int width, int height);
};

} // namespace platform
