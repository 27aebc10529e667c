/*
 * Runs one tile of a list: it takes an entry's name, id and picture address, shows them, and
 * answers taps and deletion. Set-up starts a picture sequence that waits until the cell is near
 * the screen, then reads the cached file or downloads and stores it. A picture that has a file is
 * dropped again while the cell is far away and read back when it returns. The id and picture
 * address tell a waiting sequence whether the cell still shows the same entry, so emptying or
 * refilling the cell ends that cycle. A recipe tap hands its request to the database client and
 * blocks further recipe taps until the request ends or the pressed cell is emptied or destroyed.
 */
#include "browse/recipeCell.h"

#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/CacheFileName.h"
#include "app/PictureWork.h"
#include "app/SafeArea.h"
#include "app/bzyPanel.h"
#include "app/dinevoManager.h"
#include "app/dinevoPanel.h"
#include "browse/CellLayoutPool.h"
#include "browse/CellPictureDownloads.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelRecipes.h"
#include "lists/dvPanelFavs.h"
#include "lists/dvPanelToCook.h"
#include "platform/base/PlainText.h"
#include "platform/files/Files.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/runtime/OperationTable.h"
#include "platform/runtime/Runtime.h"
#include "platform/text/UnicodeCase.h"
#include "platform/ui/Button.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

#include <algorithm>


namespace brazzly {

namespace {

const platform::LogPrefix logPrefix("recipeCell", 29, 30);

// Runs `request` and keeps `held` alive until it ends.
platform::Sequence requestHolding(platform::Sequence request, std::shared_ptr<const bool> held)
{
    co_await std::move(request);
    // Dropped as soon as the request is over, so the weak reference to it expires then and does
    // not depend on when this sequence's own frame is destroyed.
    held.reset();
}

// An id outside the manager's panel list, or an empty entry in it, counts as not shown, so callers
// may ask before the panels exist.
bool isShown(int panelId)
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager || panelId < 0 || panelId >= static_cast<int>(manager->_dvPanels.size()))
        return false;
    dinevoPanel* panel = manager->_dvPanels[static_cast<std::size_t>(panelId)];
    return panel && panel->_active;
}

const platform::OperationTable<recipeCell>& operationTable()
{
    static const platform::OperationTable<recipeCell> table{
        {"PressedCell", &recipeCell::PressedCell},
        {"DeleteCell", &recipeCell::DeleteCell},
        {"selectRecipe", &recipeCell::selectRecipe},
        {"gerRecipeDetails", &recipeCell::gerRecipeDetails},
        {"selectRecipeByTime", &recipeCell::selectRecipeByTime},
        {"ClearCell", &recipeCell::ClearCell},
    };
    return table;
}

} // namespace

void recipeCell::log(const std::string& message) const
{
    logPrefix.write(message);
}

void recipeCell::awake()
{
    // A width of zero or less means there is nothing to apply yet; the layout then keeps its own
    // preferred width.
    if (_lo && SafeArea::instance && SafeArea::instance->_cellWidth > 0)
        _lo->setPreferredWidth(static_cast<float>(SafeArea::instance->_cellWidth));
    bindButtons();
}

void recipeCell::onDestroy()
{
    // The picture is let go so the next clean-up can release it.
    if (_rawImage && !_rawImage->isDestroyed())
        _rawImage->clearPicture();
    // Reports the id as gone to the layout pool; releasePress then makes sure the static press
    // pointer does not keep naming a destroyed cell.
    setId(-1);
    releasePress();
}

void recipeCell::bindButtons()
{
    // A copied button still points at the template's cell; point it here.
    platform::WeakRef<recipeCell> self(*this);
    // The handler holds a weak reference, so a click that arrives after the cell is gone finds
    // null and does nothing.
    if (_button)
        _button->onClick = [self] {
            if (recipeCell* cell = self.get())
                cell->PressedCell();
        };
    if (_deleteButton)
        _deleteButton->onClick = [self] {
            if (recipeCell* cell = self.get())
                cell->DeleteCell();
        };
}

