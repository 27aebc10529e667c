// Sections: checks shared by all, the header, JPEG through libjpeg-turbo,
// PNG through libpng, and the public calls.

#include "platform/image/PictureCodec.h"

#include "platform/image/PictureResampler.h"

#include <png.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <memory>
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
    // The encoders get a bare pointer without a length, so a short buffer would be read past its
    // end. A picture of 10 x 5 needs exactly 200 bytes. The sides are checked first, so byteSize()
    // never multiplies a negative one.
    if (image.rgba.size() != image.byteSize())
        return makeError("the picture's pixel buffer does not match its size");
    return Status::success();
}

// --- The header ---------------------------------------------------------------------------

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix)
{
    // The length is compared first, so memcmp never reads beyond a short input.
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    // Each byte is widened before the shift, since a top byte of 128 or more shifted as an int
    // would run into the sign bit. The bytes 00 00 02 80 give 640.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int clampedSide(std::uint32_t side)
{
    // A plain cast of a value above INT_MAX would turn it negative; clamping keeps it a huge
    // positive side.
    return side > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(side);
}

// The first chunk of every PNG is IHDR, and the decoder sizes its picture
// from it.
Result<PictureHeader> pngHeader(std::span<const std::uint8_t> bytes)
{
    // Eight bytes of signature, four of chunk length, four of chunk type, then width and height at
    // four each: 24 in all. That puts the type at offset 12, the width at 16 and the height at 20.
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
    // The library's text belongs to the handle, so it is copied into the message while the handle
    // still lives. A null handle means that its creation failed.
    return makeError(what + ": " + (handle ? tjGetErrorStr2(handle) : "libjpeg-turbo could not start"));
}

// The colour space travels with the header because decodeJpeg has to recognise CMYK pictures
// before it picks a pixel format.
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
    // Full size is the starting point and stays the answer when no reduction is big enough, as
    // when the caller wants an enlargement.
    tjscalingfactor best{1, 1};
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        tjscalingfactor f = factors[i];
        bool reduces = f.num <= f.denom;
        // For a 1000 x 800 picture wanted at 300 x 200, 1/2 gives 500 x 400 and 3/8 gives 375 x
        // 300, while 1/4 gives 250 x 200 and is too narrow. So 3/8 wins, and the resampler only
        // has to shrink from there.
        bool bigEnough = TJSCALED(header.width, f) >= width && TJSCALED(header.height, f) >= height;
        // Compares the fractions by cross-multiplying, without rounding: 3/8 is below 1/2 because
        // 3 * 2 = 6 is less than 1 * 8 = 8.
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
        // Black is read before its byte becomes the alpha value below.
        unsigned k = pixels[i + 3];
        // With inverted inks, colour times black over 255 is already the light that remains.
        // Adding 127 rounds to nearest: 200 with black 128 gives (25600 + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

// Returns a picture at least as large as asked wherever a reduction was used, not necessarily the
// exact size; read() does the final resize.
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
    // TJSCALED rounds the way the library does, so these sides match a size it can produce and the
    // buffer fits its output.
    image.width = TJSCALED(layout->header.width, scale);
    image.height = TJSCALED(layout->header.height, scale);
    image.rgba.resize(image.byteSize());
    // libjpeg-turbo delivers YCCK pictures as CMYK too, so both take the same route. CMYK also has
    // four bytes a pixel, so the RGBA buffer holds it and is converted in place.
    bool cmyk = layout->colourSpace == TJCS_CMYK || layout->colourSpace == TJCS_YCCK;
    // LIMITSCANS stops progressive files made of endless tiny scans.
    int done = tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), image.rgba.data(),
                             image.width, 0, image.height, cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_LIMITSCANS);
    if (done != 0) {
        // A warning leaves a whole picture with a made-up part (grey where
        // the bytes ran out).
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            return turboFailure("cannot decode the JPEG picture", handle.get());
        // A damaged picture still counts as a success; only this flag tells the caller that part
        // of it is missing.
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
    // Takes ownership before the result is checked, so the library's buffer is freed on failure as
    // well.
    std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, &tjFree);
    if (failed != 0)
        return turboFailure("cannot encode JPEG", handle.get());
    return std::vector<std::uint8_t>(out, out + size);
}

// --- PNG through libpng's simplified interface ----------------------------------------------

// One picture's reading or writing state; libpng keeps nothing shared, so
// pictures on several threads need no turns.
struct PngImage {
    // libpng expects the structure zeroed with only the version set before the first call.
    png_image image{};

    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    // A copy would hold the same internal pointer, and both destructors would free it.
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

Error pngFailure(const std::string& what, const png_image& image)
{
    return makeError(what + ": " + (image.message[0] ? std::string(image.message) : std::string("unknown error")));
}

Result<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes, const PictureHeader& header, int width,
                                 int height)
{
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return pngFailure("cannot decode the PNG picture", png.image);
    // The pixel limit was checked against the header's numbers and the buffer below is sized from
    // them, so libpng must agree before it writes into that buffer.
    if (png.image.width != static_cast<png_uint_32>(header.width) ||
        png.image.height != static_cast<png_uint_32>(header.height))
        return makeError("the PNG picture is not the size its header says");
    // Asking for RGBA makes libpng convert grey, palette and 16-bit pictures, so the rest of the
    // code sees one layout.
    png.image.format = PNG_FORMAT_RGBA;
    Image full;
    full.width = header.width;
    full.height = header.height;
    full.rgba.resize(full.byteSize());
    // A row stride of 0 means tightly packed rows, top row first, just as Image keeps them.
    if (!png_image_finish_read(&png.image, nullptr, full.rgba.data(), 0, nullptr))
        return pngFailure("cannot decode the PNG picture", png.image);
    DecodedPicture decoded;
    if (width == full.width && height == full.height)
        decoded.image = std::move(full);
    else
        PictureResampler::resample(full.rgba.data(), full.width, full.height, decoded.image, width, height);
    return decoded;
}

