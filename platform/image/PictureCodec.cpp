#include "platform/image/PictureCodec.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stb/stb_image_resize.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace platform {

namespace {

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

bool sidesInRange(int width, int height)
{
    return width > 0 && height > 0 && width <= PictureCodec::largestSide && height <= PictureCodec::largestSide;
}

// SDL has no growing memory stream, so encoders write through these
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

// Freed by RWopsDeleter, never through close, since the encoders are
// told not to free the stream.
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

Status checkPicture(const Image& image)
{
    if (!sidesInRange(image.width, image.height))
        return makeError("cannot encode a picture of " + std::to_string(image.width) + " x " +
                         std::to_string(image.height) + " pixels");
    if (image.rgba.size() != image.byteSize())
        return makeError("the picture's pixel buffer does not match its size");
    return Status::success();
}

// The encoders only read the pixels; SDL's surface type is just not const.
SurfacePtr wrapPixels(const Image& image)
{
    auto* pixels = const_cast<std::uint8_t*>(image.rgba.data());
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormatFrom(pixels, image.width, image.height, 32,
                                                         image.width * 4, SDL_PIXELFORMAT_RGBA32));
}

using SaveFunction = int (*)(SDL_Surface* surface, SDL_RWops* sink, int quality);

Result<std::vector<std::uint8_t>> encodeWith(const Image& image, SaveFunction save, int quality,
                                             const char* format)
{
    if (auto status = checkPicture(image); !status)
        return status.error();
    SurfacePtr surface = wrapPixels(image);
    if (!surface)
        return sdlFailure(std::string("cannot prepare the picture for ") + format);
    ByteSink sink;
    RWopsPtr rw = openSink(sink);
    if (!rw)
        return sdlFailure("cannot open a memory stream");
    if (save(surface.get(), rw.get(), quality) != 0)
        return sdlFailure(std::string("cannot encode ") + format);
    return std::move(sink.bytes);
}

int saveJpeg(SDL_Surface* surface, SDL_RWops* sink, int quality)
{
    return IMG_SaveJPG_RW(surface, sink, 0, quality);
}

int savePng(SDL_Surface* surface, SDL_RWops* sink, int)
{
    return IMG_SavePNG_RW(surface, sink, 0);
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

} // namespace

Result<Image> PictureCodec::decode(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return makeError("cannot decode an empty picture");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return makeError("picture too large to decode");
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!source)
        return sdlFailure("cannot open the picture bytes");
    SurfacePtr loaded(IMG_Load_RW(source, /*freesrc=*/1));
    if (!loaded)
        return sdlFailure("cannot decode the picture");
    if (!sidesInRange(loaded->w, loaded->h))
        return makeError("picture of " + std::to_string(loaded->w) + " x " + std::to_string(loaded->h) +
                         " pixels is too large");
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        return sdlFailure("cannot convert the picture to RGBA");
    if (SDL_MUSTLOCK(rgba.get()) && SDL_LockSurface(rgba.get()) != 0)
        return sdlFailure("cannot read the picture's pixels");
    Image image = copyPixels(rgba.get());
    if (SDL_MUSTLOCK(rgba.get()))
        SDL_UnlockSurface(rgba.get());
    return image;
}

Result<std::vector<std::uint8_t>> PictureCodec::encodeJpeg(const Image& image, int quality)
{
    if (quality < 1 || quality > 100)
        return makeError("JPEG quality must be 1 to 100, not " + std::to_string(quality));
    return encodeWith(image, saveJpeg, quality, "JPEG");
}

Result<std::vector<std::uint8_t>> PictureCodec::encodePng(const Image& image)
{
    return encodeWith(image, savePng, 0, "PNG");
}

Status PictureCodec::resize(Image& image, int width, int height)
{
    if (auto status = checkPicture(image); !status)
        return status;
    if (!sidesInRange(width, height))
        return makeError("cannot resize a picture to " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels");
    if (width == image.width && height == image.height)
        return Status::success();
    Image resized;
    resized.width = width;
    resized.height = height;
    resized.rgba.resize(resized.byteSize());
    constexpr int channels = 4;
    constexpr int alphaChannel = 3;
    int done = stbir_resize_uint8_srgb(image.rgba.data(), image.width, image.height, 0, resized.rgba.data(),
                                       width, height, 0, channels, alphaChannel, 0);
    if (!done)
        return makeError("cannot resize the picture: out of memory");
    image = std::move(resized);
    return Status::success();
}

} // namespace platform