void recipeCell::setId(int newId)
{
    // The pool is told the old and the new id together, so this must come before the assignment.
    // Changing id directly on a cell that is set up would leave the pool's index out of step.
    CellLayoutPool::noteCellId(id, newId);
    id = newId;
}

bool recipeCell::runOperation(std::string_view name)
{
    return operationTable().run(*this, name);
}

// --- Set-up ----------------------------------------------------------------------------------

void recipeCell::setupcell(int cellpos, int whichcell, int i, std::string c, std::string im, int o, int ro, int t,
                           bool downloadImage, std::string size)
{
    // The id comes first because LoadCellImage names the cache folder after it.
    setId(i);
    _type = t;
    categoryname = std::move(c);
    imagesize = std::move(size);

    // Without an address the picture has to be found by recipe name. That is done only while one
    // of these three panels is active; otherwise no picture load starts here.
    if (im.empty()) {
        bool wantsLookup = isShown(recipeDetails) || isShown(mealPlannerPanel) || isShown(favouritesPanel);
        // The lookup runs on the client, so it outlives this cell's loads.
        if (dvDatabseManager* client = dvDatabseManager::instance; wantsLookup && client)
            client->startSequence(client->GetImageThumbFromRecipeName(this));
    } else {
        imagepath = std::move(im);
        imagename = CacheFileName::fileNameOf(imagepath);
        order = o;
        recorder = ro;
        LoadCellImage(cellpos, whichcell, downloadImage);
    }

    setupHeading();
    // The delete button appears just for the two types DeleteCell acts on.
    if (_deleteBTN)
        _deleteBTN->setActive(_type == 3 || _type == 4);
}

void recipeCell::setupcell(int cellpos, int whichcell, int i, std::string c, int t, bool downloadImage)
{
    setupcell(cellpos, whichcell, i, std::move(c), std::string(), 0, 0, t, downloadImage, "thumbnail");
}

// Type 0 uses the first text and every other type the second; the unused one is hidden, so a cell
// refilled with another type does not show both. With a single text in the list, a cell of type 1
// hides it and shows no name.
void recipeCell::setupHeading()
{
    platform::ui::Text* categoryText = _cellTXT.size() > 0 ? _cellTXT[0] : nullptr;
    platform::ui::Text* nameText = _cellTXT.size() > 1 ? _cellTXT[1] : nullptr;
    platform::ui::Text* shown = _type == 0 ? categoryText : nameText;
    platform::ui::Text* hidden = _type == 0 ? nameText : categoryText;
    if (shown) {
        shown->setText(categoryname);
        shown->object()->setActive(true);
    }
    if (hidden)
        hidden->object()->setActive(false);
}

// --- Pictures --------------------------------------------------------------------------------

void recipeCell::LoadCellImage(int, int, bool)
{
    if (imagename.empty())
        imagename = CacheFileName::fileNameOf(imagepath);
    if (imagename.empty())
        return;
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    // This name means the waiting picture the manager already holds, so neither the cache nor the
    // network is asked. It is square, hence the ratio of 1.
    if (imagename == "brazz_logo.jpg") {
        showPicture(manager->_waitingForRealImage, 1);
        return;
    }

    // The file's place is root, then a folder named after the id, then the picture name. A cell
    // with id 12 and size "thumbnail" looks in folder 12 under thumbpath; any other size looks
    // under imagepath.
    const std::string& root = imagesize == "thumbnail" ? manager->thumbpath : manager->imagepath;
    auto folder = CacheFileName::folderIn(root, std::to_string(id));
    auto file = folder ? CacheFileName::fileIn(*folder, imagename, manager->imagepath, manager->thumbpath)
                       : std::nullopt;
    if (!file) {
        // A name that would leave the cache: shown, never stored or read.
        log("picture name \"" + imagename + "\" is not used for the cache");
        // The empty folder is what tells downloadPicture to show the picture without storing it.
        startSequence(LoadImageFromURL(imagepath, std::string(), imagename));
        return;
    }
    startSequence(LoadImageFromCacheOrURL(*file, imagepath, *folder, imagename));
}