// Writes the picture into `room` bytes; `size` comes back as the bytes
// written, or as the bytes needed when they were more than `room`.
bool writePng(const Image& image, std::uint8_t* memory, png_alloc_size_t room, png_alloc_size_t& size,
              std::string& failure)
{
    PngImage png;
    png.image.width = static_cast<png_uint_32>(image.width);
    png.image.height = static_cast<png_uint_32>(image.height);
    png.image.format = PNG_FORMAT_RGBA;
    // The library reads this as the room available and overwrites it with the bytes used or
    // needed, so it is set anew for each call.
    size = room;
    if (png_image_write_to_memory(&png.image, memory, &size, 0, image.rgba.data(), 0, nullptr))
        return true;
    failure = png.image.message[0] ? png.image.message : "unknown error";
    return false;
}

Result<std::vector<std::uint8_t>> encodePngWithLibpng(const Image& image)
{
    // Half the pixels' bytes holds most pictures' streams; one that needs
    // more is told its size and written again, never into a buffer for the
    // largest stream a picture could make.
    png_alloc_size_t room = image.byteSize() / 2 + 4096;
    std::string failure;
    // A 100 x 100 picture has 40000 bytes of pixels and starts with room for 24096. If its stream
    // needs 30000, the first pass fails with that size and the second has exactly enough room.
    for (int pass = 0; pass < 2; ++pass) {
        // The memory is left uninitialised; only the `size` bytes that libpng wrote are copied
        // out.
        auto memory = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        png_alloc_size_t size = 0;
        if (writePng(image, memory.get(), room, size, failure))
            return std::vector<std::uint8_t>(memory.get(), memory.get() + size);
        // The failure was not for lack of room, so a second pass would fail in the same way.
        if (size <= room)
            break;
        room = size;
    }
    return makeError("cannot encode PNG: " + failure);
}

} // namespace

// --- The public calls ---------------------------------------------------------------------

Result<PictureHeader> PictureCodec::readHeader(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF};
    if (startsWith(bytes, pngSignature))
        return pngHeader(bytes);
    // Empty input matches neither signature and ends up here, where it gets its own message.
    if (!startsWith(bytes, jpegStart))
        return makeError(bytes.empty() ? "cannot decode an empty picture" : "not a PNG or JPEG picture");
    // This handle serves the header only; decodeJpeg opens its own and reads the header again.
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
    // Checked from the header alone, before any pixel memory is allocated, so a tiny file that
    // claims enormous sides costs nothing.
    if (!sidesInRange(header->width, header->height) || header->pixels() > options.pixelLimit)
        return makeError("picture of " + sizeText(header->width, header->height) + " pixels is over the limit of " +
                         std::to_string(options.pixelLimit) + " pixels");
    // Setting one side switches to the caller's size for both. A width of 300 with height left at
    // 0 is refused below as "300 x 0"; the missing side is not worked out from the proportions.
    bool sized = options.width > 0 || options.height > 0;
    int width = sized ? options.width : header->width;
    int height = sized ? options.height : header->height;
    if (!sidesInRange(width, height))
        return makeError("cannot decode a picture to " + sizeText(width, height) + " pixels");

    auto decoded = header->format == PictureFormat::Jpeg ? decodeJpeg(bytes, width, height)
                                                         : decodePng(bytes, *header, width, height);
    if (!decoded)
        return decoded;
    // Brings a JPEG from its reduced size to the exact one, such as 375 x 300 to 300 x 200. A PNG
    // already has the wanted size, so this returns at once. Resizing in place keeps the `complete`
    // flag in the result.
    if (auto resized = resize(decoded->image, width, height); !resized)
        return resized.error();
    return decoded;
}

Result<Image> PictureCodec::decode(std::span<const std::uint8_t> bytes)
{
    // The `complete` flag is not passed on here, so a caller who must tell a damaged picture from
    // a whole one needs read().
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
    return encodePngWithLibpng(image);
}

Status PictureCodec::resize(Image& image, int width, int height)
{
    // The resampler reads the pixels by the stated size, so a buffer that does not match is
    // refused first. On any error the picture is left unchanged.
    if (auto status = checkPicture(image); !status)
        return status;
    if (!sidesInRange(width, height))
        return makeError("cannot resize a picture to " + sizeText(width, height) + " pixels");
    if (width == image.width && height == image.height)
        return Status::success();
    // Resampling goes into a second picture because the source pixels are still needed while the
    // new ones are made; the move then replaces size and pixels together.
    Image resized;
    PictureResampler::resample(image, resized, width, height);
    image = std::move(resized);
    return Status::success();
}

} // namespace platform
