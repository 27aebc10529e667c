/*
 * Shows one recipe on its page and carries out the page's actions. Set-up stops the previous
 * recipe's loads, empties the shared cell pool, rebuilds the ingredient records, makes the text
 * lines from them and starts the picture load. That load waits until the panel is near the screen,
 * then decodes the cached file or a download. Sharing, notes, favourites and the shopping list all
 * work from the id, name and paths that set-up keeps, so it has to run before them.
 */
#include "browse/dvPanelRecipeDetails.h"

#include "accounts/cloudManager.h"
#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/CacheFileName.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "browse/CellLayoutPool.h"
#include "browse/linkCell.h"
#include "browse/recipeDetailsText.h"
#include "browse/recipeingredientDisplay.h"
#include "content/BrowserOpener.h"
#include "messaging/PushNotificator.h"
#include "platform/base/PlainText.h"
#include "platform/base/WebAddress.h"
#include "platform/files/Files.h"
#include "platform/net/HttpClient.h"
#include "platform/prefs/PreferencesStore.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/OperationTable.h"
#include "platform/runtime/Runtime.h"
#include "platform/system/SystemServices.h"
#include "platform/text/UnicodeCase.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "store/dvLocalDatabase.h"

#include <algorithm>

namespace brazzly {

dvPanelRecipeDetails* dvPanelRecipeDetails::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dvPanelRecipeDetails", 25, 30);

// The stored count of recipe pictures since the notification question was
// last asked; 0 once push messaging is on.
const char* const loadedRecipeKey = "dv_loadedrecipe";
// The count starts at 1 and is compared before it is raised: loads that find 1 to 6 store 2 to 7,
// and the seventh, finding 7, asks.
constexpr int askAtRecipe = 7;
// The recipe at which the rating prompt is offered, once per run.
constexpr int rateAtRecipe = 3;

// The details picture loads once the panel is about this near the screen.
constexpr float lowestScreenY = -550;
constexpr float highestScreenY = 3000;

// Ingredient lines taller than one line get room for two.
constexpr float oneLineHeight = 64;
constexpr float twoLineHeight = 128;

// Names the result for the log. Failed leaves the switch instead of returning, so a value outside
// the enum also ends as "failed".
const char* shareResultName(platform::ShareResult result)
{
    switch (result) {
    case platform::ShareResult::Shared:
        return "shared";
    case platform::ShareResult::Dismissed:
        return "dismissed";
    case platform::ShareResult::Failed:
        break;
    }
    return "failed";
}

// Reads one of the parallel lists, which may be shorter than the others: with five items and three
// types, indexes 3 and 4 get the fallback.
template <class T>
T entryOr(const std::vector<T>& list, std::size_t k, T fallback = T())
{
    return k < list.size() ? list[k] : fallback;
}

// Layout references may be unset; a null one is passed over, so callers need no test of their own.
void setActive(platform::ui::SceneObject* object, bool active)
{
    if (object)
        object->setActive(active);
}

// Switches the whole object the component sits on, not the component alone.
void setActive(const platform::ui::SceneComponent* component, bool active)
{
    if (component && component->object())
        component->object()->setActive(active);
}

} // namespace

dvPanelRecipeDetails::~dvPanelRecipeDetails()
{
    // An older panel that goes after a newer one has registered must not clear the newer one's
    // pointer.
    if (instance == this)
        instance = nullptr;
}

void dvPanelRecipeDetails::awake()
{
    dinevoPanel::awake();
    instance = this;
    // The recipe's loads form a group of their own, so set-up can stop them without ending the
    // panel's other sequences, such as WaitForSync.
    m_recipeLoads.setHost(host());
    // The heading and the ingredient line are templates: copyLine clones them and switches on the
    // copies, while the originals stay hidden.
    setActive(_ingredientHeading, false);
    setActive(_ingredient, false);
    setActive(_recipelink, false);
    setActive(_youtubebtn, false);
    // Until a set-up has finished, changes of the note's text do not count as editing; see
    // notesChanging.
    settingup = true;
}

void dvPanelRecipeDetails::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

// --- Set-up ---------------------------------------------------------------------------------