// Tests the vertical position only, both ends included. With a margin of 200 and a screen 1000
// high, y from -200 to 1200 counts as within. A cell without a scene object is never within.
bool recipeCell::isWithin(float margin) const
{
    if (!object())
        return false;
    float y = object()->screenPosition().y;
    float screenHeight = static_cast<float>(AppContext::current().runtime().device().screenHeight());
    return y >= -margin && y <= screenHeight + margin;
}

bool recipeCell::isNearScreen() const
{
    return isWithin(loadMargin);
}

float recipeCell::releaseMargin()
{
    // Never smaller than loadMargin: a cell inside the load margin but outside the release margin
    // would drop its picture and load it again over and over. With a load margin of 300 and a
    // setting of 100, the result is 300.
    return std::max(loadMargin, static_cast<float>(AppContext::current().settings().pictureReleaseMargin));
}

void recipeCell::showPicture(const platform::ui::Picture& picture, float ratio)
{
    if (_rawImage)
        _rawImage->setPicture(picture);
    if (_arf)
        _arf->setAspectRatio(ratio);
}

platform::Sequence recipeCell::waitUntilNearScreen()
{
    // Positions are those of the last layout pass; the cell was just placed.
    co_await platform::endOfFrame();
    // The object is checked again because the cell may have lost it during the wait for the
    // frame's end.
    if (isNearScreen() || !object())
        co_return;
    // The scene wakes it when the cell comes near; until then a cell far
    // down a long list costs no frame anything.
    auto near = AppContext::current().scene().untilNearScreen(*object(), loadMargin);
    co_await near;
}

platform::Sequence recipeCell::LoadImageFromURL(std::string url, std::string folderPath, std::string imageName)
{
    co_await waitUntilNearScreen();
    // The result is not used: this path has no follow-up that drops the picture while far away, so
    // it stays in place once shown.
    bool stored = false;
    co_await downloadPicture(std::move(url), std::move(folderPath), std::move(imageName), stored);
}

platform::Sequence recipeCell::LoadImageFromCache(std::string path)
{
    co_await waitUntilNearScreen();
    bool kept = false;
    co_await showCachedPicture(path, kept);
    // Entered only if the file was really shown; a file that failed to decode is not tried again
    // on each return to the screen.
    if (kept)
        co_await releaseWhileFarAway(std::move(path));
}

platform::Sequence recipeCell::LoadImageFromCacheOrURL(std::string path, std::string url, std::string folderPath,
                                                       std::string imageName)
{
    co_await waitUntilNearScreen();
    // Looked up only now: a list of hundreds asks the file system once per
    // cell that comes into view, not once per cell placed in one frame.
    bool kept = false;
    if (platform::fileExists(path)) {
        // A file that does not decode counts as missing: downloaded again,
        // its replacement stored over it.
        co_await showCachedPicture(path, kept, false);
        if (!kept)
            log("cached picture unreadable, downloaded again: " + path);
    }
    if (!kept)
        co_await downloadPicture(std::move(url), std::move(folderPath), std::move(imageName), kept);
    // After a download, kept means stored, not merely shown. A picture that was shown but could
    // not be written stays on the cell, since there would be no file to bring it back from.
    if (kept)
        co_await releaseWhileFarAway(std::move(path));
}

