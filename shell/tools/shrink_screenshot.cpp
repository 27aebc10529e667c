// Scales a screenshot down to a given width, keeping its proportions, for
// pictures in the documentation:
//
//     brazzly-shrink-screenshot shots/03-categories.png docs/screenshots/categories.png 540

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

namespace {

// Returns the exit code, so main can report and leave in one statement.
int fail(const std::string& message)
{
    std::cerr << "brazzly-shrink-screenshot: " << message << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own name counts as the first of the four.
    if (argc != 4)
        return fail("usage: brazzly-shrink-screenshot IN.png OUT.png WIDTH");
    const std::string in = argv[1];
    const std::string out = argv[2];
    const std::string widthText = argv[3];
    int width = 0;
    // The end pointer must reach the end of the text: "540px" stops at the p and is refused. A
    // number too large for an int comes back as an error.
    auto [end, error] = std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
    if (error != std::errc() || end != widthText.data() + widthText.size() || width <= 0
        || width > platform::PictureCodec::largestSide)
        return fail("the width is a whole number from 1 to " + std::to_string(platform::PictureCodec::largestSide));

    auto bytes = platform::readFileBytes(in);
    if (!bytes.ok())
        return fail("cannot read " + in + ": " + bytes.errorText());
    auto picture = platform::PictureCodec::decode(*bytes);
    if (!picture.ok())
        return fail(in + ": " + picture.errorText());
    // A picture of 1080 by 2340 at width 540 gets height 1170. Working in double keeps the product
    // from overflowing an int, and a very flat picture that would round to 0 keeps one row.
    int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(picture->height) * width / picture->width)));
    if (platform::Status resized = platform::PictureCodec::resize(*picture, width, height); !resized.ok())
        return fail("cannot resize " + in + ": " + resized.errorText());
    auto png = platform::PictureCodec::encodePng(*picture);
    if (!png.ok())
        return fail("cannot encode " + out + ": " + png.errorText());
    // The output is touched only here, after every other step has succeeded.
    if (platform::Status written = platform::writeFileAtomically(out, *png); !written.ok())
        return fail("cannot write " + out + ": " + written.errorText());
    return 0;
}
