/*
 * Turns uploaded bytes into finished JPEG files in memory, and separately writes them to the media
 * folder. Preparing runs from cheap checks to costly ones: byte count, header, crop and smallest
 * size, and only then decoding. The decoded picture is turned upright, cut, flattened on white,
 * and reduced once for each stored size. Crop rectangles are in the coordinates of the upright,
 * full-size picture, so they are scaled to the decoded copy before cutting. Callers must test ok()
 * before storing, since a refused result may already hold some renditions.
 */
#include "server/console/PictureUpload.h"

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "server/CatalogueLoader.h"
#include "server/console/ExifOrientation.h"
#include "server/media/PictureMaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace server::console {

namespace {

using Refusal = PictureUpload::Refusal;

std::string megabytes(std::size_t bytes)
{
    double value = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", value);
    return text;
}

std::string megapixels(std::int64_t pixels)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f megapixels", static_cast<double>(pixels) / 1e6);
    return text;
}

// Keeps the first 10 of 16 hex digits, which is 40 random bits. The zero padding guarantees that
// 10 digits are there even for a small value.
std::string randomTag()
{
    std::random_device source;
    std::uint64_t value = (std::uint64_t(source()) << 32) ^ source();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return std::string(text, 10);
}

// The rendition is the index into sizesFor, so changing the order there would send pictures to the
// wrong folder. The folders also keep a recipe's two files apart, as they share one file name.
std::string folderFor(PictureKind kind, std::size_t rendition, int owner)
{
    if (kind == PictureKind::category)
        return "categories";
    return std::string(rendition == 0 ? "recipes/" : "thumbnails/") + std::to_string(owner);
}

// JPEG keeps no transparency: a PNG's clear parts are shown on white, as
// the console's page shows them, rather than on whatever colour they hold.
void flattenOnWhite(platform::Image& image)
{
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        unsigned alpha = image.rgba[i + 3];
        if (alpha == 255)
            continue;
        // Adding 127 before dividing rounds to the nearest value. A channel of 100 at alpha 128
        // gives (12800 + 32385 + 127) / 255 = 177, and alpha 0 gives exactly 255.
        for (int c = 0; c < 3; ++c)
            image.rgba[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
        image.rgba[i + 3] = 255;
    }
}

// Copies row by row without checking bounds, so the area must lie wholly inside the image; scaled
// makes sure of that. Offsets are computed as size_t to keep large pictures from overflowing an
// int.
platform::Image cut(const platform::Image& image, const PictureCrop::Rectangle& area)
{
    platform::Image part;
    part.width = area.width;
    part.height = area.height;
    part.rgba.resize(part.byteSize());
    const std::size_t row = static_cast<std::size_t>(area.width) * 4;
    for (int y = 0; y < area.height; ++y)
        std::memcpy(&part.rgba[y * row], &image.rgba[((static_cast<std::size_t>(area.top) + y) * image.width + area.left) * 4],
                    row);
    return part;
}

// The kept area of the shown picture in a copy of it reduced by `scale`.
PictureCrop::Rectangle scaled(const PictureCrop::Rectangle& area, double scaleX, double scaleY, int width, int height)
{
    PictureCrop::Rectangle result;
    // The corner stops at the last pixel, which leaves room for a width and height of at least 1.
    // Without that, the upper bounds of the clamps below could drop under their lower ones.
    result.left = std::clamp(static_cast<int>(std::floor(area.left * scaleX)), 0, width - 1);
    result.top = std::clamp(static_cast<int>(std::floor(area.top * scaleY)), 0, height - 1);
    result.width = std::clamp(static_cast<int>(std::lround(area.width * scaleX)), 1, width - result.left);
    result.height = std::clamp(static_cast<int>(std::lround(area.height * scaleY)), 1, height - result.top);
    return result;
}

// A size of the app's, or the kept area's own when that is smaller:
// enlarging only blurs, and the app shows a smaller picture as it is.
PictureUpload::Size sizeWithin(PictureUpload::Size wanted, const PictureCrop::Rectangle& area)
{
    // Width alone decides, because the area already has nearly the wanted shape. For a wanted 1000
    // x 500, an area 600 wide gives 600 x 300.
    if (area.width >= wanted.width)
        return wanted;
    return {area.width, std::max(1, static_cast<int>(std::lround(static_cast<double>(area.width) * wanted.height /
                                                                 wanted.width)))};
}

} // namespace

