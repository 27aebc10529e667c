#pragma once
// Finds the font files to draw with. The app asks for DejaVu Sans and its
// bold face; when one is missing or does not open, the next DejaVu face that
// does is taken, with a log line, so a damaged font folder still gives
// readable text instead of a crash.

#include <string>
#include <vector>

namespace platform::ui {

struct FontFiles {
    std::string regular;
    std::string bold;
    // The icon font; empty when it does not open (icons then draw nothing).
    std::string icon;
    // Empty when the faces asked for were found; otherwise what was used.
    std::vector<std::string> fallbacks;
};

class FontLocator {
public:
    // Looks in `folder` first, then in the system's DejaVu folder. When no
    // face opens at all, both names stay the ones asked for, so the error
    // comes from the font cache that tries to open them.
    static FontFiles locate(const std::string& folder);
    // The icon font the build found, when it opens; otherwise empty, with a
    // log line.
    static std::string locateIconFont(const std::string& path = defaultIconFont());
    static std::string defaultIconFont();

    // True when SDL_ttf can open the file as a font.
    static bool opens(const std::string& path);
};

} // namespace platform::ui