void dvPanelRecipeDetails::Setup_dvPanelRecipeDetails(
    std::string _syn, int i, std::string n, std::string im, int ptm, int ctm, int ttm, std::vector<std::string> showname,
    std::string m, std::vector<int> it, std::vector<std::string> ty, std::vector<std::string> op, std::vector<float> vl,
    std::vector<std::string> nm, std::vector<std::string> ig, std::string serves, bool loadPage, std::string v,
    std::vector<int> ingorder, std::vector<std::string> headings, std::vector<std::string> rln,
    std::vector<std::string> pl, std::vector<std::string> spl, std::string tn, std::string blg,
    std::vector<std::string> vld)
{
    // Whatever the last recipe still waits for (its picture, its item
    // categories) is not this recipe's to receive.
    m_recipeLoads.stopAllSequences();

    // The picture's area is its layout entry's object; its width is that of
    // the page, whatever the proportions of the picture shown inside.
    if (_rawImageLO && _rawImageLO->object())
        _rawImageLO->setPreferredHeight(0.75f * _rawImageLO->object()->width());
    // Must come before showRelatedRecipes, which places its cells in the same pool; afterwards it
    // would remove them again.
    CellLayoutPool::DestroyCellLayouts();
    if (_shoppingListBTN)
        _shoppingListBTN->setInteractable(false);
    _blogurl = "";

    showSynopsis(_syn);
    showRelatedRecipes(rln);
    if (_serves)
        _serves->setText(serves);

    settingup = true;
    // Position 1 is the top of the page and 0 its bottom.
    if (_scrollrect)
        _scrollrect->setVerticalNormalizedPosition(1);
    keyboardloaded = false;
    setActive(_keyboardpadding, false);

    // The records must be complete and sorted before makeLines, which makes the lines in the order
    // of recipeingredients.
    buildIngredients(showname, it, ty, op, vl, nm, ig, ingorder, headings, pl, spl, vld);

    _blogurl = blg;
    _video = v;
    setActive(_youtubebtn, !v.empty());

    // Covers the time until the new picture is loaded, so the last recipe's picture does not stand
    // under the new title.
    if (_rawImage && dinevoManager::instance)
        _rawImage->setPicture(dinevoManager::instance->_blankImage);
    if (_note)
        _note->setText("");

    // makeLines only appends, so the last recipe's lines have to go first.
    destroyLines();
    makeLines();
    showTitle(n);

    // SetTimings hides slots but never shows them, so a slot hidden for the last recipe would
    // otherwise stay hidden.
    for (std::size_t slot = 0; slot < 9; ++slot)
        showTimingSlot(static_cast<int>(slot), true);
    // Each time fills three slots: 0 to 2 for ptm, 3 to 5 for ctm, 6 to 8 for ttm.
    SetTimings(ptm, 0);
    SetTimings(ctm, 3);
    SetTimings(ttm, 6);

    // Must be set before LoadMainImage, which derives the cache folder from the id.
    _id = i;
    if (_method)
        _method->setText(m);
    showNote(n);

    _imagePath = im;
    _thumbNailPath = tn;
    _imagename = CacheFileName::fileNameOf(im);
    // Without loadPage the paths are kept, but no picture is loaded and the notification count
    // does not move.
    if (loadPage)
        LoadMainImage();

    if (dvDatabseManager::instance)
        m_recipeLoads.startSequence(dvDatabseManager::instance->getCategoroies(true));

    // Needs the finished lines, since it works from their measured heights and line breaks.
    fitLines();
    settingup = false;

    // Counts set-ups, not different recipes: opening the same one three times also reaches the
    // prompt. The test for equality lets later set-ups pass by.
    numberRecipes += 1;
    if (numberRecipes == rateAtRecipe && dinevoManager::instance)
        dinevoManager::instance->RateApp();
}

void dvPanelRecipeDetails::showSynopsis(const std::string& syn)
{
    // The spacing is switched together with the text, so a recipe without a synopsis keeps
    // neither.
    bool shown = !syn.empty();
    setActive(_synopsis, shown);
    setActive(_synopsisSpacing, shown);
    if (shown && _synopsis)
        _synopsis->setText(syn);
}

