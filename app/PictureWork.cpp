/*
 * Turns picture bytes, either received or read from a cache file, into a picture at the size it
 * will be shown at, with an encoded copy for the cache when one is asked for. The request is built
 * first, on the frame thread, because that step reads the settings and the scene. The worker gets
 * its own copy, and decodeNow, where decode and readCacheFile both end, uses nothing but the bytes
 * and that request. Failures come back inside Done, as an outcome and a problem text. Storing is a
 * separate, later step that takes the encoded bytes.
 */
#include "app/PictureWork.h"

#include "app/AppContext.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brazzly {

PictureWork::Request PictureWork::request(int maxdim, int storeQuality)
{
    Request made;
    made.pixelLimit = AppContext::current().settings().picturePixelLimit;
    made.maxdim = maxdim;
    made.storeQuality = storeQuality;
    return made;
}

PictureWork::Request PictureWork::shownIn(int width, int height, bool store)
{
    // With maxdim 0 the box alone decides the size. Quality 0 turns encoding off, so the PNG
    // choice below then has no effect.
    Request made = request(0, store ? cacheQuality : 0);
    made.fitWidth = width;
    made.fitHeight = height;
    made.storeTransparentAsPng = true;
    return made;
}

PictureWork::Request PictureWork::shownBy(const platform::ui::PictureView& view, bool store)
{
    const platform::ui::SceneObject* shown = view.object();
    const platform::ui::SceneObject* area = shown && shown->parent() ? shown->parent() : shown;
    if (area) {
        platform::ui::Rect rect = area->screenRect();
        // Rounded up, so an area 100.2 pixels wide asks for 101 and the picture is not decoded
        // smaller than its area.
        int width = static_cast<int>(std::ceil(rect.width));
        int height = static_cast<int>(std::ceil(rect.height));
        // An area that has no size yet would give an empty box, which fittedSize takes as no
        // limit; the screen's size is used instead.
        if (width > 0 && height > 0)
            return shownIn(width, height, store);
    }
    const platform::Device& device = AppContext::current().runtime().device();
    return shownIn(device.screenWidth(), device.screenHeight(), store);
}

platform::WorkDone<PictureWork::Done> PictureWork::decode(std::vector<std::uint8_t> bytes, Request request)
{
    // The lambda is mutable so that the captured bytes can be moved on into decodeNow rather than
    // copied.
    return platform::runOnWorker(
        [bytes = std::move(bytes), request]() mutable { return decodeNow(std::move(bytes), request); });
}

platform::WorkDone<PictureWork::Done> PictureWork::readCacheFile(std::string path, Request request)
{
    return platform::runOnWorker([path = std::move(path), request] {
        auto bytes = platform::readFileBytes(path);
        if (!bytes) {
            // The outcome keeps its default, Unreadable, so a file that cannot be read looks to
            // the caller like one that does not decode.
            Done unread;
            unread.problem = bytes.errorText();
            return unread;
        }
        return decodeNow(std::move(bytes).value(), request);
    });
}

namespace {

bool hasTransparency(const platform::Image& image)
{
    // Pixels are four bytes with alpha last, hence the start at 3 and the step of 4. One alpha
    // below 255 is enough.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 255)
            return true;
    }
    return false;
}

platform::Result<std::vector<std::uint8_t>> encodeForCache(const platform::Image& image,
                                                           const PictureWork::Request& request)
{
    if (request.storeTransparentAsPng && hasTransparency(image))
        return platform::PictureCodec::encodePng(image);
    return platform::PictureCodec::encodeJpeg(image, request.storeQuality);
}

std::pair<int, int> sizeWanted(const platform::PictureHeader& header, const PictureWork::Request& request)
{
    std::pair<int, int> size{header.width, header.height};
    // The two limits are applied in turn, the box to the result of maxdim: 1600 x 800 with maxdim
    // 512 becomes 1024 x 512, then 300 x 150 in a 300 x 300 box.
    if (request.maxdim > 0)
        size = PictureWork::reducedSize(size.first, size.second, request.maxdim);
    if (request.fitWidth > 0 && request.fitHeight > 0)
        size = PictureWork::fittedSize(size.first, size.second, request.fitWidth, request.fitHeight);
    return size;
}

} // namespace