std::vector<PictureUpload::Size> PictureUpload::sizesFor(PictureKind kind)
{
    // The recipe's full size must stay first: prepare takes the crop's shape from the front entry,
    // and both sizes are then made from that one area.
    const Size thumbnail{CatalogueLoader::thumbnailLongSide, CatalogueLoader::thumbnailShortSide};
    if (kind == PictureKind::category)
        return {thumbnail};
    return {{CatalogueLoader::pictureWidth, CatalogueLoader::pictureHeight}, thumbnail};
}

// Each run of other bytes becomes a single dash, and none is put at the start. Non-ASCII letters
// count as such bytes, so "Crème" gives "cr-me".
std::string PictureUpload::stemOf(std::string_view name)
{
    std::string stem;
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z')
            stem.push_back(static_cast<char>(c - 'A' + 'a'));
        else if (letter)
            stem.push_back(c);
        else if (!stem.empty() && stem.back() != '-')
            stem.push_back('-');
        if (stem.size() >= 48)
            break;
    }
    // The cut at 48 characters may also fall right after a dash, so trimming comes after the loop.
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    return stem.empty() ? "picture" : stem;
}

// Returns nothing when the picture may be decoded; only then are width, height and jpeg set. The
// sides are those stored in the file, before any turning.
std::optional<Refusal> PictureUpload::checkHeader(std::span<const std::uint8_t> bytes, int& width, int& height,
                                                  bool& jpeg) const
{
    if (bytes.empty())
        return Refusal{"picture", "Choose a JPEG or PNG picture to upload."};
    if (bytes.size() > m_limits.largestBytes)
        return Refusal{"picture", "The file is " + megabytes(bytes.size()) + "; the largest we take is " +
                                      megabytes(m_limits.largestBytes) + "."};
    auto header = platform::PictureCodec::readHeader(bytes);
    if (!header) {
        // The first bytes choose the message only: a file that starts like a JPEG or PNG is called
        // damaged, and anything else is called a wrong type.
        const bool named = bytes.size() >= 3 && ((bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) ||
                                                 (bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N'));
        return Refusal{"picture", named ? "The picture's header cannot be read: the file is damaged or cut short."
                                        : "This is not a JPEG or PNG picture."};
    }
    bool sidesFit = header->width <= platform::PictureCodec::largestSide &&
                    header->height <= platform::PictureCodec::largestSide;
    if (header->width <= 0 || header->height <= 0)
        return Refusal{"picture", "The picture's header gives it no size."};
    // The side limit is needed beside the pixel limit, since a very long, thin picture can have
    // few pixels in all.
    if (!sidesFit || header->pixels() > m_limits.largestPixels)
        return Refusal{"picture", "The picture is " + std::to_string(header->width) + " x " +
                                      std::to_string(header->height) + " pixels (" + megapixels(header->pixels()) +
                                      "); the largest we take is " + megapixels(m_limits.largestPixels) +
                                      " and " + std::to_string(platform::PictureCodec::largestSide) +
                                      " pixels on a side."};
    width = header->width;
    height = header->height;
    jpeg = header->format == platform::PictureFormat::Jpeg;
    return std::nullopt;
}

PictureUpload::Prepared PictureUpload::prepare(std::span<const std::uint8_t> bytes, const PictureCrop& crop,
                                               PictureKind kind, int owner, std::string_view name) const
{
    Prepared prepared;
    int storedWidth = 0;
    int storedHeight = 0;
    bool jpeg = false;
    if (auto refusal = checkHeader(bytes, storedWidth, storedHeight, jpeg)) {
        prepared.refusal = std::move(refusal);
        return prepared;
    }
    // Orientation 1 means the picture is already upright, so a PNG is left as stored.
    const int orientation = jpeg ? ExifOrientation::of(bytes) : 1;
    const bool turned = ExifOrientation::swapsSides(orientation);
    // A photo stored as 4000 x 3000 that needs a quarter turn is shown as 3000 x 4000, and the
    // editor's crop refers to the latter.
    prepared.shownWidth = turned ? storedHeight : storedWidth;
    prepared.shownHeight = turned ? storedWidth : storedHeight;

    const std::vector<Size> sizes = sizesFor(kind);
    auto choice = crop.choose(prepared.shownWidth, prepared.shownHeight, sizes.front().width, sizes.front().height);
    if (!choice.ok()) {
        prepared.refusal = Refusal{"crop", "Choose the part again: " + choice.problem + "."};
        return prepared;
    }
    prepared.area = choice.area;
    const Size largest = sizeWithin(sizes.front(), choice.area);
    if (largest.width < smallestShownSide || largest.height < smallestShownSide) {
        prepared.refusal = Refusal{"crop", "The part kept is too small: phones show a picture of " +
                                               std::to_string(smallestShownSide - 1) +
                                               " pixels or less on a side as missing."};
        return prepared;
    }

    // Decoded at twice the largest size kept, at most the picture's own:
    // the last step is then a reduction, which keeps detail.
    const double scale = std::min(1.0, 2.0 * largest.width / choice.area.width);
    platform::DecodeOptions options;
    options.pixelLimit = m_limits.largestPixels;
    // If the largest size is 1000 wide and the kept area 4000, the scale is 0.5, and a 6000 x 4000
    // picture is asked for at 3000 x 2000. At scale 1 the options set no size.
    if (scale < 1.0) {
        int shownWidth = std::max(1, static_cast<int>(std::lround(prepared.shownWidth * scale)));
        int shownHeight = std::max(1, static_cast<int>(std::lround(prepared.shownHeight * scale)));
        // The decoder works on the picture before it is turned, so the sides are swapped back to
        // the stored order.
        options.width = turned ? shownHeight : shownWidth;
        options.height = turned ? shownWidth : shownHeight;
    }
    auto decoded = platform::PictureCodec::read(bytes, options);
    // A picture that decodes only in part is refused too, or a cut-off file would be published
    // with its end missing.
    if (!decoded || !decoded->complete) {
        prepared.refusal = Refusal{"picture", "The picture cannot be read whole: the file is damaged or cut short."};
        return prepared;
    }
    platform::Image shown = ExifOrientation::apply(decoded->image, orientation);
    // Freed at once, as is shown after the cut, so that no more full pictures stay in memory than
    // the next step needs.
    decoded->image = {};
    // Measured from the decoded picture instead of reusing scale, because rounding to whole pixels
    // can make the two sides differ slightly from it.
    const double scaleX = static_cast<double>(shown.width) / prepared.shownWidth;
    const double scaleY = static_cast<double>(shown.height) / prepared.shownHeight;
    platform::Image kept = cut(shown, scaled(choice.area, scaleX, scaleY, shown.width, shown.height));
    shown = {};
    // Done before resizing, so that hidden colours of clear pixels do not bleed into their
    // neighbours, and after cutting, so that only the kept part is worked on.
    flattenOnWhite(kept);

    const std::string file = stemOf(name) + "-" + randomTag() + ".jpg";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Size size = sizeWithin(sizes[i], choice.area);
        // Resizing changes the image in place, so each size starts from a fresh copy of the kept
        // part and not from an already reduced one.
        platform::Image copy = kept;
        if (auto resized = platform::PictureCodec::resize(copy, size.width, size.height); !resized) {
            prepared.refusal = Refusal{"picture", "The picture cannot be resized: " + resized.errorText()};
            return prepared;
        }
        auto encoded = platform::PictureCodec::encodeJpeg(copy, PictureMaker::jpegQuality);
        if (!encoded) {
            prepared.refusal = Refusal{"picture", "The picture cannot be encoded: " + encoded.errorText()};
            return prepared;
        }
        prepared.renditions.push_back({folderFor(kind, i, owner) + "/" + file, size.width, size.height,
                                       std::move(*encoded)});
    }
    return prepared;
}

// Stops at the first failure and passes its error on, so success means that each rendition was
// written. The caller updates the record only after that.
platform::Status PictureUpload::store(const MediaLibrary& media, const Prepared& prepared)
{
    for (const Rendition& rendition : prepared.renditions) {
        auto path = media.fileFor(rendition.relativePath);
        if (!path)
            return platform::makeError("picture path " + rendition.relativePath + " is not allowed");
        // A recipe's pictures go into folders named after its id, which may not exist before its
        // first upload.
        if (auto made = platform::createFolders(platform::parentFolder(*path)); !made)
            return made;
        if (auto written = platform::writeFileAtomically(*path, rendition.jpeg); !written)
            return written;
    }
    return platform::Status::success();
}

} // namespace server::console