void dvPanelRecipeDetails::showRelatedRecipes(const std::vector<std::string>& rln)
{
    // Only the names are known here, so the cells are given -1 as their id.
    _linkedRecipes = rln;
    setActive(_relatedRecipesHeading, !rln.empty());
    for (const std::string& name : rln)
        SetupLinkedRecipeCell(-1, name);
}

// Joins the parallel lists into one record per entry of `it`. That list alone sets the count:
// surplus entries elsewhere are ignored, and missing ones become an empty text or 0.
void dvPanelRecipeDetails::buildIngredients(
    const std::vector<std::string>& showname, const std::vector<int>& it, const std::vector<std::string>& ty,
    const std::vector<std::string>& op, const std::vector<float>& vl, const std::vector<std::string>& nm,
    const std::vector<std::string>& ig, const std::vector<int>& ingorder, const std::vector<std::string>& headings,
    const std::vector<std::string>& pl, const std::vector<std::string>& spl, const std::vector<std::string>& vld)
{
    recipeingredients.clear();
    recipeingredients.reserve(it.size());
    for (std::size_t k = 0; k < it.size(); ++k) {
        recipeingredient ingredient;
        ingredient.heading = entryOr(headings, k);
        ingredient.item = it[k];
        ingredient.type = entryOr(ty, k);
        ingredient.optional = entryOr(op, k);
        ingredient.value = entryOr(vl, k, 0.0f);
        ingredient.ingname = entryOr(nm, k);
        ingredient.plural = entryOr(pl, k);
        ingredient.showname = entryOr(showname, k);
        ingredient.showplural = entryOr(spl, k);
        ingredient.ignore = entryOr(ig, k);
        ingredient.ingorder = entryOr(ingorder, k, 0);
        // Has to happen before the sort, because vld is matched by the original index k.
        recipeingredientDisplay::SetValuesDisplay(ingredient, entryOr(vld, k));
        recipeingredients.push_back(std::move(ingredient));
    }
    recipeingredientDisplay::SortByOrder(recipeingredients);
}

// Destroys the copied lines and forgets their pointers. The templates are in neither list and so
// survive for the next recipe.
void dvPanelRecipeDetails::destroyLines()
{
    for (std::vector<platform::ui::Text*>* lines : {&_ingredients, &_ingredientHeadings}) {
        for (platform::ui::Text* line : *lines) {
            if (line && line->object())
                line->object()->destroy();
        }
        lines->clear();
    }
}

// Clones the template's object under the same parent and returns the copy's Text, or null when the
// template has no object or the copy no Text. The caller must keep the pointer in one of the two
// line lists, the only place destroyLines looks.
platform::ui::Text* dvPanelRecipeDetails::copyLine(const platform::ui::Text& lineTemplate, const std::string& text)
{
    platform::ui::SceneObject* original = lineTemplate.object();
    if (!original)
        return nullptr;
    platform::ui::SceneObject& copy = original->clone(original->parent());
    copy.setActive(true);
    auto* line = copy.getComponent<platform::ui::Text>();
    if (line)
        line->setText(text);
    return line;
}

void dvPanelRecipeDetails::makeLines()
{
    if (!_ingredient) {
        logPrefix.write("layout error: no ingredient line template");
        return;
    }
    for (const recipeingredient& ingredient : recipeingredients) {
        // A heading is cloned just before the ingredient that carries it. Without a heading
        // template only the headings are left out.
        if (!ingredient.heading.empty() && _ingredientHeading) {
            if (platform::ui::Text* heading = copyLine(*_ingredientHeading, ingredient.heading))
                _ingredientHeadings.push_back(heading);
        }
        if (platform::ui::Text* line = copyLine(*_ingredient, recipeingredientDisplay::LineText(ingredient, bullet)))
            _ingredients.push_back(line);
    }
}

// Fits the title to the layout: a single heading text gets it as one line, while two get it split,
// the second being hidden when the split does not need it.
void dvPanelRecipeDetails::showTitle(const std::string& n)
{
    // Kept before the early return, because notes, sharing and favourites use the name even when
    // the layout has no heading.
    _recipename = n;
    if (_heading.empty() || !_heading[0])
        return;
    if (_heading.size() == 1) {
        _heading[0]->setText(recipeDetailsText::OneLineTitle(n));
        return;
    }
    recipeDetailsText::Title title = recipeDetailsText::TwoLineTitle(n);
    platform::ui::Text* second = _heading[1];
    _heading[0]->setText(title.first);
    if (!title.secondShown) {
        setActive(second, false);
        return;
    }
    if (second) {
        second->setText(title.second);
        setActive(second, true);
    }
}