PictureWork::Done PictureWork::decodeNow(std::vector<std::uint8_t> bytes, const Request& request)
{
    Done done;
    auto header = platform::PictureCodec::readHeader(bytes);
    if (!header) {
        done.problem = header.errorText();
        return done;
    }
    // Set before the limit check, so a refused picture still reports its declared size.
    done.width = header->width;
    done.height = header->height;
    if (header->pixels() > request.pixelLimit) {
        done.outcome = Outcome::OverLimit;
        done.problem = "the picture declares " + std::to_string(header->width) + " x " +
                       std::to_string(header->height) + " pixels, over the limit of " +
                       std::to_string(request.pixelLimit);
        return done;
    }

    platform::DecodeOptions options;
    options.pixelLimit = request.pixelLimit;
    if (std::pair<int, int> wanted = sizeWanted(*header, request); wanted != std::pair{header->width, header->height})
        std::tie(options.width, options.height) = wanted;
    auto read = platform::PictureCodec::read(bytes, options);
    // What was received is done with: only the picture as shown is kept.
    std::vector<std::uint8_t>().swap(bytes);
    if (!read) {
        done.problem = read.errorText();
        return done;
    }
    done.outcome = Outcome::Decoded;
    done.image = std::move(read->image);
    done.complete = read->complete;
    // A failed encoding leaves the outcome at Decoded: the picture can still be shown, and an
    // empty encoded means there is nothing to store.
    if (request.storeQuality > 0 && done.complete) {
        auto encoded = encodeForCache(done.image, request);
        if (encoded)
            done.encoded = std::move(encoded).value();
        else
            done.problem = "cannot encode the picture: " + encoded.errorText();
    }
    return done;
}

std::pair<int, int> PictureWork::reducedSize(int width, int height, int maxdim)
{
    if (maxdim <= 0 || width <= 0 || height <= 0 || (width <= maxdim && height <= maxdim))
        return {width, height};
    // 1600 x 800 at maxdim 512 has r = 2 and gives 1024 x 512; 800 x 1600 has r = 0.5 and gives
    // 512 x 1024.
    double r = static_cast<double>(width) / height;
    if (width > height)
        return {static_cast<int>(r * maxdim), maxdim};
    if (width < height)
        return {maxdim, static_cast<int>(maxdim / r)};
    return {maxdim, maxdim};
}

std::pair<int, int> PictureWork::fittedSize(int width, int height, int boxWidth, int boxHeight)
{
    // The products below compare the proportions of picture and box without dividing, in 64 bits
    // because two large sides can overflow an int. For 1000 x 500 in 300 x 300, 300000 >= 150000,
    // so the width sets the scale and the result is 300 x 150.
    if (boxWidth <= 0 || boxHeight <= 0 || width <= 0 || height <= 0 || (width <= boxWidth && height <= boxHeight))
        return {width, height};
    // The side that meets its edge of the box first sets the scale.
    if (static_cast<std::int64_t>(width) * boxHeight >= static_cast<std::int64_t>(height) * boxWidth)
        return {boxWidth, std::max(1, static_cast<int>(static_cast<std::int64_t>(height) * boxWidth / width))};
    // The minimum of 1 keeps a very thin picture from losing a side: 1 x 5000 in 100 x 100 would
    // truncate to width 0.
    return {std::max(1, static_cast<int>(static_cast<std::int64_t>(width) * boxHeight / height)), boxHeight};
}

platform::Status PictureWork::store(const std::string& folder, const std::string& name,
                                    std::span<const std::uint8_t> bytes)
{
    // The folder must exist before the file is written into it; if it cannot be made, that error
    // is returned and nothing is written.
    if (auto made = platform::createFolders(folder); !made)
        return made;
    return platform::writeFileAtomically(platform::joinPath(folder, name), bytes);
}

platform::WorkDone<platform::Status> PictureWork::storeOnWorker(std::string folder, std::string name,
                                                                std::vector<std::uint8_t> bytes)
{
    // The job owns its folder, name and bytes, so it can finish after the caller's own are gone.
    return platform::runOnWorker(
        [folder = std::move(folder), name = std::move(name), bytes = std::move(bytes)] {
            return store(folder, name, bytes);
        },
        platform::IfAbandoned::runAnyway);
}

} // namespace brazzly
