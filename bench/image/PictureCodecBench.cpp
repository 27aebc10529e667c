// The picture cache's work for one downloaded picture: decode a 1024 x 768
// JPEG, reduce it to 682 x 512 and store it as JPEG at quality 75.

#include "platform/image/PictureCodec.h"

#include <benchmark/benchmark.h>

namespace {

using platform::Image;
using platform::PictureCodec;

// Smooth shading with some fine texture, closer to a food photo than a
// flat colour, which would make the encoder's job unrealistically easy.
Image samplePhoto(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            unsigned grain = (static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 28;
            p[0] = static_cast<std::uint8_t>(120 + x * 100 / width + grain);
            p[1] = static_cast<std::uint8_t>(60 + y * 80 / height + grain);
            p[2] = static_cast<std::uint8_t>(30 + (x ^ y) % 40);
            p[3] = 255;
        }
    }
    return image;
}

std::vector<std::uint8_t> sampleJpeg()
{
    auto bytes = PictureCodec::encodeJpeg(samplePhoto(1024, 768), 90);
    return bytes.ok() ? *bytes : std::vector<std::uint8_t>();
}

void DecodeReduceEncode(benchmark::State& state)
{
    const auto download = sampleJpeg();
    if (download.empty()) {
        state.SkipWithError("cannot make the sample JPEG");
        return;
    }
    for (auto _ : state) {
        auto picture = PictureCodec::decode(download);
        if (!picture.ok() || !PictureCodec::resize(*picture, 682, 512).ok()) {
            state.SkipWithError("decode or resize failed");
            return;
        }
        auto stored = PictureCodec::encodeJpeg(*picture, 75);
        if (!stored.ok()) {
            state.SkipWithError("encode failed");
            return;
        }
        benchmark::DoNotOptimize(stored->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(download.size()));
}
BENCHMARK(DecodeReduceEncode)->Unit(benchmark::kMillisecond);

// The three steps apart, to see which one dominates.
void DecodeOnly(benchmark::State& state)
{
    const auto download = sampleJpeg();
    for (auto _ : state) {
        auto picture = PictureCodec::decode(download);
        benchmark::DoNotOptimize(picture.ok());
    }
}
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);

void ReduceOnly(benchmark::State& state)
{
    const Image original = samplePhoto(1024, 768);
    for (auto _ : state) {
        Image picture = original;
        benchmark::DoNotOptimize(PictureCodec::resize(picture, 682, 512).ok());
    }
}
BENCHMARK(ReduceOnly)->Unit(benchmark::kMillisecond);

void EncodeOnly(benchmark::State& state)
{
    const Image reduced = samplePhoto(682, 512);
    for (auto _ : state) {
        auto stored = PictureCodec::encodeJpeg(reduced, 75);
        benchmark::DoNotOptimize(stored.ok());
    }
}
BENCHMARK(EncodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