// Notes live in the preferences under the recipe's name, the same key that OnEditNoteEnd writes
// and deletes. Set-up has already blanked the field, so a recipe without a note needs nothing more
// here.
void dvPanelRecipeDetails::showNote(const std::string& n)
{
    std::string note = AppContext::current().preferences().getString(n);
    if (!note.empty() && _note)
        _note->setText(note);
    // Counts bytes without the blanks at either end: " salt " counts as 4, and a note of blanks
    // alone as 0.
    _notesLength = static_cast<int>(platform::trimBlanks(note).size());
}

void dvPanelRecipeDetails::fitLines()
{
    // The copies are new, so their heights and line breaks can be relied on only after a layout
    // pass.
    AppContext::current().scene().layout();
    for (platform::ui::Text* line : _ingredients) {
        platform::ui::SceneObject* object = line ? line->object() : nullptr;
        // A height of exactly 64 still counts as one line; 65 gets the minimum of 128.
        if (!object || object->height() <= oneLineHeight)
            continue;
        auto* element = object->getComponent<platform::ui::LayoutElement>();
        if (!element)
            element = &object->addComponent<platform::ui::LayoutElement>();
        element->setMinHeight(twoLineHeight);
    }
    // The continuation of a wrapped line starts on a line of its own,
    // indented by a tab.
    for (platform::ui::Text* line : _ingredients) {
        if (!line || line->lineCount() < 2)
            continue;
        std::string text = line->text();
        // The byte offset at which the second line starts, kept within the text. If "2 cups of
        // flour" wraps before "flour", it is 10, and the line break and tab go in there. Only this
        // first break is made explicit, whatever the number of lines.
        std::size_t at = std::min(line->lines()[1].firstByte, text.size());
        text.insert(at, "\n\t");
        line->setText(std::move(text));
    }
}

// --- Timings -------------------------------------------------------------------------------------

void dvPanelRecipeDetails::showTimingSlot(int slot, bool shown)
{
    // Either list may have fewer than nine entries; the null fallback then makes the call do
    // nothing. The cast is needed because a plain nullptr would not let the compiler deduce
    // entryOr's type.
    auto k = static_cast<std::size_t>(slot);
    setActive(entryOr(_timeINTS, k, static_cast<platform::ui::Text*>(nullptr)), shown);
    setActive(entryOr(_timeUNITS, k, static_cast<platform::ui::Text*>(nullptr)), shown);
}

void dvPanelRecipeDetails::setTimingSlot(int slot, int number, const char* unit)
{
    auto k = static_cast<std::size_t>(slot);
    if (platform::ui::Text* text = entryOr(_timeINTS, k, static_cast<platform::ui::Text*>(nullptr)))
        text->setText(std::to_string(number));
    if (platform::ui::Text* text = entryOr(_timeUNITS, k, static_cast<platform::ui::Text*>(nullptr)))
        text->setText(unit);
}

// Writes one time into the three slots from offset on; with offset 3, the last is slot 5. A slot
// without a unit keeps its old text, and one not to be shown is hidden, so the caller must have
// shown the slots beforehand.
void dvPanelRecipeDetails::SetTimings(int tm, int offset)
{
    const std::array<recipeDetailsText::Slot, 3> slots = recipeDetailsText::Timing(tm);
    for (int k = 0; k < 3; ++k) {
        const recipeDetailsText::Slot& slot = slots[static_cast<std::size_t>(k)];
        if (!slot.unit.empty())
            setTimingSlot(offset + k, slot.number, slot.unit.c_str());
        if (!slot.shown)
            showTimingSlot(offset + k, false);
    }
}

// --- Related recipes -------------------------------------------------------------------------------

