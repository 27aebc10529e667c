#pragma once
// The fonts texts are measured (and drawn) with: DejaVu Sans, and the icon
// font for icons, opened once per style and size and kept open. Holds the font library open while it lives;
// SDL_ttf counts its users, so several caches may live at once. Needs no
// display or window.

#include "platform/base/Result.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/LineBreakCache.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace platform::ui {

struct FontFiles;

class FontCache {
public:
    // The DejaVu faces in the folder the build found them in; a missing or
    // damaged face is replaced by another DejaVu face, with a log line.
    FontCache();
    // Without an icon file, icons draw nothing.
    FontCache(std::string regularFile, std::string boldFile, std::string iconFile = {});
    explicit FontCache(const FontFiles& files);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font at `pixelSize` (at least 1). The pointer stays valid for the
    // cache's life.
    Result<TTF_Font*> font(int pixelSize, FontStyle style = FontStyle::Regular);

    // Width of one line of UTF-8 text, as drawn, in font pixels.
    Result<int> lineWidth(TTF_Font* font, const std::string& utf8);
    // Distance between the baselines of two lines.
    static int lineHeight(TTF_Font* font);
    static int ascent(TTF_Font* font);

    static std::string defaultFontFolder();

    // Lines of short texts already broken with these fonts.
    LineBreakCache& lineBreaks() { return m_lineBreaks; }

private:
    const std::string& fileOf(FontStyle style) const;

    struct FontCloser {
        void operator()(TTF_Font* font) const;
    };
    using FontHandle = std::unique_ptr<TTF_Font, FontCloser>;

    std::string m_regularFile;
    std::string m_boldFile;
    std::string m_iconFile;
    bool m_libraryOpen = false;
    std::string m_libraryError;
    std::map<std::pair<int, FontStyle>, FontHandle> m_fonts;
    LineBreakCache m_lineBreaks;
};

} // namespace platform::ui
