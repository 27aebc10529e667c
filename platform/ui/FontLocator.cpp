/*
 * Picks font files by opening each candidate with SDL_ttf, not just by checking that it exists.
 * locate() settles the icon font on its own, then the regular face, then the bold one, in that
 * order because bold falls back on the regular result. Each substitution is logged and, for the
 * text faces, noted in the returned fallbacks.
 */
#include "platform/ui/FontLocator.h"

#include "platform/files/Files.h"
#include "platform/runtime/DebugLog.h"

#include <SDL2/SDL_ttf.h>

#ifndef BRAZZLY_ICON_FONT
#define BRAZZLY_ICON_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
#endif

namespace platform::ui {

namespace {

const char* const systemFolder = "/usr/share/fonts/truetype/dejavu";
const char* const regularFace = "DejaVuSans.ttf";
const char* const boldFace = "DejaVuSans-Bold.ttf";

// Faces to try, best first, when the one asked for is not usable.
const char* const regularFallbacks[] = {"DejaVuSansCondensed.ttf", "DejaVuSans-ExtraLight.ttf",
                                        "DejaVuSerif.ttf", "DejaVuSansMono.ttf"};
const char* const boldFallbacks[] = {"DejaVuSansCondensed-Bold.ttf", "DejaVuSerif-Bold.ttf",
                                     "DejaVuSansMono-Bold.ttf"};

// The system folder is added only when it differs, so no file is tried twice.
std::vector<std::string> foldersToSearch(const std::string& folder)
{
    std::vector<std::string> folders{folder};
    if (folder != systemFolder)
        folders.push_back(systemFolder);
    return folders;
}

// The first candidate that opens, or empty.
template <std::size_t N>
std::string firstThatOpens(const std::vector<std::string>& folders, const char* wanted,
                           const char* const (&fallbacks)[N])
{
    // The wanted face is tried in both folders before any fallback: DejaVuSans.ttf in the system
    // folder beats DejaVuSansCondensed.ttf in the folder asked for.
    for (const std::string& folder : folders) {
        std::string path = joinPath(folder, wanted);
        if (FontLocator::opens(path))
            return path;
    }
    // Here the face outranks the folder: the first fallback is looked for everywhere before the
    // second is tried.
    for (const char* face : fallbacks) {
        for (const std::string& folder : folders) {
            std::string path = joinPath(folder, face);
            if (FontLocator::opens(path))
                return path;
        }
    }
    return {};
}

} // namespace

bool FontLocator::opens(const std::string& path)
{
    if (!fileExists(path))
        return false;
    // Started and quit around the probe, so this works before any FontCache exists and leaves the
    // library open for those that do.
    if (TTF_Init() != 0)
        return false;
    TTF_Font* font = TTF_OpenFont(path.c_str(), 12);
    bool opened = font != nullptr;
    if (font)
        TTF_CloseFont(font);
    TTF_Quit();
    return opened;
}

std::string FontLocator::defaultIconFont() { return BRAZZLY_ICON_FONT; }

std::string FontLocator::locateIconFont(const std::string& path)
{
    if (opens(path))
        return path;
    debugLog("fonts: the icon font " + path + " is missing or damaged; icons will not draw");
    return {};
}

FontFiles FontLocator::locate(const std::string& folder)
{
    FontFiles files;
    files.icon = locateIconFont();
    auto folders = foldersToSearch(folder);
    std::string wantedRegular = joinPath(folder, regularFace);
    std::string wantedBold = joinPath(folder, boldFace);

    files.regular = firstThatOpens(folders, regularFace, regularFallbacks);
    if (files.regular.empty()) {
        debugLog("fonts: no DejaVu face opens in " + folder + " or " + systemFolder + "; text will not draw");
        files.regular = wantedRegular;
        files.bold = wantedBold;
        files.fallbacks.push_back(files.regular);
        return files;
    }
    // Whole paths are compared, so the same face found in the system folder also counts as a
    // fallback.
    if (files.regular != wantedRegular) {
        debugLog("fonts: font " + wantedRegular + " is missing or damaged; drawing with " + files.regular);
        files.fallbacks.push_back(files.regular);
    }

    files.bold = firstThatOpens(folders, boldFace, boldFallbacks);
    // Bold text then uses the regular face, which differs from wantedBold and so is logged below.
    if (files.bold.empty())
        files.bold = files.regular;
    if (files.bold != wantedBold) {
        debugLog("fonts: font " + wantedBold + " is missing or damaged; drawing bold text with " + files.bold);
        files.fallbacks.push_back(files.bold);
    }
    return files;
}

} // namespace platform::ui