void dvPanelRecipeDetails::SetupLinkedRecipeCell(int id, std::string category)
{
    if (!_relatedRecipesPanel) {
        logPrefix.write("layout error: no related-recipes area");
        return;
    }
    // Type 1 makes it a recipe cell. The pool finds the row and slot itself, so both positions are
    // passed as -1.
    CellLayoutPool::placeShort(*_relatedRecipesPanel, id, category, 1, -1, -1);
}

void dvPanelRecipeDetails::Destroy_RelatedRecipes()
{
    // Empties the whole shared pool, not just the related recipes, so calling this after another
    // list has placed its cells would empty that list too.
    CellLayoutPool::DestroyCellLayouts();
    if (_scrollrect)
        _scrollrect->setVerticalNormalizedPosition(1);
    if (_rawImage && dinevoManager::instance)
        _rawImage->setPicture(dinevoManager::instance->_blankImage);
}

// --- The main picture ----------------------------------------------------------------------------------

void dvPanelRecipeDetails::LoadMainImage()
{
    setActive(_loadingIcon, true);

    // The folder and file name must both pass CacheFileName before a path is used. An existing
    // file is then decoded and a missing one downloaded and stored. With a rejected name, or
    // without the manager, the picture is downloaded but not stored.
    std::string root = dinevoManager::instance ? dinevoManager::instance->imagepath : std::string();
    std::optional<std::string> folder = CacheFileName::folderIn(root, std::to_string(_id));
    std::optional<std::string> file;
    if (folder && dinevoManager::instance)
        file = CacheFileName::fileIn(*folder, _imagename, root, dinevoManager::instance->thumbpath);

    if (file && platform::fileExists(*file)) {
        m_recipeLoads.startSequence(LoadImageFromCache(*file, _imagePath, *folder, _imagename));
    } else if (file) {
        m_recipeLoads.startSequence(LoadImageFromURL(_imagePath, *folder, _imagename));
    } else {
        // A name that would leave the cache folder: shown, never stored.
        logPrefix.write("picture not cached, unsafe name: " + _imagename);
        // The empty folder path tells LoadImageFromURL not to store the picture.
        m_recipeLoads.startSequence(LoadImageFromURL(_imagePath, "", ""));
    }

    countForNotifications();
}

void dvPanelRecipeDetails::countForNotifications()
{
    // Once set, the flag ends the counting without another look at the preferences.
    if (AskedForNotification)
        return;
    platform::PreferencesStore& preferences = AppContext::current().preferences();
    int count = preferences.getInt(loadedRecipeKey, 1);
    if (count <= 0) {
        AskedForNotification = true;
        return;
    }
    if (count == askAtRecipe) {
        AskedForNotification = true;
        // Back to 1 before the question, not after it, where the write could replace the 0 of an
        // activation. Without an activation the stored count starts over from here.
        preferences.setInt(loadedRecipeKey, 1);
        if (auto saved = preferences.save(); !saved)
            logPrefix.write("saving the preferences failed: " + saved.errorText());
        // An activation during the question stores 0, which then stands.
        if (PushNotificator::instance)
            PushNotificator::instance->notificationSetup();
        return;
    }
    preferences.setInt(loadedRecipeKey, count + 1);
    if (auto saved = preferences.save(); !saved)
        logPrefix.write("saving the preferences failed: " + saved.errorText());
}

// Holds a load back until the panel's y lies within -550 to 3000, testing once a frame: -800
// waits, while -550 itself goes on at once. A panel without an object counts as near, so the wait
// ends.
platform::Sequence dvPanelRecipeDetails::waitUntilNearScreen()
{
    auto farFromScreen = [this] {
        platform::ui::SceneObject* panel = object();
        if (!panel)
            return false;
        float y = panel->screenPosition().y;
        return y < lowestScreenY || y > highestScreenY;
    };
    while (farFromScreen())
        co_await platform::nextFrame();
}

