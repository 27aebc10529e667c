#pragma once
// An editor's uploaded JPEG or PNG turned into the pictures the app shows:
// for a recipe its full-size picture and its list thumbnail, for a recipe
// category its cell picture, each cropped to the shape the app shows and
// stored as JPEG under a name no earlier upload had. Phones keep every
// picture they load by its file name for good, and proxies keep them for
// a day, so a picture is never replaced under the same address.
//
// The picture's size is read from its header before anything is decoded:
// a small file may declare a picture that would not fit in memory, and
// one over the pixel or byte limit is refused without being decoded. A
// JPEG is decoded at the smallest scale that still covers the sizes
// stored, so a large photo never sits in memory at its full size.

#include "server/console/PictureCrop.h"
#include "server/media/MediaLibrary.h"

#include "platform/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server::console {

enum class PictureKind { recipe, category };

class PictureUpload {
public:
    struct Limits {
        // Pixels the picture's header may declare.
        std::int64_t largestPixels = 50'000'000;
        // Bytes of the uploaded file.
        std::size_t largestBytes = 20 * 1024 * 1024;
    };

    // One stored size of the picture.
    struct Rendition {
        std::string relativePath; // below the media folder, e.g. "thumbnails/3/ribs-1a2b3c4d.jpg"
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> jpeg;
    };

    // Why an upload is refused, for the editor: the form field at fault
    // ("picture" or "crop") and a message to show beside it.
    struct Refusal {
        std::string field;
        std::string message;
    };

    struct Prepared {
        std::optional<Refusal> refusal;
        // A recipe's picture, then its thumbnail; a category's one picture.
        std::vector<Rendition> renditions;
        // The picture as shown (turned as its Exif data says) and the part kept.
        int shownWidth = 0;
        int shownHeight = 0;
        PictureCrop::Rectangle area;

        bool ok() const { return !refusal; }
    };

    // The sizes stored for each kind, largest first.
    struct Size {
        int width = 0;
        int height = 0;
    };
    static std::vector<Size> sizesFor(PictureKind kind);

    explicit PictureUpload(Limits limits) : m_limits(limits) {}

    const Limits& limits() const { return m_limits; }

    // Checks, decodes, crops and encodes; writes nothing. `owner` is the
    // recipe's or category's id, `name` what the file is named after (the
    // recipe's or category's name).
    Prepared prepare(std::span<const std::uint8_t> bytes, const PictureCrop& crop, PictureKind kind, int owner,
                     std::string_view name) const;

    // Writes every rendition into the media folder, each to a temporary
    // file renamed into place: instances that share the folder, and
    // readers, never see half a picture.
    static platform::Status store(const MediaLibrary& media, const Prepared& prepared);

    // A lowercase ASCII stem of a name: "Smoked Beef Brisket!" gives
    // "smoked-beef-brisket"; "picture" when nothing is left.
    static std::string stemOf(std::string_view name);

    // The app takes a picture of this many pixels or fewer on a side for a
    // missing one.
    static constexpr int smallestShownSide = 33;

private:
    std::optional<Refusal> checkHeader(std::span<const std::uint8_t> bytes, int& width, int& height,
                                       bool& jpeg) const;

    Limits m_limits;
};

} // namespace server::console