// Each round waits until the cell is far, swaps in the waiting picture, waits until it is near and
// reads the file again. It ends when the cell shows something else, loses its object or fails to
// read the file.
platform::Sequence recipeCell::releaseWhileFarAway(std::string path)
{
    // A long list would otherwise keep every picture it ever showed. The
    // aspect ratio stays, so nothing moves while the picture is away. The
    // waits are the scene's: a cell costs no frame anything while it waits.
    const int shownId = id;
    const std::string shownAddress = imagepath;
    // Compared after every wait because the cell may have been emptied or given another entry
    // meanwhile. ClearCell sets the id to -1 and empties the address, so a cleared cell fails this
    // test.
    auto stillShown = [&] { return id == shownId && imagepath == shownAddress && object(); };
    platform::ui::Scene& scene = AppContext::current().scene();
    while (stillShown()) {
        // A cell that has already scrolled beyond the release margin skips the wait and gives up
        // its picture at once.
        if (isWithin(releaseMargin())) {
            auto far = scene.untilFarFromScreen(*object(), releaseMargin());
            co_await far;
        }
        if (!stillShown())
            co_return;
        if (dinevoManager* manager = dinevoManager::instance; manager && _rawImage) {
            platform::ui::Picture away = _rawImage->picture();
            _rawImage->setPicture(manager->_waitingForRealImage);
            // It comes back from its file, so its pixels go now.
            scene.pictures().releaseNow(std::move(away));
        }
        // The cell may be back near the screen by now; then the file is read straight away instead
        // of waiting for an approach that has already happened.
        if (!isNearScreen()) {
            auto near = scene.untilNearScreen(*object(), loadMargin);
            co_await near;
        }
        if (!stillShown())
            co_return;
        bool kept = false;
        co_await showCachedPicture(path, kept);
        if (!kept)
            co_return;
    }
}

// The flag in stored becomes true only when the file has been written. Showing the picture and
// storing it are separate results: a failed write leaves the picture visible and stored false.
platform::Sequence recipeCell::downloadPicture(std::string url, std::string folderPath, std::string imageName,
                                               bool& stored)
{
    stored = false;
    if (!_rawImage)
        co_return;

    // Cells over the limit retry once a frame. The wait can span many frames, so the manager is
    // looked up anew each time and checked again below before it is used.
    while (dinevoManager::instance && dinevoManager::instance->webRequestsSent >= downloadLimit)
        co_await platform::nextFrame();
    if (!dinevoManager::instance || !CellPictureDownloads::instance)
        co_return;
    // Counted before the download starts, with no wait between the limit check and this line, so
    // another waiting cell cannot take the same free place in between.
    ++dinevoManager::instance->webRequestsSent;
    // Paced by the limiter above, so the pool keeps none of them waiting.
    platform::HttpRequest request = platform::HttpRequest::pacedDownload(url, downloadTimeout);
    auto outcome = CellPictureDownloads::instance->start(std::move(request));
    // Made before the co_await: g++ 12 destroys a capturing lambda made
    // inside a co_await expression twice.
    platform::WaitFor<void> finished([outcome] { return outcome->done; });
    co_await finished;
    if (!outcome->result.ok()) {
        showNotAvailable();
        co_return;
    }

    auto work = PictureWork::decode(std::move(outcome->result.bytes), PictureWork::shownBy(*_rawImage, !folderPath.empty()));
    PictureWork::Done done = co_await work;
    // The picture is shown before any storing is tried. showDecoded moves the image out of done,
    // so only its other fields, such as complete and encoded, may be used after this line.
    if (!showDecoded(done, url) || folderPath.empty())
        co_return;
    // Only whole pictures are kept: the cache is never checked again, so a
    // broken or cut-short file would stay broken.
    if (!done.complete) {
        log("picture not stored, its download was cut short: " + url);
        co_return;
    }
    if (done.encoded.empty()) {
        log("picture not stored: " + done.problem);
        co_return;
    }
    // The picture as shown, encoded again: never the bytes as received.
    auto storing = PictureWork::storeOnWorker(std::move(folderPath), std::move(imageName), std::move(done.encoded));
    platform::Status written = co_await storing;
    if (!written)
        log("cannot store the picture: " + written.errorText());
    stored = written.ok();
}