// Downloads, decodes and shows the picture and, given a folder, stores it. The texts are taken by
// value because they must outlive each suspension, which a reference to a caller's temporary would
// not. A new set-up can stop the sequence while it is suspended.
platform::Sequence dvPanelRecipeDetails::LoadImageFromURL(std::string url, std::string folderPath,
                                                         std::string imageName)
{
    co_await waitUntilNearScreen();
    if (!_rawImage)
        co_return;
    platform::HttpResult result = co_await AppContext::current().http().send(platform::HttpRequest::download(url));

    PictureWork::Done done;
    if (result.ok()) {
        auto work = PictureWork::decode(std::move(result.bytes), PictureWork::shownBy(*_rawImage, !folderPath.empty()));
        done = co_await work;
    } else {
        // The download's error travels in the same field as a decoding problem, so showMainPicture
        // can log either.
        done.problem = result.errorText;
    }
    // Shown before it is stored, so a failed store costs only the cache entry. A picture that
    // cannot be shown is not stored at all.
    bool shown = showMainPicture(done, url);
    if (shown && !folderPath.empty()) {
        // Stands as the error for an incomplete download. A complete one replaces it, with the
        // encoding problem when there are no encoded bytes and otherwise with the result of the
        // store.
        platform::Status stored = platform::makeError("its download was cut short");
        if (done.complete && done.encoded.empty())
            stored = platform::makeError(done.problem);
        if (done.complete && !done.encoded.empty()) {
            // The picture as shown, encoded again: never the bytes as received.
            auto storing = PictureWork::storeOnWorker(std::move(folderPath), std::move(imageName), std::move(done.encoded));
            stored = co_await storing;
        }
        if (!stored)
            logPrefix.write("picture not cached: " + stored.errorText());
    }
    // Reached after a failed download too, so the icon does not stay on over the substitute
    // picture.
    setActive(_loadingIcon, false);
}

// Decodes the cached file. The address, folder and name are carried along only for the fall-back
// to a download.
platform::Sequence dvPanelRecipeDetails::LoadImageFromCache(std::string path, std::string url, std::string folderPath,
                                                           std::string imageName)
{
    co_await waitUntilNearScreen();
    if (!_rawImage)
        co_return;
    auto work = PictureWork::readCacheFile(path, PictureWork::shownBy(*_rawImage, false));
    PictureWork::Done done = co_await work;
    if (done.outcome != PictureWork::Outcome::Decoded) {
        // A file that does not decode counts as missing: downloaded again,
        // its replacement stored over it.
        logPrefix.write("cached picture unreadable (" + done.problem + "), downloaded again: " + path);
        // Awaited rather than started on its own, so this sequence lasts as long as the download.
        // The nested load shows the picture and hides the icon itself, hence the return straight
        // after it.
        co_await LoadImageFromURL(std::move(url), std::move(folderPath), std::move(imageName));
        co_return;
    }
    showMainPicture(done, path);
    setActive(_loadingIcon, false);
}

// Puts the decoded picture on the page in its own proportions, or the manager's substitute in a
// square. Returns true only for a decoded picture, which LoadImageFromURL requires before storing.
// Both callers test _rawImage first, as it is used here without a test.
bool dvPanelRecipeDetails::showMainPicture(PictureWork::Done& done, const std::string& name)
{
    if (done.outcome != PictureWork::Outcome::Decoded) {
        logPrefix.write("picture cannot be shown: " + done.problem);
        if (dinevoManager::instance)
            _rawImage->setPicture(dinevoManager::instance->_notAvailable);
        if (_ar)
            _ar->setAspectRatio(1);
        return false;
    }
    // Taken before the next statement moves the image away. A picture of 800 by 600 gives about
    // 1.33.
    float ratio = static_cast<float>(done.image.width) / static_cast<float>(done.image.height);
    _rawImage->setPicture(AppContext::current().scene().pictures().add(std::move(done.image), name));
    if (_ar)
        _ar->setAspectRatio(ratio);
    return true;
}

// --- Lookups and actions -----------------------------------------------------------------------------------

std::vector<int> dvPanelRecipeDetails::GetItems() const
{
    // The items come in the sorted order of the ingredients, and one used twice appears twice.
    std::vector<int> items;
    items.reserve(recipeingredients.size());
    for (const recipeingredient& ingredient : recipeingredients)
        items.push_back(ingredient.item);
    return items;
}

// --- Notes ------------------------------------------------------------------------------------------------

void dvPanelRecipeDetails::notesChanging()
{
    // Only the first change of an edit moves the page; set-up's own filling and further typing are
    // ignored. OnEditNoteEnd clears keyboardloaded for the next edit.
    if (settingup || keyboardloaded)
        return;
    keyboardloaded = true;
    setActive(_keyboardpadding, true);
    // The method is called by name through runOperation, so this text must match the entry in its
    // table.
    invoke("showNotes", 0.1);
}

