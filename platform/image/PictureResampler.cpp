// The picture is resampled down its columns and written turned on its side,
// then resampled down again (which was across) and written turned back, a
// strip of rows at a time. Combining whole rows with one weight each is what
// vectorises, so both passes are written that way.

#include "platform/image/PictureResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;
// The first pass keeps 7 more bits than a pixel has, so its values still
// fit 16 signed bits for the second pass's multiplications.
constexpr int middleBits = 7;

// For every output position along one axis: the first source position it
// reads and its weights (summing to weightOne), all with the same count.
struct Taps {
    int count = 0;
    std::vector<int> first;
    std::vector<std::int16_t> weights; // count per output position
};

Taps tapsFor(int sourceSize, int targetSize)
{
    double scale = static_cast<double>(targetSize) / sourceSize;
    // In source pixels: one when enlarging (bilinear), wider when reducing.
    double radius = scale < 1 ? 1 / scale : 1;
    Taps taps;
    taps.count = std::min(sourceSize, static_cast<int>(std::ceil(radius * 2)) + 1);
    taps.first.resize(static_cast<std::size_t>(targetSize));
    taps.weights.assign(static_cast<std::size_t>(targetSize) * taps.count, 0);
    std::vector<double> raw(static_cast<std::size_t>(taps.count));
    for (int i = 0; i < targetSize; ++i) {
        double centre = (i + 0.5) / scale - 0.5;
        int first = static_cast<int>(std::floor(centre - radius)) + 1;
        first = std::clamp(first, 0, sourceSize - taps.count);
        double total = 0;
        for (int k = 0; k < taps.count; ++k) {
            double distance = std::abs(first + k - centre) / radius;
            raw[static_cast<std::size_t>(k)] = std::max(0.0, 1 - distance);
            total += raw[static_cast<std::size_t>(k)];
        }
        if (total <= 0) {
            // Past the edge: the nearest pixel.
            int nearest = std::clamp(static_cast<int>(std::lround(centre)), first, first + taps.count - 1);
            raw.assign(raw.size(), 0);
            raw[static_cast<std::size_t>(nearest - first)] = 1;
            total = 1;
        }
        std::int16_t* weights = &taps.weights[static_cast<std::size_t>(i) * taps.count];
        int sum = 0;
        int largest = 0;
        for (int k = 0; k < taps.count; ++k) {
            weights[k] = static_cast<std::int16_t>(std::lround(raw[static_cast<std::size_t>(k)] / total * weightOne));
            sum += weights[k];
            if (weights[k] > weights[largest])
                largest = k;
        }
        weights[largest] = static_cast<std::int16_t>(weights[largest] + weightOne - sum); // rounding leftovers
        taps.first[static_cast<std::size_t>(i)] = first;
    }
    return taps;
}

bool isOpaque(const std::uint8_t* rgba, std::size_t size)
{
    for (std::size_t i = 3; i < size; i += 4) {
        if (rgba[i] != 255)
            return false;
    }
    return true;
}

std::vector<std::uint8_t> premultiplied(const std::uint8_t* rgba, std::size_t size)
{
    std::vector<std::uint8_t> made(size);
    for (std::size_t i = 0; i < size; i += 4) {
        unsigned alpha = rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            made[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
        made[i + 3] = rgba[i + 3];
    }
    return made;
}

void unpremultiply(std::vector<std::uint8_t>& rgba)
{
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        unsigned alpha = rgba[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255 + alpha / 2) / alpha));
    }
}

// Rows of `pixels` pixels of 4 values each: output rows first to last
// combine the source rows their taps name, and each is written turned on
// its side, as a column of `target` (row i going to column i - first;
// target's rows are `stride` values apart). From pixels (uint8) the values
// keep middleBits more bits; from those (int16) they come back to pixels.
// Rows are made a group at a time, so that each turned write fills a whole
// cache line rather than one pixel a whole row apart.
template <class From, class To>
void combineRowsTurned(const From* source, int pixels, const Taps& taps, int first, int last, To* target,
                       std::size_t stride, int shift)
{
    constexpr int group = 64 / (4 * sizeof(To));
    const std::size_t values = static_cast<std::size_t>(pixels) * 4;
    auto sums = std::make_unique_for_overwrite<std::int32_t[]>(values * group);
    const std::int32_t half = 1 << (shift - 1);
    const std::int32_t most = std::is_same_v<To, std::uint8_t> ? 255 : 255 << middleBits;
    for (int i0 = first; i0 < last; i0 += group) {
        const int made = std::min(group, last - i0);
        for (int j = 0; j < made; ++j) {
            const int i = i0 + j;
            std::int32_t* sum = sums.get() + static_cast<std::size_t>(j) * values;
            std::fill(sum, sum + values, half);
            const std::int16_t* weights = &taps.weights[static_cast<std::size_t>(i) * taps.count];
            const From* top = source + static_cast<std::size_t>(taps.first[static_cast<std::size_t>(i)]) * values;
            for (int k = 0; k < taps.count; ++k) {
                const From* row = top + static_cast<std::size_t>(k) * values;
                const std::int16_t weight = weights[k];
                for (std::size_t v = 0; v < values; ++v)
                    sum[v] += static_cast<std::int16_t>(row[v]) * weight;
            }
        }
        To* column = target + static_cast<std::size_t>(i0 - first) * 4;
        for (int x = 0; x < pixels; ++x, column += stride) {
            const std::int32_t* sum = sums.get() + static_cast<std::size_t>(x) * 4;
            for (int j = 0; j < made; ++j, sum += values) {
                for (int c = 0; c < 4; ++c)
                    column[j * 4 + c] = static_cast<To>(std::clamp(sum[c] >> shift, 0, most));
            }
        }
    }
}

} // namespace

void PictureResampler::resample(const Image& from, Image& to, int width, int height)
{
    resample(from.rgba.data(), from.width, from.height, to, width, height);
}

void PictureResampler::resample(const std::uint8_t* rgba, int fromWidth, int fromHeight, Image& to, int width,
                                int height)
{
    const std::size_t size = static_cast<std::size_t>(fromWidth) * fromHeight * 4;
    bool weightByAlpha = !isOpaque(rgba, size);
    std::vector<std::uint8_t> weighted;
    const std::uint8_t* source = rgba;
    if (weightByAlpha) {
        weighted = premultiplied(rgba, size);
        source = weighted.data();
    }

    to.width = width;
    to.height = height;
    to.rgba.resize(to.byteSize());
    const Taps down = tapsFor(fromHeight, height);
    const Taps across = tapsFor(fromWidth, width);
    // A strip of output rows at a time, so the turned picture in between
    // stays small enough for the cache.
    constexpr int strip = 64;
    const std::size_t stripValues = static_cast<std::size_t>(strip) * 4;
    auto sideways = std::make_unique_for_overwrite<std::int16_t[]>(static_cast<std::size_t>(fromWidth) * stripValues);
    for (int y0 = 0; y0 < height; y0 += strip) {
        const int rows = std::min(strip, height - y0);
        // Down, turned: from.width rows of `rows` pixels, with middleBits more bits.
        combineRowsTurned(source, fromWidth, down, y0, y0 + rows, sideways.get(), static_cast<std::size_t>(rows) * 4,
                          weightBits - middleBits);
        // Across, which on its side is down again, turned back into place.
        combineRowsTurned(sideways.get(), rows, across, 0, width,
                          to.rgba.data() + static_cast<std::size_t>(y0) * width * 4,
                          static_cast<std::size_t>(width) * 4, weightBits + middleBits);
    }
    if (weightByAlpha)
        unpremultiply(to.rgba);
}

} // namespace platform
