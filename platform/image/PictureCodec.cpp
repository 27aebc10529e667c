// Sections: checks shared by all, the header, JPEG through libjpeg-turbo,
// PNG through SDL_image, and the public calls.

#include "platform/image/PictureCodec.h"

#include "platform/image/PictureResampler.h"

#include <SDL.h>
#include <SDL_image.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

namespace {

// --- Checks shared by all ----------------------------------------------------------------

std::string sizeText(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

bool sidesInRange(int width, int height)
{
    return width > 0 && height > 0 && width <= PictureCodec::largestSide && height <= PictureCodec::largestSide;
}

Status checkPicture(const Image& image)
{
    if (!sidesInRange(image.width, image.height))
        return makeError("cannot encode a picture of " + sizeText(image.width, image.height) + " pixels");
    if (image.rgba.size() != image.byteSize())
        return makeError("the picture's pixel buffer does not match its size");
    return Status::success();
}

// --- The header ---------------------------------------------------------------------------

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int clampedSide(std::uint32_t side)
{
    return side > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(side);
}

// The first chunk of every PNG is IHDR, and the decoder sizes its picture
// from it.
Result<PictureHeader> pngHeader(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t headerEnd = 8 + 4 + 4 + 8;
    if (bytes.size() < headerEnd || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return makeError("the PNG picture has no header");
    PictureHeader header;
    header.format = PictureFormat::Png;
    header.width = clampedSide(bigEndian32(bytes.data() + 16));
    header.height = clampedSide(bigEndian32(bytes.data() + 20));
    return header;
}

struct TurboDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboHandle = std::unique_ptr<void, TurboDeleter>;

Error turboFailure(const std::string& what, tjhandle handle)
{
    return makeError(what + ": " + (handle ? tjGetErrorStr2(handle) : "libjpeg-turbo could not start"));
}

struct JpegLayout {
    PictureHeader header;
    int colourSpace = TJCS_YCbCr;
};

Result<JpegLayout> jpegHeader(tjhandle handle, std::span<const std::uint8_t> bytes)
{
    JpegLayout layout;
    layout.header.format = PictureFormat::Jpeg;
    int subsampling = 0;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &layout.header.width,
                            &layout.header.height, &subsampling, &layout.colourSpace) != 0)
        return turboFailure("cannot read the JPEG header", handle);
    return layout;
}

// --- JPEG through libjpeg-turbo -------------------------------------------------------------

// The smallest DCT scale that still gives at least width x height.
tjscalingfactor scaleFor(const PictureHeader& header, int width, int height)
{
    tjscalingfactor best{1, 1};
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        tjscalingfactor f = factors[i];
        bool reduces = f.num <= f.denom;
        bool bigEnough = TJSCALED(header.width, f) >= width && TJSCALED(header.height, f) >= height;
        bool smaller = f.num * best.denom < best.num * f.denom;
        if (reduces && bigEnough && smaller)
            best = f;
    }
    return best;
}

// Adobe writes CMYK inverted (0 is full ink); so do most tools after it.
void cmykToRgba(std::vector<std::uint8_t>& pixels)
{
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        unsigned k = pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

Result<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes, int width, int height)
{
    TurboHandle handle(tjInitDecompress());
    if (!handle)
        return turboFailure("cannot decode the JPEG picture", nullptr);
    auto layout = jpegHeader(handle.get(), bytes);
    if (!layout)
        return layout.error();
    tjscalingfactor scale = scaleFor(layout->header, width, height);

    DecodedPicture decoded;
    Image& image = decoded.image;
    image.width = TJSCALED(layout->header.width, scale);
    image.height = TJSCALED(layout->header.height, scale);
    image.rgba.resize(image.byteSize());
    bool cmyk = layout->colourSpace == TJCS_CMYK || layout->colourSpace == TJCS_YCCK;
    // LIMITSCANS stops progressive files made of endless tiny scans.
    int done = tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), image.rgba.data(),
                             image.width, 0, image.height, cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_LIMITSCANS);
    if (done != 0) {
        // A warning leaves a whole picture with a made-up part (grey where
        // the bytes ran out).
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return turboFailure("cannot decode the JPEG picture", handle.get());
        decoded.complete = false;
    }
    if (cmyk)
        cmykToRgba(image.rgba);
    return decoded;
}

Result<std::vector<std::uint8_t>> encodeJpegWithTurbo(const Image& image, int quality)
{
    TurboHandle handle(tjInitCompress());
    if (!handle)
        return turboFailure("cannot encode JPEG", nullptr);
    // libjpeg-turbo allocates room for the worst case; only what it writes
    // is touched and copied out.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int failed = tjCompress2(handle.get(), image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &out, &size,
                             TJSAMP_420, quality, 0);
    std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, &tjFree);
    if (failed != 0)
        return turboFailure("cannot encode JPEG", handle.get());
    return std::vector<std::uint8_t>(out, out + size);
}