void dvPanelRecipeDetails::showNotes()
{
    if (!_scrollrect)
        return;
    // The padding just shown must be measured before the page can reach
    // its new bottom.
    AppContext::current().scene().layout();
    _scrollrect->setVerticalNormalizedPosition(0);
}

// Stores the finished note, or removes the stored one when only blanks are left. The note is
// stored as typed; trimming serves only the test and the length.
void dvPanelRecipeDetails::OnEditNoteEnd()
{
    platform::PreferencesStore& preferences = AppContext::current().preferences();
    std::string text = _note ? _note->text() : std::string();
    if (platform::trimBlanks(text).empty()) {
        if (_note)
            _note->setText("");
        if (preferences.hasKey(_recipename))
            preferences.deleteKey(_recipename);
        _notesLength = 0;
    } else {
        preferences.setString(_recipename, text);
        _notesLength = static_cast<int>(platform::trimBlanks(text).size());
    }
    // Saved on both paths, so that a removed note stays removed in the next run.
    if (auto saved = preferences.save(); !saved)
        logPrefix.write("saving the preferences failed: " + saved.errorText());
    keyboardloaded = false;
    setActive(_keyboardpadding, false);
}

// --- Blog and sharing -------------------------------------------------------------------------------------

void dvPanelRecipeDetails::ReadTheBlog()
{
    // An empty address passes silently; only one that is present but not a web page is logged.
    if (_blogurl.empty())
        return;
    // The address is the server's: a web page or nothing.
    if (!platform::isWebAddress(_blogurl)) {
        logPrefix.write("the blog address is not a web page, not opened: " + _blogurl);
        return;
    }
    AppContext::current().system().openAddress(_blogurl);
}

void dvPanelRecipeDetails::ShareSocialRecipe()
{
    if (!cloudManager::instance) {
        logPrefix.write("sharing needs the account manager, which is not there");
        return;
    }
    // Only asks for the link. The share itself is sent by SendShare, which reads the description
    // and shortlinkrecipe from the same manager.
    cloudManager::instance->GetLink(std::to_string(_id), _recipename);
}

void dvPanelRecipeDetails::SendShare()
{
    platform::ShareRequest request;
    request.subject = _recipename;
    if (cloudManager::instance)
        request.text = cloudManager::instance->_description + "\n\n" + cloudManager::instance->shortlinkrecipe;
    // The picture goes along only when its file is already cached; otherwise the text is shared
    // alone, without waiting for a download.
    if (std::optional<std::string> picture = cachedPicturePath(); picture && platform::fileExists(*picture))
        request.filePath = *picture;
    // The callback captures nothing of the panel, so it can run after the panel is gone.
    AppContext::current().system().share(std::move(request), [](platform::ShareResult result) {
        logPrefix.write("recipe share ended: " + std::string(shareResultName(result)));
    });
}

void dvPanelRecipeDetails::ShareSocialApp()
{
    platform::ShareRequest request;
    request.subject = "Brazzly App";
    request.text = "Look what I found. I thought you might like it too. Brazzly App.\n\n"
                   "The recipes are great and the shopping list function is fantastic. It\u2019s free, so check it "
                   "out!\n\nLet me know what you think\n\n" +
                   AppContext::current().settings().sharePageAddress;
    AppContext::current().system().share(std::move(request), [](platform::ShareResult result) {
        logPrefix.write("app share ended: " + std::string(shareResultName(result)));
    });
}

// Builds the path the same way as LoadMainImage, so it leads to the file stored there. Nothing
// comes back without the manager or for a rejected name. A path does not mean that the file
// exists; the caller tests that.
std::optional<std::string> dvPanelRecipeDetails::cachedPicturePath() const
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return std::nullopt;
    std::optional<std::string> folder = CacheFileName::folderIn(manager->imagepath, std::to_string(_id));
    if (!folder)
        return std::nullopt;
    return CacheFileName::fileIn(*folder, _imagename, manager->imagepath, manager->thumbpath);
}

