#pragma once
// Pictures in the console's API:
//   GET  pictures/recipe-12 (or category-3)   the stored pictures and their version
//   POST pictures?kind=recipe&id=12&version=N[&crop=L,T,W,H | &focus=X,Y]
//        with the JPEG or PNG as the body (image/jpeg or image/png)
// An upload is checked from its header before it is decoded (PictureUpload),
// stored under a new name at the app's sizes, and the recipe's or
// category's picture paths then point at it; the old files stay, since a
// phone or proxy may still ask for them.

#include "server/console/CatalogueEdits.h"
#include "server/console/ConsoleService.h"
#include "server/console/PictureUpload.h"
#include "server/media/MediaLibrary.h"

#include <functional>
#include <shared_mutex>

namespace server::console {

class PictureSection {
public:
    using CatalogueChanged = std::function<void()>;

    PictureSection(ConsoleService& console, CatalogueEdits& edits, const MediaLibrary& media, PictureUpload upload,
                   CatalogueChanged changed);

    void mount();

    static constexpr const char* kind = "pictures";

private:
    struct Owner;

    http::HttpAnswer get(const ConsoleCall& call);
    http::HttpAnswer upload(const ConsoleCall& call);
    platform::Result<std::optional<Owner>> ownerOf(PictureKind kind, int id);

    ConsoleService& m_console;
    CatalogueEdits& m_edits;
    const MediaLibrary& m_media;
    PictureUpload m_upload;
    CatalogueChanged m_changed;
    std::shared_mutex m_saving;
};

} // namespace server::console
