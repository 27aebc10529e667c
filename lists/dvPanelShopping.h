#pragma once
// The shopping-list panel: the stored shopping rows grouped by shopping
// category, in the order of the app's category list, each heading followed
// by its rows. Rows of the same item in the same state and unit are merged
// into one row whatever recipe they came from. The user ticks rows off (struck
// through, they stay), adds items by hand, deletes all rows or the ticked
// ones, reloads the list and sends it by e-mail. Rows are read and written
// only through the local store.
//
// Members marked "layout data" are set by the layout builder before the
// panel is attached; no operation sets them.

#include "app/dinevoPanel.h"

#include <string>
#include <vector>

namespace platform::ui {
class Dropdown;
class ScrollView;
} // namespace platform::ui

namespace brazzly {

class categoryItem;
class enteritem;
class ingredient;

class dvPanelShopping : public dinevoPanel {
public:
    static dvPanelShopping* instance;

    // --- Layout data ---------------------------------------------------------------
    // Templates of a category block and of a row, children of the content
    // area the copies go to; hidden at creation.
    categoryItem* _categoryTemplate = nullptr;
    ingredient* _ingredientTemplate = nullptr;
    // The category choice of the entry box; the same dropdown as its _categoryDD.
    platform::ui::Dropdown* _categoryList = nullptr;
    // The entry box; hidden at creation.
    enteritem* _enteritem = nullptr;
    platform::ui::ScrollView* _scrollrect = nullptr;

    // --- The list shown ---------------------------------------------------------------
    std::vector<categoryItem*> _slcategoryies;
    // Every row, in order made.
    std::vector<ingredient*> _ingredients;
    // The block rows are being added to.
    categoryItem* _currentCategory = nullptr;

    ~dvPanelShopping() override;
    void awake() override;
    void onDestroy() override;

    // Rebuilds the whole list from the local store.
    void Setup_dvPanelShopping();
    // Makes a block headed by `cat` at the end of the list.
    void setupCategory(std::string cat);
    // Merges one stored row into a row of the same item, state and unit, or makes
    // a new row (hidden until turnOnIngredient). Deleted rows are skipped.
    void setupIngredient(int item, std::string type, std::string optional, std::string name, int recipeid, int state,
                         int id, float value, std::string plural);
    void turnOnIngredients();
    // Writes the text of row i and shows it.
    void turnOnIngredient(int i);

    // --- The entry box -------------------------------------------------------------------
    void showEnterItem();
    void closeEnterItem();
    void saveEnterItem();

    // --- Deleting -------------------------------------------------------------------------
    // Ask first; the answers go to deleteAllItems and deleteCrossedItems.
    void pressedDeleteAll();
    void deleteAllItems(bool result);
    void pressedDeleteCrossed();
    void deleteCrossedItems(bool result);
    // Removes every block and row from the screen (not from the store).
    void clearShoppingList();
    // Hides the blocks left without rows to show.
    void checkCategoryHeadings();

    // The sync button: reopens the list from the local store.
    void syncShoppingList();
    // Sends the rows still to buy by e-mail.
    void shareList();

private:
    void log(const std::string& message) const;
    // The manager's category names, with the stored rows' other categories
    // before "Other" (which is always there, last of them).
    std::vector<std::string> listedCategories() const;
    void fillCategoryChoice(const std::vector<std::string>& categories);
    categoryItem* blockHeaded(const std::string& caption) const;
    bool isShown(const ingredient* row) const;
};

} // namespace brazzly
