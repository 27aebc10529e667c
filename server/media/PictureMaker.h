#pragma once
// Makes the catalogue's pictures at first start: a warm diagonal gradient
// with faint grill bars and the recipe's initials in large letters, encoded
// as JPEG or PNG by the file's extension. The same caption always gives the
// same colours, so a recipe's thumbnail matches its full-size picture.

#include "platform/base/Result.h"
#include "platform/image/Image.h"
#include "server/media/MediaLibrary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class PictureMaker {
public:
    struct Order {
        std::string relativePath; // below the media folder, e.g. "recipes/3/ribs.jpg"
        int width = 0;
        int height = 0;
        std::string caption; // the letters drawn on it
    };

    static platform::Image draw(int width, int height, std::string_view caption);
    // JPEG for ".jpg"/".jpeg", PNG for ".png".
    static platform::Result<std::vector<std::uint8_t>> encode(const platform::Image& image, std::string_view fileName);

    // Makes every ordered picture whose file does not exist yet, spread
    // over a few threads. Answers how many were made.
    static platform::Result<int> makeMissing(const MediaLibrary& media, const std::vector<Order>& orders);

    // Removes the temporary files (".<name>.tmp-<pid>-<n>@<host>") that a
    // kill left while pictures were being written, anywhere in the media
    // folder, unless their writer is another process still running or
    // another machine sharing the folder.
    // Answers how many went.
    static platform::Result<int> removeLeftovers(const MediaLibrary& media);

    // Up to three initials of a name's words ("Smoked Beef Brisket" gives
    // "SBB"); a one-word name gives its first two letters.
    static std::string initialsOf(std::string_view name);

    static constexpr int jpegQuality = 85;

private:
    static platform::Status makeOne(const MediaLibrary& media, const Order& order);
};

} // namespace server
