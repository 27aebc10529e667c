#pragma once
// The picture cache's work on one picture, run on the runtime's worker pool
// so that no frame waits for it: reading a cached file, checking the size
// the picture declares against the pixel limit before anything is decoded,
// decoding, reducing to the cache's size and encoding the copy to store.
// Nothing here touches the scene: the loaders make the picture's texture on
// the frame thread once the work is done, and hand the cache files back to
// the workers to write.
//
//     auto work = PictureWork::decode(std::move(result.bytes), PictureWork::request(512, 75));
//     PictureWork::Done done = co_await work;

#include "platform/base/Result.h"
#include "platform/image/Image.h"
#include "platform/runtime/Work.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class PictureView;
}

namespace brazzly {

class PictureWork {
public:
    // The JPEG quality of every stored copy.
    static constexpr int cacheQuality = 75;

    enum class Outcome {
        Decoded,
        // Declares more pixels than the limit: treated as a failed download.
        OverLimit,
        // Not a PNG or JPEG that decodes (an error page, a damaged file).
        Unreadable,
    };

    struct Request {
        std::int64_t pixelLimit = 0;
        // A side over this: the shorter side becomes maxdim (the cache's
        // rule, reducedSize). 0 keeps the picture's own size.
        int maxdim = 0;
        // Both above 0: the picture is reduced (never enlarged) to fit inside
        // this box, proportions kept (fittedSize): the size it is shown at.
        // JPEG is decoded at the DCT scale for it, so the full-size pixels
        // are never made.
        int fitWidth = 0;
        int fitHeight = 0;
        // Above 0: the picture as shown is also encoded as JPEG of this
        // quality, to be stored.
        int storeQuality = 0;
        // With storeQuality: a picture with transparency is stored as PNG
        // instead, since JPEG would lose it.
        bool storeTransparentAsPng = false;
    };

    struct Done {
        Outcome outcome = Outcome::Unreadable;
        // Decoded: the picture to show.
        platform::Image image;
        // The size the picture declares, before any reduction.
        int width = 0;
        int height = 0;
        // False when part of it was made up (a JPEG cut short): shown, but
        // never stored, since the cache is never checked again.
        bool complete = true;
        // Asked for, decoded and complete: the picture as shown, encoded to
        // be stored (JPEG, or PNG for a transparent one when asked for).
        // The bytes received are never kept.
        std::vector<std::uint8_t> encoded;
        // Why it was not decoded, for the debug line.
        std::string problem;
    };

    // A request with the app's pixel limit (read from the settings, so on
    // the frame thread).
    static Request request(int maxdim = 0, int storeQuality = 0);
    // A request for a picture shown inside a box of width x height screen
    // pixels, stored (when stored) as the reduced picture in the cache's
    // quality.
    static Request shownIn(int width, int height, bool store);
    // The same for the picture of `view`, which fits inside its parent: the
    // parent's size on the screen (the screen's before it is placed).
    static Request shownBy(const platform::ui::PictureView& view, bool store);

    // The work, started on the worker pool; co_await it in a sequence.
    static platform::WorkDone<Done> decode(std::vector<std::uint8_t> bytes, Request request);
    static platform::WorkDone<Done> readCacheFile(std::string path, Request request);

    // The same, here and now: what the workers run.
    static Done decodeNow(std::vector<std::uint8_t> bytes, const Request& request);

    // Shorter side at maxdim, proportions kept, the longer side truncated,
    // when either side exceeds maxdim; otherwise the size itself.
    static std::pair<int, int> reducedSize(int width, int height, int maxdim);
    // The largest size with the picture's proportions that fits inside the
    // box (sides truncated, at least 1), or the size itself when it fits.
    static std::pair<int, int> fittedSize(int width, int height, int boxWidth, int boxHeight);

    // Writes a picture into the cache: the folder is made when missing and a
    // file of that name replaced (atomically: a reader meets the old file or
    // the new one, whole).
    static platform::Status store(const std::string& folder, const std::string& name,
                                  std::span<const std::uint8_t> bytes);
    // The same on the worker pool: making a folder and syncing a file can
    // take longer than a frame. The write happens even when the waiting
    // sequence ends first, so a picture shown is kept.
    static platform::WorkDone<platform::Status> storeOnWorker(std::string folder, std::string name,
                                                              std::vector<std::uint8_t> bytes);
};

} // namespace brazzly