// Runs a method by its name, trying this class's table before the base class. A method newly
// called through invoke needs an entry here.
bool dvPanelRecipeDetails::runOperation(std::string_view name)
{
    static const platform::OperationTable<dvPanelRecipeDetails> table{
        {"showNotes", &dvPanelRecipeDetails::showNotes},
    };
    return table.run(*this, name) || dinevoPanel::runOperation(name);
}

// --- Favourites, meal planner and shopping list -------------------------------------------------------------

void dvPanelRecipeDetails::addToFavs()
{
    if (dinevoManager::instance)
        dinevoManager::instance->addToFavs(_id, _recipename, _thumbNailPath);
}

void dvPanelRecipeDetails::addToShoppingList()
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    // Added from the meal planner, the recipe is there already: no message.
    const std::vector<activepanel>& history = manager->_activePanelList;
    // The entry before the newest tells where the user came from. With fewer than two entries the
    // message is shown, and the size test also keeps the unsigned index from wrapping round.
    bool showMessage = history.size() < 2 || history[history.size() - 2].whichpanel != mealPlannerPanel;
    manager->addToToCook(_id, _recipename, _thumbNailPath, showMessage);
}

void dvPanelRecipeDetails::AddIngredientsToShopping()
{
    dvDatabseManager* client = dvDatabseManager::instance;
    if (!client) {
        logPrefix.write("the shopping list needs the server client, which is not there");
        return;
    }
    // Set before the insertions start, because WaitForSync goes on once the count is down to 0. A
    // recipe without ingredients therefore passes straight through.
    numberIngredients = static_cast<int>(recipeingredients.size());
    setActive(client->syncShopping, true);
    // Every insertion stores in this frame; together they are one write, so
    // the recipe is on the list whole or not at all, and a long recipe is
    // not written (and synced) once per ingredient.
    dvLocalDatabase::WriteBatch batch(dvLocalDatabase::instance);
    for (const recipeingredient& ingredient : recipeingredients) {
        // An ignored ingredient is still inserted, but without an amount: a value of 2 goes in as
        // 0 and its type as an empty text.
        bool ignored = ingredient.ignoreingredient();
        // Started on the client and not on this panel, so that hiding the panel does not end the
        // insertion.
        client->startSequence(client->InsertShoppingRecord(ingredient.item, _id, ignored ? 0.0f : ingredient.value,
                                                           ignored ? std::string() : ingredient.type,
                                                           ingredient.optional, ingredient.ingname, ingredient.plural,
                                                           ingredient.category));
        client->startSequence(client->UpdateIngredientAdded(ingredient.item));
    }
    startSequence(WaitForSync());
}

platform::Sequence dvPanelRecipeDetails::WaitForSync()
{
    while (numberIngredients > 0)
        co_await platform::nextFrame();
    // Hidden first: opening the list hides this panel, which ends this
    // sequence.
    if (dvDatabseManager::instance)
        setActive(dvDatabseManager::instance->syncShopping, false);
    if (dinevoManager::instance)
        dinevoManager::instance->addShoppingPage();
}

// --- Video ------------------------------------------------------------------------------------------------

void dvPanelRecipeDetails::playYouTube()
{
    AppContext::current().runtime().device().setAllowedOrientations(platform::AllowedOrientations::all());
    startSequence(OpenYouTube());
}

platform::Sequence dvPanelRecipeDetails::OpenYouTube()
{
    // The browser opens a frame after playYouTube has allowed every orientation, not in the same
    // one.
    co_await platform::nextFrame();
    const std::string& watchPage = AppContext::current().settings().videoWatchPage;
    dinevoManager* manager = dinevoManager::instance;
    if (watchPage.empty() || !manager || !manager->_bo) {
        logPrefix.write("the video cannot open: no watch page is set");
        co_return;
    }
    // The video's id is whatever follows the last slash, or the whole text when there is none:
    // "x/abc" and "abc" both give "abc".
    std::size_t slash = _video.rfind('/');
    std::string id = slash == std::string::npos ? _video : _video.substr(slash + 1);
    manager->_bo->LoadBrowser(_recipename, watchPage + "?v=" + id + "&playsinline=1", true, false);
}

} // namespace brazzly