// With failureShows false, a file that does not decode leaves the cell as it was and only reports
// shown as false; otherwise showDecoded logs the problem and puts up the "not available" picture.
platform::Sequence recipeCell::showCachedPicture(std::string path, bool& shown, bool failureShows)
{
    shown = false;
    if (!_rawImage)
        co_return;
    auto work = PictureWork::readCacheFile(path, PictureWork::shownBy(*_rawImage, false));
    PictureWork::Done done = co_await work;
    if (done.outcome != PictureWork::Outcome::Decoded && !failureShows)
        co_return;
    shown = showDecoded(done, path);
}

bool recipeCell::showDecoded(PictureWork::Done& done, const std::string& name)
{
    if (done.outcome != PictureWork::Outcome::Decoded) {
        log("picture not shown: " + done.problem);
        showNotAvailable();
        return false;
    }
    // Worked out before the image is moved into the scene's pictures on the next line. A picture
    // of 640 by 480 gives about 1.33.
    float ratio = static_cast<float>(done.image.width) / static_cast<float>(done.image.height);
    showPicture(AppContext::current().scene().pictures().add(std::move(done.image), name), ratio);
    return true;
}

void recipeCell::showNotAvailable()
{
    if (dinevoManager* manager = dinevoManager::instance)
        showPicture(manager->_notAvailable, 1);
}

// --- Press actions ---------------------------------------------------------------------------

std::weak_ptr<const bool> recipeCell::s_recipeOnItsWay;
// The cell whose tap started the latest recipe request. It is only compared, never followed, so it
// may outlast the request itself. The weak reference beside it tells whether that request still
// runs.
const recipeCell* recipeCell::s_pressedCell = nullptr;

// Only the cell that was pressed may lift the block on recipe taps; emptying or destroying any
// other cell leaves it in force. Once lifted, the next tap is accepted even if the earlier request
// has not ended.
void recipeCell::releasePress()
{
    if (s_pressedCell != this)
        return;
    s_pressedCell = nullptr;
    s_recipeOnItsWay.reset();
}

void recipeCell::PressedCell()
{
    // Type 0 opens a category's recipe list, type 2 the list for a cooking time, and types 1, 3
    // and 4 a single recipe. Other types ignore the tap.
    switch (_type) {
    case 0:
        selectRecipe();
        break;
    case 1:
    case 3:
    case 4:
        gerRecipeDetails();
        break;
    case 2:
        selectRecipeByTime();
        break;
    default:
        break;
    }
}

void recipeCell::selectRecipe()
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    manager->loadingcategoryid = id;
    manager->loadingrecipe = categoryname;
    std::string lower = platform::UnicodeCase::lower(categoryname);
    if (lower == "shop") {
        manager->LoadShop();
        return;
    }
    if (dvPanelRecipes::instance && dvPanelRecipes::instance->categoryTXT)
        dvPanelRecipes::instance->categoryTXT->setText(platform::UnicodeCase::upper(categoryname));
    // Ends the cell's own sequences, such as its picture load. It has to come before the list
    // request, which is started on this same cell and would be stopped too.
    stopAllSequences();
    dvDatabseManager* client = dvDatabseManager::instance;
    if (!client)
        return;
    // Matched anywhere in the lower-cased name, so "Cooking Time" and "By cooking time" both lead
    // to the list of times rather than to recipes by category id.
    if (lower.find("cooking time") != std::string::npos)
        startSequence(client->getCookingTimes());
    else
        startSequence(client->getRecipes(id, "/getRecipesCatListOrder.php"));
}

