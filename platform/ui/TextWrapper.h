#pragma once
// Breaks a UTF-8 text into lines with real font metrics. "\n" always ends a
// line. With a width, lines also break at spaces; a word wider than the whole
// line breaks between characters. Combining marks stay with the character
// before them. The break spaces stay at the end of their line and are not
// drawn, so each line after a break starts at the first character of a word.
// Each line is found by measuring about its own length of text, so the time
// grows with the text's length, not with its square, however long its words.

#include "platform/base/Result.h"
#include "platform/ui/TextLine.h"

#include <string>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace platform::ui {

class FontCache;

class TextWrapper {
public:
    // maxWidth <= 0 means no width is known yet: break only at "\n".
    static Result<std::vector<TextLine>> wrap(FontCache& fonts, TTF_Font* font, const std::string& text,
                                              float maxWidth);

    // The characters a line draws: tabs become four spaces.
    static std::string displayForm(const std::string& text, std::size_t begin, std::size_t end);
};

} // namespace platform::ui
