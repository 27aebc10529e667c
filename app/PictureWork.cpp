/*
 * Turns the bytes of a PNG or JPEG, downloaded or read from a cache file, into a Done that holds
 * the image and, when asked, a JPEG copy. decode and readCacheFile both end in decodeNow on a
 * worker, which goes from header to limit check to decoding to encoding and returns at the first
 * step that leaves no image. The caller makes the Request beforehand, because the workers do not
 * read the settings. Writing is separate, in store, so the caller decides whether a result is
 * kept.
 */
#include "app/PictureWork.h"

#include "app/AppContext.h"
#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"

namespace brazzly {

PictureWork::Request PictureWork::request(int maxdim, int storeQuality)
{
    Request made;
    made.pixelLimit = AppContext::current().settings().picturePixelLimit;
    made.maxdim = maxdim;
    made.storeQuality = storeQuality;
    return made;
}

platform::WorkDone<PictureWork::Done> PictureWork::decode(std::vector<std::uint8_t> bytes, Request request)
{
    return platform::runOnWorker(
        [bytes = std::move(bytes), request]() mutable { return decodeNow(std::move(bytes), request); });
}

platform::WorkDone<PictureWork::Done> PictureWork::readCacheFile(std::string path, Request request)
{
    return platform::runOnWorker([path = std::move(path), request] {
        auto bytes = platform::readFileBytes(path);
        if (!bytes) {
            // The outcome keeps its default, Unreadable, so a missing file and a damaged one
            // differ for the caller only in problem.
            Done unread;
            unread.problem = bytes.errorText();
            return unread;
        }
        return decodeNow(std::move(bytes).value(), request);
    });
}

PictureWork::Done PictureWork::decodeNow(std::vector<std::uint8_t> bytes, const Request& request)
{
    Done done;
    // Stored first, so the early returns below still hand the bytes back. bytes has been moved
    // from, and later steps read done.source.
    done.source = std::move(bytes);
    auto header = platform::PictureCodec::readHeader(done.source);
    if (!header) {
        done.problem = header.errorText();
        return done;
    }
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
    if (request.maxdim > 0)
        std::tie(options.width, options.height) = reducedSize(header->width, header->height, request.maxdim);
    auto read = platform::PictureCodec::read(done.source, options);
    if (!read) {
        done.problem = read.errorText();
        return done;
    }
    done.outcome = Outcome::Decoded;
    done.image = std::move(read->image);
    done.complete = read->complete;
    // Encodes the reduced image, not the source. A failure here leaves the outcome at Decoded with
    // an empty jpeg and the reason in problem: the picture can be shown but not stored.
    if (request.storeQuality > 0 && done.complete) {
        auto jpeg = platform::PictureCodec::encodeJpeg(done.image, request.storeQuality);
        if (jpeg)
            done.jpeg = std::move(jpeg).value();
        else
            done.problem = "cannot encode the picture: " + jpeg.errorText();
    }
    return done;
}

std::pair<int, int> PictureWork::reducedSize(int width, int height, int maxdim)
{
    if (maxdim <= 0 || width <= 0 || height <= 0 || (width <= maxdim && height <= maxdim))
        return {width, height};
    // At maxdim 512, 2048 x 1024 gives r = 2 and 1024 x 512; 1024 x 2048 gives r = 0.5 and 512 x
    // 1024. Equal sides skip both branches.
    double r = static_cast<double>(width) / height;
    if (width > height)
        return {static_cast<int>(r * maxdim), maxdim};
    if (width < height)
        return {maxdim, static_cast<int>(maxdim / r)};
    return {maxdim, maxdim};
}

platform::Status PictureWork::store(const std::string& folder, const std::string& name,
                                    std::span<const std::uint8_t> bytes)
{
    if (auto made = platform::createFolders(folder); !made)
        return made;
    return platform::writeFileAtomically(platform::joinPath(folder, name), bytes);
}

platform::WorkDone<platform::Status> PictureWork::storeOnWorker(std::string folder, std::string name,
                                                                std::vector<std::uint8_t> bytes)
{
    return platform::runOnWorker(
        [folder = std::move(folder), name = std::move(name), bytes = std::move(bytes)] {
            return store(folder, name, bytes);
        },
        platform::IfAbandoned::runAnyway);
}

} // namespace brazzly
