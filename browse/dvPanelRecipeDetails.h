#pragma once
// The recipe details panel: one recipe with its picture, title, synopsis,
// serving text, three timings, ingredients, method, related recipes, video
// button and the user's private note. It is filled in one call,
// Setup_dvPanelRecipeDetails, made by the recipe-details request after it
// has opened the panel; each recipe replaces everything of the last one.
//
// Members marked "layout data" are set by the layout builder before the
// panel is attached; no operation sets them.
//

#include "app/dinevoPanel.h"
#include "browse/recipeingredient.h"
#include "app/PictureWork.h"
#include "platform/runtime/Sequence.h"
#include "platform/runtime/SequenceGroup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class ProportionFitter;
class Button;
class LayoutElement;
class PictureView;
class SceneObject;
class ScrollView;
class Text;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class linkCell;

class dvPanelRecipeDetails : public dinevoPanel {
public:
    static dvPanelRecipeDetails* instance;

    // --- Layout data ---------------------------------------------------------------
    // Shown while the main picture loads.
    platform::ui::SceneObject* _loadingIcon = nullptr;
    // Adds the recipe to the shopping list; disabled at each set-up until
    // the ingredient categories are known.
    platform::ui::Button* _shoppingListBTN = nullptr;
    // Heading of the related recipes, shown only when there are any, and the
    // content area their rows are placed in.
    platform::ui::SceneObject* _relatedRecipesHeading = nullptr;
    platform::ui::SceneObject* _relatedRecipesPanel = nullptr;
    // Shown only when the recipe has a video.
    platform::ui::SceneObject* _youtubebtn = nullptr;
    // Room for the on-screen keyboard below the note while it is edited.
    platform::ui::SceneObject* _keyboardpadding = nullptr;
    platform::ui::ScrollView* _scrollrect = nullptr;
    platform::ui::SceneObject* _scrollContent = nullptr;
    // The title texts: one, or two (first word, then the rest in capitals).
    std::vector<platform::ui::Text*> _heading;
    platform::ui::TextInput* _note = nullptr;
    // Number and unit texts of the three timings, three slots each (days,
    // hours, minutes): 0-2 preparation, 3-5 cooking, 6-8 total.
    std::vector<platform::ui::Text*> _timeINTS;
    std::vector<platform::ui::Text*> _timeUNITS;
    // Templates of a heading line and an ingredient line; hidden at creation.
    platform::ui::Text* _ingredientHeading = nullptr;
    platform::ui::Text* _ingredient = nullptr;
    platform::ui::Text* _synopsis = nullptr;
    platform::ui::SceneObject* _synopsisSpacing = nullptr;
    // Template of a link button; hidden at creation, never copied here.
    linkCell* _recipelink = nullptr;
    // The main picture, its layout entry and its aspect fitter.
    platform::ui::PictureView* _rawImage = nullptr;
    platform::ui::LayoutElement* _rawImageLO = nullptr;
    platform::ui::ProportionFitter* _ar = nullptr;
    platform::ui::Text* _serves = nullptr;
    platform::ui::Text* _method = nullptr;
    // Put before every ingredient line.
    std::string bullet = "\u2022";

    // --- The recipe shown --------------------------------------------------------------
    // Heading and ingredient lines made at the last set-up, in order made.
    std::vector<platform::ui::Text*> _ingredients;
    std::vector<platform::ui::Text*> _ingredientHeadings;
    std::string _imagePath;
    std::string _thumbNailPath;
    std::string _imagename;
    std::string _recipename;
    std::string _blogurl;
    std::string _video;
    int _id = 0;
    int _notesLength = 0;
    // The related recipes' names; a linked recipe opened from here is added.
    std::vector<std::string> _linkedRecipes;
    // The recipe's ingredients in display order.
    std::vector<recipeingredient> recipeingredients;

    // --- State -----------------------------------------------------------------------------
    // The note is being edited.
    bool keyboardloaded = false;
    // A set-up runs; also from creation until the first set-up ends.
    bool settingup = true;
    // Recipes set up in this run of the app.
    int numberRecipes = 0;
    // The notification counter has been dealt with in this run.
    bool AskedForNotification = false;
    // Shopping-list insertions still pending.
    int numberIngredients = 0;

    ~dvPanelRecipeDetails() override;
    // Registers the instance and hides the templates and the video button.
    void awake() override;
    void onDestroy() override;

