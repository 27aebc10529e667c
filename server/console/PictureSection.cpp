/*
 * Serves the stored pictures of recipes and categories and replaces them with uploaded ones. An
 * upload goes through checks that change nothing, then claims the record's version, writes the
 * files, points the record at them, notes the change in the audit and calls the change callback.
 * That order matters: files are written only once the version is held, and the record never names
 * a file that has not been stored. A failure to store the files or update the record gives the
 * version back. Reads share a lock that an upload holds alone from start to end.
 */
#include "server/console/PictureSection.h"

#include "platform/files/Files.h"
#include "server/FormFields.h"
#include "server/console/ConsoleAnswers.h"

#include <mutex>

namespace server::console {

namespace {

constexpr const char* mediaPrefix = "/media/";

// Record ids must be positive, and the upper bound lies below the largest 32-bit int (2147483647),
// so the cast cannot change the value.
std::optional<int> numberOf(const std::string& text)
{
    auto number = FormFields::toInteger(text);
    if (!number || *number <= 0 || *number > 2'000'000'000)
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<PictureKind> kindOf(const std::string& text)
{
    if (text == "recipe")
        return PictureKind::recipe;
    if (text == "category")
        return PictureKind::category;
    return std::nullopt;
}

// Writes the form that recordOf reads, such as "recipe-12", so that an upload claims its version
// under the same id a read asks for.
std::string recordIdOf(PictureKind kind, int id)
{
    return (kind == PictureKind::recipe ? "recipe-" : "category-") + std::to_string(id);
}

// "recipe-12" as its kind and id.
std::optional<std::pair<PictureKind, int>> recordOf(const std::string& text)
{
    // Only the first dash splits the text: "recipe--3" leaves "-3" for numberOf, which refuses it
    // as not positive.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    auto kind = kindOf(text.substr(0, dash));
    auto id = numberOf(text.substr(dash + 1));
    if (!kind || !id)
        return std::nullopt;
    return std::make_pair(*kind, *id);
}

} // namespace

// What both handlers need of a record: the paths to show or to note as the old state, and the name
// new files are called after.
struct PictureSection::Owner {
    std::string name;
    std::string image;
    std::string thumbnail; // a recipe's only
};

// The console, edits and media are kept by reference and must outlive this section. The callback
// may be empty; upload tests it before the call.
PictureSection::PictureSection(ConsoleService& console, CatalogueEdits& edits, const MediaLibrary& media,
                               PictureUpload upload, CatalogueChanged changed)
    : m_console(console), m_edits(edits), m_media(media), m_upload(std::move(upload)), m_changed(std::move(changed))
{
}

// The handlers capture this, so the section must stay alive and in place for as long as the
// console can call them.
void PictureSection::mount()
{
    ConsoleKind pictures;
    // A read waits while an upload claims its version and writes.
    pictures.get = [this](const ConsoleCall& call) {
        std::shared_lock lock(m_saving);
        return get(call);
    };
    // The lock is exclusive for the whole upload, decoding included, so uploads through this
    // section run one at a time.
    pictures.create = [this](const ConsoleCall& call) {
        std::unique_lock lock(m_saving);
        return upload(call);
    };
    // The body is the picture itself, which is why upload takes its fields from the query.
    pictures.rawBody = true;
    m_console.add(kind, std::move(pictures));
}

// There are three outcomes to tell apart: an error when the store fails, an empty optional when no
// such record exists, and the owner otherwise. Callers answer the second with 404, so both the
// result and the optional inside it need testing.
platform::Result<std::optional<PictureSection::Owner>> PictureSection::ownerOf(PictureKind pictureKind, int id)
{
    if (pictureKind == PictureKind::recipe) {
        auto recipe = m_edits.recipe(id);
        if (!recipe)
            return recipe.error();
        if (!*recipe)
            return std::optional<Owner>();
        return std::optional<Owner>(Owner{(*recipe)->name, (*recipe)->image, (*recipe)->thumbnail});
    }
    std::optional<Owner> owner;
    // Categories are looked up by going through the whole list. The callback reports only whether
    // the read worked; the match comes out through the captured owner, which stays empty if no id
    // fits.
    auto read = m_edits.inSections([&](CatalogueSections& sections) -> platform::Status {
        auto categories = sections.recipeCategories();
        if (!categories)
            return categories.error();
        for (const RecipeCategoryRecord& category : *categories)
            if (category.id == id)
                owner = Owner{category.category, category.image, ""};
        return platform::Status::success();
    });
    if (!read)
        return read.error();
    return owner;
}

namespace {

// The thumbnail is used for recipes only; a category has a single picture and passes an empty one.
nlohmann::json picturesJson(PictureKind kind, const std::string& image, const std::string& thumbnail)
{
    nlohmann::json list = nlohmann::json::array();
    if (kind == PictureKind::recipe) {
        list.push_back({{"label", "Recipe page"}, {"url", image}});
        list.push_back({{"label", "List cell"}, {"url", thumbnail}});
    } else {
        list.push_back({{"label", "Category cell"}, {"url", image}});
    }
    return list;
}

} // namespace

http::HttpAnswer PictureSection::get(const ConsoleCall& call)
{
    auto record = recordOf(call.id);
    if (!record)
        return ConsoleAnswers::refused(404, "no such picture: ask for recipe-ID or category-ID");
    auto owner = ownerOf(record->first, record->second);
    if (!owner)
        return ConsoleAnswers::storeFailure(owner.error());
    if (!*owner)
        return ConsoleAnswers::refused(404, "no such recipe or category");
    // Read under the same shared lock as the paths, so an upload through this section cannot fall
    // between the two and pair old paths with a new version.
    auto version = m_console.versions().of(kind, call.id);
    if (!version)
        return ConsoleAnswers::storeFailure(version.error());
    return ConsoleAnswers::json({{"id", call.id},
                                 {"version", version->version},
                                 {"pictures", picturesJson(record->first, (*owner)->image, (*owner)->thumbnail)}});
}

http::HttpAnswer PictureSection::upload(const ConsoleCall& call)
{
    auto fields = FormFields::parse(call.request.query);
    if (!fields)
        return ConsoleAnswers::refused(400, "the query cannot be read");
    auto pictureKind = kindOf(fields->text("kind"));
    auto id = numberOf(fields->text("id"));
    if (!pictureKind || !id)
        return ConsoleAnswers::invalid({{"kind", "give kind=recipe or kind=category and the record's id"}});
    // This is the version the editor's page was showing. It is only checked for form here; the
    // claim further down compares it with the stored one. Zero is accepted.
    auto expected = FormFields::toInteger(fields->text("version"));
    if (!expected || *expected < 0)
        return ConsoleAnswers::invalid({{"version", "the version the page read is missing"}});
    PictureCrop crop;
    // A drawn rectangle wins when both fields are sent. With neither, the default crop keeps the
    // largest rectangle around the middle.
    if (!fields->text("crop").empty()) {
        auto chosen = PictureCrop::parseRectangle(fields->text("crop"));
        if (!chosen)
            return ConsoleAnswers::invalid({{"crop", "Choose the part again: the frame was not understood."}});
        crop = *chosen;
    } else if (!fields->text("focus").empty()) {
        auto chosen = PictureCrop::parseFocus(fields->text("focus"));
        if (!chosen)
            return ConsoleAnswers::invalid({{"crop", "Choose the part again: the point was not understood."}});
        crop = *chosen;
    }
    // Looked up before the picture is decoded, so a missing record costs no image work; the name
    // is also needed for the file names.
    auto owner = ownerOf(*pictureKind, *id);
    if (!owner)
        return ConsoleAnswers::storeFailure(owner.error());
    if (!*owner)
        return ConsoleAnswers::refused(404, "no such recipe or category (deleted?)");

    const auto& body = call.request.body;
    // prepare writes nothing, so each refusal up to this point leaves files, version and record as
    // they were.
    auto prepared = m_upload.prepare(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), crop,
                                     *pictureKind, *id, (*owner)->name);
    if (!prepared.ok())
        return ConsoleAnswers::invalid({{prepared.refusal->field, prepared.refusal->message}});

    const std::string recordId = recordIdOf(*pictureKind, *id);
    const nlohmann::json before = {{"image", (*owner)->image}, {"thumbnail", (*owner)->thumbnail}};
    // The version entry as it stood before the claim, kept so that giveBack can restore it. It has
    // to be read first, because the claim changes it.
    auto held = m_console.versions().of(kind, recordId);
    if (!held)
        return ConsoleAnswers::storeFailure(held.error());
    // A claim that does not succeed hands back the finished answer. Once it succeeds, a failure to
    // store or to update must call giveBack, or the version would have moved on with no new
    // picture behind it.
    if (auto refused = m_console.versions().claim(kind, recordId, *expected, call.editor.email, call.now,
                                                  [&] { return before; }, {{"version", *expected}}))
        return std::move(*refused);
    if (auto stored = PictureUpload::store(m_media, prepared); !stored) {
        m_console.versions().giveBack(kind, recordId, *expected, *held);
        return ConsoleAnswers::storeFailure(stored.error());
    }

    // Relies on the order of sizesFor: a recipe's full picture comes first and its thumbnail last.
    // A category has one rendition, so only the front is used and the thumbnail stays empty.
    const std::string image = mediaPrefix + prepared.renditions.front().relativePath;
    const std::string thumbnail =
        *pictureKind == PictureKind::recipe ? mediaPrefix + prepared.renditions.back().relativePath : std::string();
    // Set from inside the callback to tell a record deleted since ownerOf looked it up from a
    // failed write: the write then succeeds but found stays false.
    bool found = false;
    auto written = m_edits.inSections([&](CatalogueSections& sections) -> platform::Status {
        auto set = *pictureKind == PictureKind::recipe ? sections.setRecipePictures(*id, image, thumbnail)
                                                       : sections.setCategoryImage(*id, image);
        if (!set)
            return set.error();
        found = *set;
        return platform::Status::success();
    });
    if (!written || !found) {
        // Nothing points at the files just written.
        for (const auto& rendition : prepared.renditions)
            if (auto file = m_media.fileFor(rendition.relativePath))
                (void)platform::deleteFile(*file);
        m_console.versions().giveBack(kind, recordId, *expected, *held);
        if (!written)
            return ConsoleAnswers::storeFailure(written.error());
        return ConsoleAnswers::refused(404, "no such recipe or category (deleted?)");
    }
    nlohmann::json after = {{"image", image}, {"thumbnail", thumbnail}};
    nlohmann::json sizes = nlohmann::json::array();
    for (const auto& rendition : prepared.renditions)
        sizes.push_back({{"path", mediaPrefix + rendition.relativePath},
                         {"width", rendition.width},
                         {"height", rendition.height}});
    after["sizes"] = sizes;
    after["crop"] = {prepared.area.left, prepared.area.top, prepared.area.width, prepared.area.height};
    // Recorded only after the record points at the new files, so the audit does not list uploads
    // that were undone.
    if (auto noted = m_console.audit().record(call.editor.email, call.now, "picture", kind, recordId, before, after);
        !noted)
        return ConsoleAnswers::storeFailure(noted.error());
    if (m_changed)
        m_changed();
    // The new version lets the page upload again without reading first: a page that sent 4 gets 5
    // back and sends that next time.
    return ConsoleAnswers::json({{"id", recordId},
                                 {"version", *expected + 1},
                                 {"record", {{"image", image}, {"thumbnail", thumbnail}}},
                                 {"sizes", sizes},
                                 {"pictures", picturesJson(*pictureKind, image, thumbnail)}});
}

} // namespace server::console
