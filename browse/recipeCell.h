#pragma once
// One cell of a list grid: a picture above a name, the id and kind of the
// record behind it, a lazily loaded picture (from the picture cache or the
// server), and a press action by kind. Cells sit two to a row
// (BZ_CellLayout) and are reused from list to list, so a cell is always
// emptied (ClearCell) before it shows another record.
//
// Kinds (_type): 0 category, 1 recipe, 2 cooking time, 3 meal-planner
// recipe, 4 favourite recipe. Only kinds 3 and 4 show the delete button.

#include "app/PictureWork.h"
#include "platform/runtime/Sequence.h"
#include "platform/ui/SceneComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ProportionFitter;
class Button;
class LayoutElement;
class Picture;
class PictureView;
class SceneObject;
class Text;
} // namespace platform::ui

namespace brazzly {

class recipeCell : public platform::ui::SceneComponent {
public:
    // A cell more than this many pixels above or below the screen waits
    // before loading its picture.
    static constexpr float loadMargin = 360;
    // Cell downloads allowed in flight at once.
    static constexpr int downloadLimit = 5;
    // Seconds a cell download may take.
    static constexpr double downloadTimeout = 5.0;

    // Layout data.
    platform::ui::PictureView* _rawImage = nullptr;
    platform::ui::ProportionFitter* _arf = nullptr;
    // Text 0 shows a category name, text 1 any other name.
    std::vector<platform::ui::Text*> _cellTXT;
    platform::ui::LayoutElement* _lo = nullptr;
    platform::ui::SceneObject* _deleteBTN = nullptr;
    // The cell's own button (press) and the delete button's.
    platform::ui::Button* _button = nullptr;
    platform::ui::Button* _deleteButton = nullptr;

    int id = -1;
    std::string categoryname;
    // The picture's server address and its file-name part.
    std::string imagepath;
    std::string imagename;
    int order = 0;
    int recorder = 0;
    int _type = 0;
    // "thumbnail" selects the thumbnail cache folder.
    std::string imagesize;

    void awake() override;
    void onDestroy() override;

    void setupcell(int cellpos, int whichcell, int i, std::string c, std::string im, int o, int ro, int t,
                   bool downloadImage, std::string size);
    void setupcell(int cellpos, int whichcell, int i, std::string c, int t, bool downloadImage);
    void setupHeading();
    void LoadCellImage(int cellpos, int whichcell, bool downloadImage);
    // Downloads one picture into the cell and, when folderPath is set,
    // stores it as folderPath/imageName.
    platform::Sequence LoadImageFromURL(std::string url, std::string folderPath, std::string imageName);
    // Shows the picture cache's file at `path`.
    platform::Sequence LoadImageFromCache(std::string path);
    // Once the cell is near the screen: the cache's file at `path` when
    // there is one, else the download (stored as folderPath/imageName).
    platform::Sequence LoadImageFromCacheOrURL(std::string path, std::string url, std::string folderPath,
                                               std::string imageName);

    void PressedCell();
private:
    // `stored`: the picture was shown and its cache file written.
    platform::Sequence downloadPicture(std::string url, std::string folderPath, std::string imageName,
                                       bool& stored);
    // `shown`: the file decoded and its picture is shown. A file that does
    // not decode shows the not-available square when `failureShows`, and
    // otherwise leaves the cell as it is.
    platform::Sequence showCachedPicture(std::string path, bool& shown, bool failureShows = true);
    // Once its picture is in the cache file at `path`: lets go of it while
    // the cell is beyond the release margin and reads it again as it comes
    // near, until the cell is emptied.
    platform::Sequence releaseWhileFarAway(std::string path);

public:
    void selectRecipe();
    void gerRecipeDetails();
    void selectRecipeByTime();
    void ClearCell();
    void DeleteCell();

    bool runOperation(std::string_view name) override;
    std::unique_ptr<platform::ui::SceneComponent> clone() const override;
    void remapReferences(const platform::ui::CloneMap& map) override;

private:
    void setId(int newId);
    void bindButtons();
    void showPicture(const platform::ui::Picture& picture, float ratio);
    void showNotAvailable();
    // The decoded picture (taken out of `done`), or not available when it
    // did not decode; whether it was shown.
    bool showDecoded(PictureWork::Done& done, const std::string& name);
    bool isWithin(float margin) const;
    bool isNearScreen() const;
    static float releaseMargin();

    // The lazy loading: ends once the cell is within loadMargin of the screen.
    platform::Sequence waitUntilNearScreen();
    void log(const std::string& message) const;

    // Alive while the recipe request of the last press on any cell runs, so
    // a second tap, on this cell or another, asks nothing before the answer:
    // one recipe opens, and the history gets one entry. The cell pressed
    // lets it go when it is emptied (a list placed anew takes taps again).
    static std::weak_ptr<const bool> s_recipeOnItsWay;
    static const recipeCell* s_pressedCell;
    void releasePress();
};

} // namespace brazzly