// --- PNG through SDL_image ------------------------------------------------------------------

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct RWopsDeleter {
    void operator()(SDL_RWops* rw) const { SDL_FreeRW(rw); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsDeleter>;

Error sdlFailure(const std::string& what)
{
    return makeError(what + ": " + SDL_GetError());
}

// SDL keeps its error text in storage of the calling thread and frees it
// only on threads it made itself: a worker that used SDL frees it as it ends.
struct SdlThreadStorage {
    SdlThreadStorage() = default;
    SdlThreadStorage(const SdlThreadStorage&) = delete;
    SdlThreadStorage& operator=(const SdlThreadStorage&) = delete;
    ~SdlThreadStorage() { SDL_TLSCleanup(); }
};

// SDL_image keeps unlocked state of its own (it notes its set-up again on
// every load), so its PNG calls take turns; JPEG, the common case, does not
// go through it.
std::mutex& sdlImageTurn()
{
    thread_local SdlThreadStorage storage;
    static std::mutex turn;
    return turn;
}

// SDL has no growing memory stream, so the PNG writer writes through these
// callbacks into a byte vector. Seeking is supported because some writers
// go back to patch headers.
struct ByteSink {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

ByteSink& sinkOf(SDL_RWops* rw)
{
    return *static_cast<ByteSink*>(rw->hidden.unknown.data1);
}

Sint64 sinkSize(SDL_RWops* rw)
{
    return static_cast<Sint64>(sinkOf(rw).bytes.size());
}

Sint64 sinkSeek(SDL_RWops* rw, Sint64 offset, int whence)
{
    ByteSink& sink = sinkOf(rw);
    Sint64 base = 0;
    if (whence == RW_SEEK_CUR)
        base = static_cast<Sint64>(sink.position);
    else if (whence == RW_SEEK_END)
        base = static_cast<Sint64>(sink.bytes.size());
    Sint64 target = base + offset;
    if (target < 0)
        return SDL_SetError("seek before the start of the picture");
    sink.position = static_cast<std::size_t>(target);
    return target;
}

size_t sinkRead(SDL_RWops*, void*, size_t, size_t)
{
    SDL_SetError("the picture writer cannot read");
    return 0;
}

size_t sinkWrite(SDL_RWops* rw, const void* data, size_t size, size_t count)
{
    ByteSink& sink = sinkOf(rw);
    std::size_t length = size * count;
    if (length == 0)
        return 0;
    if (sink.position + length > sink.bytes.size())
        sink.bytes.resize(sink.position + length);
    std::memcpy(sink.bytes.data() + sink.position, data, length);
    sink.position += length;
    return count;
}

// Freed by RWopsDeleter, never through close, since the writer is told not
// to free the stream.
int sinkClose(SDL_RWops*)
{
    return 0;
}

RWopsPtr openSink(ByteSink& sink)
{
    RWopsPtr rw(SDL_AllocRW());
    if (!rw)
        return rw;
    rw->size = sinkSize;
    rw->seek = sinkSeek;
    rw->read = sinkRead;
    rw->write = sinkWrite;
    rw->close = sinkClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &sink;
    return rw;
}

Image copyPixels(SDL_Surface* rgba)
{
    Image image;
    image.width = rgba->w;
    image.height = rgba->h;
    image.rgba.resize(image.byteSize());
    std::size_t rowBytes = static_cast<std::size_t>(rgba->w) * 4;
    const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image.rgba.data() + y * rowBytes, source + static_cast<std::size_t>(y) * rgba->pitch, rowBytes);
    return image;
}

// Reduced (or copied) straight out of SDL's surface into the picture, so a
// large PNG is never held twice at its full size once it is decoded.
Image pixelsAt(SDL_Surface* rgba, int width, int height)
{
    bool tight = rgba->pitch == rgba->w * 4;
    if (!tight || (width == rgba->w && height == rgba->h))
        return copyPixels(rgba);
    Image reduced;
    PictureResampler::resample(static_cast<const std::uint8_t*>(rgba->pixels), rgba->w, rgba->h, reduced, width,
                               height);
    return reduced;
}

Result<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes, const PictureHeader& header, int width,
                                 int height)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return makeError("picture too large to decode");
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!source)
        return sdlFailure("cannot open the picture bytes");
    SurfacePtr loaded;
    {
        std::lock_guard turn(sdlImageTurn());
        loaded.reset(IMG_LoadTyped_RW(source, /*freesrc=*/1, "PNG"));
    }
    if (!loaded)
        return sdlFailure("cannot decode the PNG picture");
    if (loaded->w != header.width || loaded->h != header.height)
        return makeError("the PNG picture is not the size its header says");
    SurfacePtr rgba;
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) {
        rgba = std::move(loaded);
    } else {
        rgba.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
        loaded.reset();
    }
    if (!rgba)
        return sdlFailure("cannot convert the picture to RGBA");
    if (SDL_MUSTLOCK(rgba.get()) && SDL_LockSurface(rgba.get()) != 0)
        return sdlFailure("cannot read the picture's pixels");
    DecodedPicture decoded;
    decoded.image = pixelsAt(rgba.get(), width, height);
    if (SDL_MUSTLOCK(rgba.get()))
        SDL_UnlockSurface(rgba.get());
    return decoded;
}

