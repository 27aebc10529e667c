// The picture cache's work for one downloaded recipe picture: a 1024 x 768
// JPEG shown and stored at 682 x 512, JPEG quality 75.
//
//   PicturePipeline      the app's pipeline: header check, libjpeg-turbo
//                        decode at the DCT scale 6/8 (768 x 576), the
//                        resample the rest of the way, encode
//   TurboStbFairBaseline the same work as the best user of the libraries
//                        would do it: libjpeg-turbo decode at the same DCT
//                        scale, stb_image_resize's triangle filter (as close
//                        to the careful filter as the app's, see Reduce), and
//                        libjpeg-turbo encode
//   TurboStbBaseline     the old baseline: libjpeg-turbo at full size,
//                        stb_image_resize's sRGB filter weighted by alpha
//                        (what the app used to do), and libjpeg-turbo encode;
//                        it does more work than the app, so its ratio flatters
//
// At the end the program prints "RATIO picture_pipeline <pipeline/fair>"
// and "RATIO picture_pipeline_old_baseline <pipeline/old>", both from times
// measured in this run.
//
// The Reduce* benchmarks compare resampling filters on the two sizes the
// pipeline meets, each with a "difference" counter: the mean absolute
// difference (0 to 255) from stb's sRGB Mitchell filter on the full-size
// picture, the most careful of them.

#include "platform/image/PictureCodec.h"
#include "platform/image/PictureResampler.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::Image;
using platform::PictureCodec;

constexpr int sourceWidth = 1024;
constexpr int sourceHeight = 768;
constexpr int shownWidth = 682;
constexpr int shownHeight = 512;

// Smooth shading with edges and fine texture, closer to a food photo than a
// flat colour, which would make the coder's and the filter's job too easy.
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
            double dx = x - width * 0.45;
            double dy = y - height * 0.55;
            bool plate = dx * dx + dy * dy < (height * 0.35) * (height * 0.35);
            int stripe = ((x + y / 3) / 9) % 2 ? 25 : 0;
            p[0] = static_cast<std::uint8_t>((plate ? 200 : 90) + x * 40 / width + grain);
            p[1] = static_cast<std::uint8_t>((plate ? 150 : 60) + y * 60 / height + grain - stripe / 2);
            p[2] = static_cast<std::uint8_t>((plate ? 110 : 30) + (x ^ y) % 40 + stripe);
            p[3] = 255;
        }
    }
    return image;
}

const std::vector<std::uint8_t>& sampleJpeg()
{
    static const std::vector<std::uint8_t> bytes = [] {
        auto encoded = PictureCodec::encodeJpeg(samplePhoto(sourceWidth, sourceHeight), 90);
        return encoded.ok() ? *encoded : std::vector<std::uint8_t>();
    }();
    return bytes;
}

// --- The baseline, written against the libraries directly ------------------------------

struct Turbo {
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    ~Turbo()
    {
        tjDestroy(decoder);
        tjDestroy(encoder);
    }
};

bool turboDecode(Turbo& turbo, const std::vector<std::uint8_t>& jpeg, Image& image)
{
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(turbo.decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourSpace))
        return false;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    return tjDecompress2(turbo.decoder, jpeg.data(), jpeg.size(), image.rgba.data(), width, 0, height, TJPF_RGBA,
                         0) == 0;
}

// At the smallest DCT scale that still gives the shown size, as the app.
bool turboDecodeScaled(Turbo& turbo, const std::vector<std::uint8_t>& jpeg, Image& image)
{
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(turbo.decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourSpace))
        return false;
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    for (int i = 0; factors && i < count; ++i) {
        tjscalingfactor f = factors[i];
        bool fits = TJSCALED(width, f) >= shownWidth && TJSCALED(height, f) >= shownHeight;
        if (fits && f.num * best.denom < best.num * f.denom)
            best = f;
    }
    image.width = TJSCALED(width, best);
    image.height = TJSCALED(height, best);
    image.rgba.resize(image.byteSize());
    return tjDecompress2(turbo.decoder, jpeg.data(), jpeg.size(), image.rgba.data(), image.width, 0, image.height,
                         TJPF_RGBA, 0) == 0;
}