    // Fills the panel with one recipe. The lists are parallel: entry k of
    // each belongs to ingredient k, and `it` gives their number.
    void Setup_dvPanelRecipeDetails(std::string _syn, int i, std::string n, std::string im, int ptm, int ctm, int ttm,
                                    std::vector<std::string> showname, std::string m, std::vector<int> it,
                                    std::vector<std::string> ty, std::vector<std::string> op, std::vector<float> vl,
                                    std::vector<std::string> nm, std::vector<std::string> ig, std::string serves,
                                    bool loadPage, std::string v, std::vector<int> ingorder,
                                    std::vector<std::string> headings, std::vector<std::string> rln,
                                    std::vector<std::string> pl, std::vector<std::string> spl, std::string tn,
                                    std::string blg, std::vector<std::string> vld);

    // Shows `tm` minutes in the timing slots `offset` to `offset` + 2.
    void SetTimings(int tm, int offset);
    // Adds one related-recipe cell, which finds its thumbnail by name.
    void SetupLinkedRecipeCell(int id, std::string category);
    // Loads the main picture from the cache or the server, and counts the
    // recipe for the notification question.
    void LoadMainImage();
    // Downloads the main picture and, when folderPath is set, stores it as
    // folderPath/imageName.
    platform::Sequence LoadImageFromURL(std::string url, std::string folderPath, std::string imageName);
    // Shows the picture cache's file at `path` as the main picture; one
    // that does not decode is downloaded again from `url` and stored.
    platform::Sequence LoadImageFromCache(std::string path, std::string url, std::string folderPath,
                                          std::string imageName);
    // Empties the related-recipe rows, scrolls to the top, blanks the picture.
    void Destroy_RelatedRecipes();

    // The item ids of recipeingredients, in their order.
    std::vector<int> GetItems() const;

    // --- Recipe actions --------------------------------------------------------------------
    // A tap on the note field: room for the keyboard, then the note in view.
    void notesChanging();
    // Scrolls to the bottom of the page, where the note is.
    void showNotes();
    // Bound to the note field's end of editing: stores or deletes the note.
    void OnEditNoteEnd();
    // Bound to the blog button: the blog page in the system's browser.
    void ReadTheBlog();
    // Bound to the share button: builds the recipe's link, then SendShare.
    void ShareSocialRecipe();
    // The share sheet with the recipe's link, and its cached picture.
    void SendShare();
    // Shares the app through the system's share sheet.
    void ShareSocialApp();
    // Bound to the favourites button: keeps the recipe as a favourite.
    void addToFavs();
    // Bound to the shopping-list button: the ingredients go onto the
    // shopping list and the recipe into the meal planner.
    void addToShoppingList();
    // Writes every ingredient of the recipe shown to the shopping list, then
    // opens it; the meal planner and the doubling answer call it.
    void AddIngredientsToShopping();
    // Opens the shopping list once every ingredient is stored.
    platform::Sequence WaitForSync();
    // Bound to the video button: the screen may turn, then the video opens.
    void playYouTube();
    platform::Sequence OpenYouTube();

    bool runOperation(std::string_view name) override;

private:
    void showSynopsis(const std::string& syn);
    void showRelatedRecipes(const std::vector<std::string>& rln);
    void buildIngredients(const std::vector<std::string>& showname, const std::vector<int>& it,
                          const std::vector<std::string>& ty, const std::vector<std::string>& op,
                          const std::vector<float>& vl, const std::vector<std::string>& nm,
                          const std::vector<std::string>& ig, const std::vector<int>& ingorder,
                          const std::vector<std::string>& headings, const std::vector<std::string>& pl,
                          const std::vector<std::string>& spl, const std::vector<std::string>& vld);
    void destroyLines();
    void makeLines();
    void showTitle(const std::string& n);
    void showNote(const std::string& n);
    void fitLines();
    void countForNotifications();
    void showTimingSlot(int slot, bool shown);
    void setTimingSlot(int slot, int number, const char* unit);
    platform::ui::Text* copyLine(const platform::ui::Text& lineTemplate, const std::string& text);
    // The cache file of the main picture, when its names are safe.
    std::optional<std::string> cachedPicturePath() const;
    // Waits while the panel is far from the screen.
    platform::Sequence waitUntilNearScreen();
    // The decoded main picture, or not available; whether it was shown.
    bool showMainPicture(PictureWork::Done& done, const std::string& name);

    // What one set-up started for its recipe (the main picture, the item
    // categories): the next set-up ends it, so no late answer lands on the
    // next recipe.
    platform::SequenceGroup m_recipeLoads;
};

} // namespace brazzly