Result<std::vector<std::uint8_t>> encodePngWithSdl(const Image& image)
{
    // The writer only reads the pixels; SDL's surface type is just not const.
    auto* pixels = const_cast<std::uint8_t*>(image.rgba.data());
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(pixels, image.width, image.height, 32, image.width * 4,
                                                          SDL_PIXELFORMAT_RGBA32));
    if (!surface)
        return sdlFailure("cannot prepare the picture for PNG");
    ByteSink sink;
    RWopsPtr rw = openSink(sink);
    if (!rw)
        return sdlFailure("cannot open a memory stream");
    std::lock_guard turn(sdlImageTurn());
    if (IMG_SavePNG_RW(surface.get(), rw.get(), 0) != 0)
        return sdlFailure("cannot encode PNG");
    return std::move(sink.bytes);
}

} // namespace

// --- The public calls ---------------------------------------------------------------------

Result<PictureHeader> PictureCodec::readHeader(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF};
    if (startsWith(bytes, pngSignature))
        return pngHeader(bytes);
    if (!startsWith(bytes, jpegStart))
        return makeError(bytes.empty() ? "cannot decode an empty picture" : "not a PNG or JPEG picture");
    TurboHandle handle(tjInitDecompress());
    if (!handle)
        return turboFailure("cannot read the JPEG header", nullptr);
    auto layout = jpegHeader(handle.get(), bytes);
    if (!layout)
        return layout.error();
    return layout->header;
}

Result<DecodedPicture> PictureCodec::read(std::span<const std::uint8_t> bytes, const DecodeOptions& options)
{
    auto header = readHeader(bytes);
    if (!header)
        return header.error();
    if (!sidesInRange(header->width, header->height) || header->pixels() > options.pixelLimit)
        return makeError("picture of " + sizeText(header->width, header->height) + " pixels is over the limit of " +
                         std::to_string(options.pixelLimit) + " pixels");
    bool sized = options.width > 0 || options.height > 0;
    int width = sized ? options.width : header->width;
    int height = sized ? options.height : header->height;
    if (!sidesInRange(width, height))
        return makeError("cannot decode a picture to " + sizeText(width, height) + " pixels");

    auto decoded = header->format == PictureFormat::Jpeg ? decodeJpeg(bytes, width, height)
                                                         : decodePng(bytes, *header, width, height);
    if (!decoded)
        return decoded;
    if (auto resized = resize(decoded->image, width, height); !resized)
        return resized.error();
    return decoded;
}

Result<Image> PictureCodec::decode(std::span<const std::uint8_t> bytes)
{
    auto decoded = read(bytes, DecodeOptions{});
    if (!decoded)
        return decoded.error();
    return std::move(decoded->image);
}

Result<std::vector<std::uint8_t>> PictureCodec::encodeJpeg(const Image& image, int quality)
{
    if (quality < 1 || quality > 100)
        return makeError("JPEG quality must be 1 to 100, not " + std::to_string(quality));
    if (auto status = checkPicture(image); !status)
        return status.error();
    return encodeJpegWithTurbo(image, quality);
}

Result<std::vector<std::uint8_t>> PictureCodec::encodePng(const Image& image)
{
    if (auto status = checkPicture(image); !status)
        return status.error();
    return encodePngWithSdl(image);
}

Status PictureCodec::resize(Image& image, int width, int height)
{
    if (auto status = checkPicture(image); !status)
        return status;
    if (!sidesInRange(width, height))
        return makeError("cannot resize a picture to " + sizeText(width, height) + " pixels");
    if (width == image.width && height == image.height)
        return Status::success();
    Image resized;
    PictureResampler::resample(image, resized, width, height);
    image = std::move(resized);
    return Status::success();
}

} // namespace platform
