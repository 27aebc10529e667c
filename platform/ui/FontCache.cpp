/*
 * Opens fonts through SDL_ttf on first use and keeps them in a map by pixel size and style. The
 * constructors all end in the one that starts the library. A failed start does not throw: its
 * message is stored, and each font() call returns it as an error.
 */
#include "platform/ui/FontCache.h"

#include "platform/ui/FontLocator.h"

#include <SDL2/SDL_ttf.h>

#ifndef BRAZZLY_FONT_DIR
// Used when the build does not define the folder.
#define BRAZZLY_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace platform::ui {

std::string FontCache::defaultFontFolder() { return BRAZZLY_FONT_DIR; }

FontCache::FontCache()
    : FontCache(FontLocator::locate(defaultFontFolder()))
{
}

FontCache::FontCache(const FontFiles& files)
    : FontCache(files.regular, files.bold, files.icon)
{
}

FontCache::FontCache(std::string regularFile, std::string boldFile, std::string iconFile)
    : m_regularFile(std::move(regularFile))
    , m_boldFile(std::move(boldFile))
    , m_iconFile(std::move(iconFile))
{
    if (TTF_Init() == 0)
        m_libraryOpen = true;
    else
        m_libraryError = TTF_GetError();
}

FontCache::~FontCache()
{
    // Fonts must close before the library does.
    m_fonts.clear();
    // Paired only with a TTF_Init() that succeeded, because the library counts its users.
    if (m_libraryOpen)
        TTF_Quit();
}

void FontCache::FontCloser::operator()(TTF_Font* font) const { TTF_CloseFont(font); }

Result<TTF_Font*> FontCache::font(int pixelSize, FontStyle style)
{
    if (!m_libraryOpen)
        return makeError("the font library did not start: " + m_libraryError);
    // Raised before the key is made, so sizes 0 and -3 share the entry for 1.
    if (pixelSize < 1)
        pixelSize = 1;
    auto key = std::make_pair(pixelSize, style);
    if (auto found = m_fonts.find(key); found != m_fonts.end())
        return found->second.get();

    const std::string& file = fileOf(style);
    TTF_Font* opened = TTF_OpenFont(file.c_str(), pixelSize);
    // A failure is not stored, so the next call for this size and style tries the file again.
    if (!opened)
        return makeError("cannot open font " + file + ": " + TTF_GetError());
    m_fonts.emplace(key, FontHandle(opened));
    return opened;
}

const std::string& FontCache::fileOf(FontStyle style) const
{
    switch (style) {
    case FontStyle::Bold:
        return m_boldFile;
    case FontStyle::Icon:
        return m_iconFile;
    case FontStyle::Regular:
        break;
    }
    return m_regularFile;
}

Result<int> FontCache::lineWidth(TTF_Font* font, const std::string& utf8)
{
    // Empty text is answered without the library, so this case cannot fail.
    if (utf8.empty())
        return 0;
    int width = 0;
    int height = 0;
    if (TTF_SizeUTF8(font, utf8.c_str(), &width, &height) != 0)
        return makeError(std::string("cannot measure text: ") + TTF_GetError());
    return width;
}

int FontCache::lineHeight(TTF_Font* font) { return TTF_FontLineSkip(font); }

int FontCache::ascent(TTF_Font* font) { return TTF_FontAscent(font); }

} // namespace platform::ui
