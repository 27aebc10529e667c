/*
 * Paints captions over coloured gradients, encodes the pictures by file extension and writes them
 * below the media folder. makeMissing resolves every order's path first, then a few threads take
 * the absent files one by one through a shared counter and run makeOne, which draws, encodes,
 * creates the folder and writes. The painting functions work in place on one RGBA buffer,
 * background first and letters over it. removeLeftovers takes this process's own id for a dead
 * writer's, so it has to run before makeMissing starts writing.
 */
#include "server/media/PictureMaker.h"

#include "platform/files/Files.h"
#include "platform/image/PictureCodec.h"
#include "server/media/LetterGlyphs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

namespace server {

namespace {

// What writeFileAtomically writes before its rename, written on this
// machine (another one sharing the folder may be writing it now) by a
// writer that is gone, or by this process, which has written nothing yet
// (a restarted container often gives the server the same id again).
bool isLeftover(const std::string& name)
{
    auto writer = platform::temporaryFileWriter(name);
    // A process id means nothing outside the machine that gave it out, so files from elsewhere
    // stay.
    if (!writer || !writer->onThisMachine)
        return false;
    if (writer->processId == ::getpid())
        return true;
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone counts as
    // gone: EPERM means it runs under another user, and its file must stay.
    return ::kill(static_cast<pid_t>(writer->processId), 0) != 0 && errno == ESRCH;
}

struct Colour {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// XORs each byte in, then multiplies, letting the unsigned product wrap. The result is the same on
// every run and platform, which std::hash does not promise, and the colours depend on that.
std::uint32_t hashOf(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Converts HSV to RGB, with hue in degrees from 0 up and the rest from 0 to 1. Hue 30, saturation
// 0.75 and value 0.95 give sector 0.5, chroma 0.7125, second 0.35625 and base 0.2375, so about
// (0.95, 0.59, 0.24).
Colour fromHue(float hue, float saturation, float value)
{
    float sector = std::fmod(hue, 360.0f) / 60.0f;
    float chroma = value * saturation;
    float second = chroma * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    float base = value - chroma;
    Colour colour;
    switch (static_cast<int>(sector)) {
    case 0: colour = {chroma, second, 0}; break;
    case 1: colour = {second, chroma, 0}; break;
    case 2: colour = {0, chroma, second}; break;
    case 3: colour = {0, second, chroma}; break;
    case 4: colour = {second, 0, chroma}; break;
    default: colour = {chroma, 0, second}; break;
    }
    return {colour.red + base, colour.green + base, colour.blue + base};
}

std::uint8_t toByte(float value)
{
    // Clamping comes first because converting an out-of-range float to an integer is undefined;
    // adding 0.5 rounds to nearest, so 0.5 becomes 128.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void fillBackground(platform::Image& image, std::string_view caption)
{
    // Fire colours: reds, oranges and ambers, deepening towards the corner.
    std::uint32_t hash = hashOf(caption);
    float hue = 15.0f + static_cast<float>(hash % 35);
    Colour light = fromHue(hue, 0.75f, 0.95f);
    // Takes other bits of the hash than the light hue did. The result lies 6 to 15 degrees below
    // it, and as that hue is at least 15 it is never negative.
    Colour dark = fromHue(hue - 15.0f + static_cast<float>((hash >> 8) % 10), 0.85f, 0.30f);
    // A width of 800 gives a spacing of 88 and bars 8 wide. The floor of 8 keeps the modulo below
    // from dividing by zero on tiny images.
    int barSpacing = std::max(8, image.width / 9);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float t = (static_cast<float>(x) / image.width + static_cast<float>(y) / image.height) * 0.5f;
            bool onBar = (x + y) % barSpacing < std::max(2, barSpacing / 10);
            float shade = onBar ? 0.82f : 1.0f;
            std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            pixel[0] = toByte((light.red + (dark.red - light.red) * t) * shade);
            pixel[1] = toByte((light.green + (dark.green - light.green) * t) * shade);
            pixel[2] = toByte((light.blue + (dark.blue - light.blue) * t) * shade);
            pixel[3] = 255;
        }
    }
}

void fillBlock(platform::Image& image, int left, int top, int size, std::uint8_t value)
{
    // The bounds clip the block to the image, so letters that stick out are cut off and not
    // written past the buffer.
    for (int y = std::max(0, top); y < std::min(image.height, top + size); ++y) {
        for (int x = std::max(0, left); x < std::min(image.width, left + size); ++x) {
            std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = value;
        }
    }
}

void drawText(platform::Image& image, std::string_view text, int left, int top, int scale, std::uint8_t value)
{
    int advance = (LetterGlyphs::width + 1) * scale;
    for (char c : text) {
        if (const LetterGlyphs::Glyph* glyph = LetterGlyphs::find(c)) {
            for (int row = 0; row < LetterGlyphs::height; ++row) {
                for (int column = 0; column < LetterGlyphs::width; ++column) {
                    // The leftmost column is the highest of the row's bits: in a glyph 5 wide,
                    // column 0 would test bit 4.
                    if ((*glyph)[row] & (1 << (LetterGlyphs::width - 1 - column)))
                        fillBlock(image, left + column * scale, top + row * scale, scale, value);
                }
            }
        }
        // Moves on even for a character without a glyph, which leaves a gap and keeps
        // drawCaption's width, counted per character, right.
        left += advance;
    }
}

void drawCaption(platform::Image& image, std::string_view caption)
{
    if (caption.empty())
        return;
    int letters = static_cast<int>(caption.size());
    int textColumns = letters * (LetterGlyphs::width + 1) - 1;
    // Takes the largest whole scale that keeps the text within two fifths of the height and four
    // fifths of the width. On tiny images the floor of 1 may exceed that; left can then turn
    // negative and fillBlock clips.
    int scale = std::min(image.height * 2 / 5 / LetterGlyphs::height, image.width * 4 / 5 / textColumns);
    scale = std::max(scale, 1);
    int left = (image.width - textColumns * scale) / 2;
    int top = (image.height - LetterGlyphs::height * scale) / 2;
    int shadow = std::max(1, scale / 3);
    drawText(image, caption, left + shadow, top + shadow, scale, 40);
    drawText(image, caption, left, top, scale, 250);
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// Gathers upper-cased words, then takes their first characters: "Mac-n-Cheese" becomes MAC, N,
// CHEESE and gives "MNC". A name without any ASCII letter or digit gives an empty string, for
// which drawCaption draws nothing.
std::string PictureMaker::initialsOf(std::string_view name)
{
    std::vector<std::string> words;
    std::string current;
    for (char c : name) {
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit) {
            current.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        } else if (c == ' ' || c == '-') {
            // Separators in a row add no empty word, so word.front() below always has a character.
            if (!current.empty())
                words.push_back(current);
            current.clear();
        }
        // Anything else (an apostrophe, an accented letter) is left out
        // without ending the word.
    }
    if (!current.empty())
        words.push_back(current);
    if (words.size() == 1)
        return words.front().substr(0, 2);
    std::string initials;
    for (const std::string& word : words) {
        if (initials.size() == 3)
            break;
        initials.push_back(word.front());
    }
    return initials;
}

platform::Image PictureMaker::draw(int width, int height, std::string_view caption)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    fillBackground(image, caption);
    drawCaption(image, caption);
    return image;
}

platform::Result<std::vector<std::uint8_t>> PictureMaker::encode(const platform::Image& image, std::string_view fileName)
{
    std::string lower(fileName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (endsWith(lower, ".png"))
        return platform::PictureCodec::encodePng(image);
    if (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg"))
        return platform::PictureCodec::encodeJpeg(image, jpegQuality);
    return platform::makeError("no picture format for " + std::string(fileName));
}

platform::Status PictureMaker::makeOne(const MediaLibrary& media, const Order& order)
{
    auto path = media.fileFor(order.relativePath);
    if (!path)
        return platform::makeError("picture path " + order.relativePath + " is not allowed");
    auto bytes = encode(draw(order.width, order.height, order.caption), order.relativePath);
    if (!bytes)
        return platform::makeError("cannot encode " + order.relativePath + ": " + bytes.errorText());
    std::string folder = path->substr(0, path->find_last_of('/'));
    if (auto made = platform::createFolders(folder); !made)
        return made;
    // makeMissing takes an existing file for finished, so a half-written picture must not appear
    // under the final name; it would not be made again.
    return platform::writeFileAtomically(*path, *bytes);
}

platform::Result<int> PictureMaker::removeLeftovers(const MediaLibrary& media)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::exists(media.folder(), error))
        return 0;
    int removed = 0;
    fs::recursive_directory_iterator walk(media.folder(), error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        // is_regular_file follows links, so a link to a file passes it and needs the second test.
        if (!walk->is_regular_file(error) || walk->is_symlink(error))
            continue;
        const std::string name = walk->path().filename().string();
        if (!isLeftover(name))
            continue;
        if (!fs::remove(walk->path(), error))
            return platform::makeError("cannot remove " + walk->path().string() + ": " + error.message());
        ++removed;
    }
    if (error)
        return platform::makeError("cannot look through " + media.folder() + ": " + error.message());
    return removed;
}

platform::Result<int> PictureMaker::makeMissing(const MediaLibrary& media, const std::vector<Order>& orders)
{
    // Points into orders, which outlives the workers because they are joined before the return. A
    // path that is not allowed ends the call before anything is drawn.
    std::vector<const Order*> missing;
    for (const Order& order : orders) {
        auto path = media.fileFor(order.relativePath);
        if (!path)
            return platform::makeError("picture path " + order.relativePath + " is not allowed");
        if (!platform::fileExists(*path))
            missing.push_back(&order);
    }
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::optional<platform::Error> failure;
    auto work = [&] {
        // Each increment hands one index to one thread; with three missing pictures, a thread that
        // gets 3 stops. After a failure the remaining pictures are still made, and only the first
        // error is kept.
        for (std::size_t i = next++; i < missing.size(); i = next++) {
            if (auto made = makeOne(media, *missing[i]); !made) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = made.error();
            }
        }
    };
    // hardware_concurrency may answer 0, which the clamp turns into 1. With nothing missing the
    // next line gives 0 threads, and work() returns at once.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(missing.size()));
    std::vector<std::jthread> workers;
    // Starts at 1 because the calling thread works as well.
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    // Destroying the jthreads joins them, so failure can be read below without the mutex.
    workers.clear();
    if (failure)
        return *failure;
    return static_cast<int>(missing.size());
}

} // namespace server