bool stbTriangleReduce(const Image& from, Image& to)
{
    to.width = shownWidth;
    to.height = shownHeight;
    to.rgba.resize(to.byteSize());
    return stbir_resize_uint8_generic(from.rgba.data(), from.width, from.height, 0, to.rgba.data(), to.width,
                                      to.height, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                      STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

bool stbSrgbReduce(const Image& from, Image& to)
{
    to.width = shownWidth;
    to.height = shownHeight;
    to.rgba.resize(to.byteSize());
    return stbir_resize_uint8_srgb(from.rgba.data(), from.width, from.height, 0, to.rgba.data(), to.width, to.height,
                                   0, 4, 3, 0) != 0;
}

bool turboEncode(Turbo& turbo, const Image& image, std::vector<std::uint8_t>& out)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int failed = tjCompress2(turbo.encoder, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &buffer,
                             &size, TJSAMP_420, 75, 0);
    if (!failed)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    return !failed;
}

void TurboStbBaseline(benchmark::State& state)
{
    const auto& jpeg = sampleJpeg();
    Turbo turbo;
    for (auto _ : state) {
        // Fresh buffers for every picture, as the app has.
        Image full, shown;
        std::vector<std::uint8_t> stored;
        if (!turboDecode(turbo, jpeg, full) || !stbSrgbReduce(full, shown) || !turboEncode(turbo, shown, stored)) {
            state.SkipWithError("the baseline failed");
            return;
        }
        benchmark::DoNotOptimize(stored.data());
    }
}
BENCHMARK(TurboStbBaseline)->Unit(benchmark::kMillisecond);

void TurboStbFairBaseline(benchmark::State& state)
{
    const auto& jpeg = sampleJpeg();
    Turbo turbo;
    for (auto _ : state) {
        Image scaled, shown;
        std::vector<std::uint8_t> stored;
        if (!turboDecodeScaled(turbo, jpeg, scaled) || !stbTriangleReduce(scaled, shown) ||
            !turboEncode(turbo, shown, stored)) {
            state.SkipWithError("the baseline failed");
            return;
        }
        benchmark::DoNotOptimize(stored.data());
    }
    // The DCT scale it decoded at (768 for 682 x 512).
    Image scaled;
    state.counters["decoded_width"] = turboDecodeScaled(turbo, jpeg, scaled) ? scaled.width : 0;
}
BENCHMARK(TurboStbFairBaseline)->Unit(benchmark::kMillisecond);

// --- The app's pipeline ---------------------------------------------------------------

void PicturePipeline(benchmark::State& state)
{
    const auto& jpeg = sampleJpeg();
    for (auto _ : state) {
        auto header = PictureCodec::readHeader(jpeg);
        platform::DecodeOptions options;
        options.width = shownWidth;
        options.height = shownHeight;
        auto shown = header.ok() ? PictureCodec::read(jpeg, options) : header.error();
        auto stored = shown.ok() ? PictureCodec::encodeJpeg(shown->image, 75) : shown.error();
        if (!stored.ok()) {
            state.SkipWithError(stored.errorText().c_str());
            return;
        }
        benchmark::DoNotOptimize(stored->data());
    }
}
BENCHMARK(PicturePipeline)->Unit(benchmark::kMillisecond);

// --- Resampling filters ------------------------------------------------------------------

const Image& decodedAt(int width)
{
    static std::map<int, Image> decoded;
    auto found = decoded.find(width);
    if (found != decoded.end())
        return found->second;
    platform::DecodeOptions options;
    options.width = width;
    options.height = width * sourceHeight / sourceWidth;
    auto picture = PictureCodec::read(sampleJpeg(), options);
    return decoded[width] = picture.ok() ? picture->image : Image{};
}

const Image& reference()
{
    static const Image best = [] {
        Image to;
        stbSrgbReduce(decodedAt(sourceWidth), to);
        return to;
    }();
    return best;
}

double differenceFrom(const Image& a, const Image& b)
{
    if (a.rgba.size() != b.rgba.size())
        return 255;
    double total = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        total += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return total / static_cast<double>(a.rgba.size());
}

enum class Filter { StbSrgbAlpha, StbLinearMitchell, StbTriangle, StbBox, Tent };

void reduceWith(Filter filter, const Image& from, Image& to)
{
    if (filter == Filter::Tent) {
        platform::PictureResampler::resample(from, to, shownWidth, shownHeight);
        return;
    }
    to.width = shownWidth;
    to.height = shownHeight;
    to.rgba.resize(to.byteSize());
    if (filter == Filter::StbSrgbAlpha) {
        stbSrgbReduce(from, to);
        return;
    }
    stbir_filter kind = filter == Filter::StbTriangle ? STBIR_FILTER_TRIANGLE
                        : filter == Filter::StbBox    ? STBIR_FILTER_BOX
                                                      : STBIR_FILTER_MITCHELL;
    stbir_resize_uint8_generic(from.rgba.data(), from.width, from.height, 0, to.rgba.data(), to.width, to.height, 0,
                               4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, kind, STBIR_COLORSPACE_LINEAR,
                               nullptr);
}

void Reduce(benchmark::State& state)
{
    auto filter = static_cast<Filter>(state.range(0));
    const Image& from = decodedAt(static_cast<int>(state.range(1)));
    Image to;
    for (auto _ : state) {
        reduceWith(filter, from, to);
        benchmark::DoNotOptimize(to.rgba.data());
    }
    state.counters["difference"] = differenceFrom(to, reference());
}
// Arguments: the filter, then the width reduced from (1024 full, 768 after DCT scaling).
BENCHMARK(Reduce)
    ->ArgNames({"filter", "from"})
    ->ArgsProduct({{int(Filter::StbSrgbAlpha), int(Filter::StbLinearMitchell), int(Filter::StbTriangle),
                    int(Filter::StbBox), int(Filter::Tent)},
                   {1024, 768}})
    ->Unit(benchmark::kMillisecond);

// Keeps what the console shows and remembers the two times the ratio needs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions the median is taken, otherwise the one run.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto pipeline = reporter.times.find("PicturePipeline");
    auto ratioTo = [&](const char* baselineName, const char* label) {
        auto baseline = reporter.times.find(baselineName);
        if (pipeline != reporter.times.end() && baseline != reporter.times.end() && baseline->second > 0)
            std::printf("RATIO %s %.3f\n", label, pipeline->second / baseline->second);
    };
    ratioTo("TurboStbFairBaseline", "picture_pipeline");
    ratioTo("TurboStbBaseline", "picture_pipeline_old_baseline");
    benchmark::Shutdown();
    return 0;
}