void recipeCell::gerRecipeDetails()
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    // The shop entry needs no recipe request, so it stays open to taps while a recipe is loading.
    const bool shop = platform::UnicodeCase::lower(categoryname) == "shop";
    // A tap while a recipe is on its way changes nothing, not even the
    // name the recipe page's history entry will carry.
    if (!shop && !s_recipeOnItsWay.expired())
        return;
    manager->loadingrecipe = categoryname;
    if (shop) {
        manager->LoadShop();
        return;
    }
    dvDatabseManager* client = dvDatabseManager::instance;
    if (!client)
        return;
    // On the client: opening the recipe empties this cell, and the request
    // must outlive that.
    auto onItsWay = std::make_shared<const bool>(true);
    // Taken before the token is moved into the request. From then on the running sequence is the
    // only owner, so when it ends the weak reference expires and recipe taps work again, whatever
    // the outcome.
    s_recipeOnItsWay = onItsWay;
    s_pressedCell = this;
    client->startSequence(requestHolding(client->getRecipeDetails(categoryname, true, ""), std::move(onItsWay)));
}

void recipeCell::selectRecipeByTime()
{
    dinevoManager* manager = dinevoManager::instance;
    if (!manager)
        return;
    manager->loadingcategoryid = id;
    // The prefix sets a cooking time apart from a category name: "30 minutes" is remembered as
    // "CT:30 minutes", while the panel title shows "30 MINUTES".
    manager->loadingrecipe = "CT:" + categoryname;
    if (dvPanelRecipes::instance && dvPanelRecipes::instance->categoryTXT)
        dvPanelRecipes::instance->categoryTXT->setText(platform::UnicodeCase::upper(categoryname));
    if (dvDatabseManager* client = dvDatabseManager::instance)
        startSequence(client->getRecipes(id, "/getRecipesByTime.php"));
}

// --- Emptying and deleting -------------------------------------------------------------------

void recipeCell::ClearCell()
{
    dinevoManager* manager = dinevoManager::instance;
    if (_rawImage && manager)
        _rawImage->setPicture(manager->_waitingForRealImage);
    if (_arf)
        _arf->setAspectRatio(1);
    order = 0;
    recorder = 0;
    // Lifts the tap block if this was the pressed cell. Opening a recipe can empty the very cell
    // that asked for it; the request itself runs on the client and goes on.
    releasePress();
    // Besides updating the pool, the new id makes releaseWhileFarAway stop at its next check.
    setId(-1);
    categoryname.clear();
    imagepath.clear();
    imagename.clear();
    for (platform::ui::Text* text : _cellTXT) {
        if (text)
            text->setText("");
    }
    if (object())
        object()->setActive(false);
}

void recipeCell::DeleteCell()
{
    // The owning panel does the deletion: favourites for type 4, the to-cook list for type 3.
    // Without that panel, or for another type, nothing happens.
    if (_type == 4 && dvPanelFavs::instance)
        dvPanelFavs::instance->deleteCell(*this);
    else if (_type == 3 && dvPanelToCook::instance)
        dvPanelToCook::instance->deleteCell(*this);
}

// --- Copies ----------------------------------------------------------------------------------

std::unique_ptr<platform::ui::SceneComponent> recipeCell::clone() const
{
    // The copied widget pointers still lead to the template's widgets until remapReferences has
    // run.
    auto copy = std::make_unique<recipeCell>(*this);
    // A copy starts empty; the pool's index counts only cells set up.
    copy->id = -1;
    return copy;
}

// Moves each widget pointer from the template to its counterpart in the copy. A widget pointer
// added to the cell must be added here too, or the copy would change the template's widget.
void recipeCell::remapReferences(const platform::ui::CloneMap& map)
{
    map.remap(_rawImage);
    map.remap(_arf);
    for (platform::ui::Text*& text : _cellTXT)
        map.remap(text);
    map.remap(_lo);
    map.remap(_button);
    map.remap(_deleteButton);
    if (platform::ui::SceneObject* mapped = map.map(_deleteBTN))
        _deleteBTN = mapped;
}

} // namespace brazzly
