/*
 * Builds the shopping list on screen out of the rows in the local store and carries the user's
 * edits back. A set-up clears the old list, asks the store for one category name after another,
 * and only then writes the texts and shows the rows. In between, setupCategory opens a block and
 * makes it the current one, and setupIngredient either merges a row into one already made or adds
 * a hidden new one to that block. Each new row is held in _ingredients, and a row made under a
 * block in that block's own list too, so deleting has to keep the two in step.
 */
#include "lists/dvPanelShopping.h"

#include "api/dvDatabseManager.h"
#include "app/AppContext.h"
#include "app/dinevoManager.h"
#include "lists/ShoppingRowText.h"
#include "lists/categoryItem.h"
#include "lists/enteritem.h"
#include "lists/ingredient.h"
#include "platform/base/PlainText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/runtime/LogPrefix.h"
#include "platform/system/SystemServices.h"
#include "platform/text/UnicodeCase.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "store/dvLocalDatabase.h"

#include <algorithm>

namespace brazzly {

dvPanelShopping* dvPanelShopping::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dvPanelShopping", 29, 30);

// Layout fields may be unset, so a missing component, or one not sitting on an object, is passed
// over.
template <class T>
void hide(T* component)
{
    if (component && component->object())
        component->object()->setActive(false);
}

// Returns a reference, so a block without a heading label needs a string that outlives the call;
// the static empty one serves. The text is in upper case, as setupCategory wrote it.
const std::string& headingOf(const categoryItem& block)
{
    static const std::string none;
    return block._category ? block._category->text() : none;
}

const std::string& textOf(const ingredient& row)
{
    static const std::string none;
    return row._ingredient ? row._ingredient->text() : none;
}

// Names come from the server and from the user's typing; in the e-mail's
// HTML they stay text.
std::string escapedHtml(const std::string& text)
{
    // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b &
    // c" becomes "a&lt;b &amp; c". Bytes of multi-byte UTF-8 characters match none of the cases
    // and are copied as they are.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Units are compared by spelling only, without regard to case or outer blanks: " G" equals "g",
// but "g" and "gram" count as different units.
std::string unitOf(const std::string& type)
{
    return platform::UnicodeCase::folded(platform::trimBlanks(type));
}

// Whether a stored row of this quantity and unit can be summed into `row`:
// its unit is that of every quantity already there. A stored row without a
// quantity joins any row (which then shows only the name).
bool sumsWith(const ingredient& row, float value, const std::string& type)
{
    if (value == 0.0f)
        return true;
    const std::string unit = unitOf(type);
    // Entries without a quantity say nothing about the unit and are skipped. With values {0, 200}
    // and types {"", "g"}, 50 "g" is accepted and 1 "cup" refused; a row holding nothing but zeros
    // takes a quantity in any unit.
    for (std::size_t k = 0; k < row.values.size() && k < row.types.size(); ++k) {
        if (row.values[k] != 0.0f && unitOf(row.types[k]) != unit)
            return false;
    }
    return true;
}

// State 0 alone counts: a block whose rows are all ticked off or deleted gets no heading in the
// e-mail.
bool hasRowsToBuy(const categoryItem& block)
{
    return std::any_of(block._ingredients.begin(), block._ingredients.end(),
                       [](const ingredient* row) { return row->state == 0; });
}

} // namespace

// The pointer is cleared only while it still names this panel, so a panel created later, which
// registered itself in awake, is not forgotten when the older one goes.
dvPanelShopping::~dvPanelShopping()
{
    if (instance == this)
        instance = nullptr;
}

// Copies are cloned from the templates hidden here, which is why setupCategory and
// turnOnIngredient switch their objects on explicitly.
void dvPanelShopping::awake()
{
    dinevoPanel::awake();
    instance = this;
    hide(_categoryTemplate);
    hide(_ingredientTemplate);
    hide(_enteritem);
}

void dvPanelShopping::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelShopping::log(const std::string& message) const
{
    logPrefix.write(message);
}

// --- Set-up ---------------------------------------------------------------------------------

void dvPanelShopping::Setup_dvPanelShopping()
{
    // Refreshes the category names and ids for the next set-up; this one
    // lists by the names as they are now. On the client, so a panel change
    // does not cut it short.
    if (dvDatabseManager* client = dvDatabseManager::instance)
        client->startSequence(client->getCategoroies(false));

    dinevoManager* manager = dinevoManager::instance;
    dvLocalDatabase* store = dvLocalDatabase::instance;
    // No names yet (the run's first request has not answered): the stored
    // rows' own categories, rather than an empty list.
    if (manager && store && manager->_categories.empty())
        store->getAllShoppingCategories();

    // A copy: the manager's list may be replaced while the rows are read.
    const std::vector<std::string> categories = listedCategories();
    _currentCategory = nullptr;
    fillCategoryChoice(categories);
    // Must come before the store is read: setupIngredient looks for a partner among all rows in
    // _ingredients, and would otherwise merge the stored rows into those of the previous listing
    // and double their quantities.
    clearShoppingList();

    if (store) {
        for (const std::string& category : categories)
            store->getShoppingRecord(category);
    }
    // Texts are written after the last category has been read, because a row made early can still
    // take in a stored row from a later category, which changes its quantity.
    turnOnIngredients();
}

std::vector<std::string> dvPanelShopping::listedCategories() const
{
    std::vector<std::string> names;
    if (dinevoManager::instance)
        names = dinevoManager::instance->_categories;
    // Finds the place before which unknown categories are inserted; the catch-all is added at the
    // end if the manager's list lacks it.
    auto other = std::find(names.begin(), names.end(), "Other");
    if (other == names.end())
        other = names.insert(names.end(), "Other");
    // Categories the rows were stored under that the list does not name (an
    // earlier list's, or one typed in with no signal) go just before "Other",
    // so that no stored row is left without a heading.
    if (dvLocalDatabase::instance) {
        for (std::string& stored : dvLocalDatabase::instance->storedShoppingCategories()) {
            if (std::find(names.begin(), names.end(), stored) != names.end())
                continue;
            // Inserting may move the vector's storage, so the iterator is taken anew; one past the
            // inserted name is "Other" again. {"Dairy", "Other"} with stored "Bakery" and "Fish"
            // gives Dairy, Bakery, Fish, Other. Looking up each name first also keeps duplicates
            // out.
            other = names.insert(other, std::move(stored)) + 1;
        }
    }
    return names;
}

void dvPanelShopping::fillCategoryChoice(const std::vector<std::string>& categories)
{
    if (!_categoryList)
        return;
    _categoryList->clearOptions();
    _categoryList->addOptions(categories);
}

void dvPanelShopping::setupCategory(std::string cat)
{
    if (!_categoryTemplate || !_categoryTemplate->object())
        return;
    platform::ui::SceneObject& original = *_categoryTemplate->object();
    platform::ui::SceneObject& copy = original.clone(original.parent());
    categoryItem* block = copy.getComponent<categoryItem>();
    if (!block) {
        copy.destroy();
        return;
    }
    if (block->_category)
        block->_category->setText(platform::UnicodeCase::upper(cat));
    if (dinevoManager* manager = dinevoManager::instance) {
        const auto& names = manager->_categories;
        // Names and ids are parallel lists: with names {"Dairy", "Bakery"} and ids {3, 7},
        // "Bakery" is at position 1 and gets 7. The size check covers an id list shorter than the
        // names. A name the manager does not know keeps the id copied from the template.
        auto found = std::find(names.begin(), names.end(), cat);
        auto position = static_cast<std::size_t>(found - names.begin());
        if (found != names.end() && position < manager->_categoriesIDs.size())
            block->_categoryID = manager->_categoriesIDs[position];
    }
    _slcategoryies.push_back(block);
    copy.setAsLastSibling();
    copy.setActive(true);
    // From here on new rows go to this block, so a category has to be set up before its rows.
    _currentCategory = block;
}

// Looks for a row to merge into first and clones the template only when there is none. A caller
// therefore cannot count on a new row; saveEnterItem compares the list's size before and after.
void dvPanelShopping::setupIngredient(int item, std::string type, std::string optional, std::string name,
                                      int recipeid, int state, int id, float value, std::string plural)
{
    if (state == 2)
        return;

    // The same item in the same state, from any recipe and any block, as
    // long as the quantities add up: "600 g" and "2 cups" of flour stay two
    // rows, each ticked and deleted on its own.
    for (ingredient* row : _ingredients) {
        if (row->item != item || row->state != state || !sumsWith(*row, value, type))
            continue;
        // These six lists grow together, so that index k means the same stored row in each of
        // them. The row's id list is not extended: it keeps the id of the stored row it was made
        // from.
        row->_recipeIDs.push_back(recipeid);
        row->values.push_back(value);
        row->types.push_back(std::move(type));
        row->optionals.push_back(std::move(optional));
        row->names.push_back(std::move(name));
        row->plurals.push_back(std::move(plural));
        return;
    }

    if (!_ingredientTemplate || !_ingredientTemplate->object())
        return;
    platform::ui::SceneObject& original = *_ingredientTemplate->object();
    platform::ui::SceneObject& copy = original.clone(original.parent());
    ingredient* row = copy.getComponent<ingredient>();
    if (!row) {
        copy.destroy();
        return;
    }
    // Kept hidden until turnOnIngredient has written its text, so the template's own text does not
    // show.
    copy.setActive(false);
    row->id = {id};
    row->item = item;
    row->_recipeIDs = {recipeid};
    row->values = {value};
    row->types = {std::move(type)};
    row->optionals = {std::move(optional)};
    row->names = {std::move(name)};
    row->plurals = {std::move(plural)};
    row->state = state;
    row->category = _currentCategory ? _currentCategory->_categoryID : 0;
    _ingredients.push_back(row);
    // Without a current block the row is still listed in _ingredients, with category 0, but
    // belongs to no heading; shareList, which walks the blocks, does not include it.
    if (_currentCategory)
        _currentCategory->_ingredients.push_back(row);
}

void dvPanelShopping::turnOnIngredients()
{
    for (std::size_t i = 0; i < _ingredients.size(); ++i)
        turnOnIngredient(static_cast<int>(i));
    if (_scrollrect)
        _scrollrect->setVerticalNormalizedPosition(1);
}

void dvPanelShopping::turnOnIngredient(int i)
{
    if (i < 0 || i >= static_cast<int>(_ingredients.size()))
        return;
    ingredient& row = *_ingredients[static_cast<std::size_t>(i)];
    // Made afresh from all merged entries on each call, so calling again after a further merge
    // gives the right sum.
    std::string text = ShoppingRowText::of(row.names, row.plurals, row.types, row.values);
    if (row._ingredient)
        row._ingredient->setText(text);
    // Has to be set before the switch is touched: switching on runs pressedToggle, which works on
    // the row's text. An unticked row is set without notice, so that merely showing it does not
    // store its state again.
    row._original = std::move(text);
    row.object()->setActive(true);
    if (!row._crossOutTGL)
        return;
    // Switching on strikes the text through (pressedToggle).
    if (row.state == 1)
        row._crossOutTGL->setOn(true);
    else
        row._crossOutTGL->setOnWithoutNotify(false);
}

// --- The entry box ------------------------------------------------------------------------

void dvPanelShopping::showEnterItem()
{
    if (!_enteritem)
        return;
    // Preselects the last option, which is the catch-all in a list that ends with "Other". A user
    // who picks nothing files the item there. The label is overwritten afterwards, so it shows the
    // prompt even if this change wrote the choice into it.
    if (_categoryList && !_categoryList->options().empty())
        _categoryList->setValue(static_cast<int>(_categoryList->options().size()) - 1);
    _enteritem->object()->setActive(true);
    _enteritem->clearInput();
    if (_enteritem->_dropdowntxt)
        _enteritem->_dropdowntxt->setText("Select a Category");
}

void dvPanelShopping::closeEnterItem()
{
    hide(_enteritem);
}

// Headings are in upper case while the dropdown offers the names as listed, so "Dairy" has to find
// "DAIRY". Blocks hidden by checkCategoryHeadings are found too.
categoryItem* dvPanelShopping::blockHeaded(const std::string& caption) const
{
    for (categoryItem* block : _slcategoryies) {
        if (platform::UnicodeCase::equalIgnoringCase(headingOf(*block), caption))
            return block;
    }
    return nullptr;
}

void dvPanelShopping::saveEnterItem()
{
    std::string name = _enteritem && _enteritem->_enteritemINPUT ? _enteritem->_enteritemINPUT->text() : "";
    // A missing entry box or input field also yields an empty name, so past this check _enteritem
    // is known to be set and is used without a further test.
    if (name.empty()) {
        AppContext::current().dialogs().showAlert("Input Error", "You must enter a name  for the item", "OK");
        closeEnterItem();
        return;
    }
    dvLocalDatabase* store = dvLocalDatabase::instance;
    if (!store) {
        log("no local store to keep \"" + name + "\" in");
        closeEnterItem();
        return;
    }

    platform::ui::Dropdown* choice = _enteritem->_categoryDD ? _enteritem->_categoryDD : _categoryList;
    std::string caption = choice ? choice->captionText() : std::string();
    // Without any category names yet, the item goes with the catch-all.
    if (caption.empty())
        caption = "Other";
    if (categoryItem* block = blockHeaded(caption)) {
        _currentCategory = block;
        // The block may have been hidden when its last row went; it is needed again now.
        block->object()->setActive(true);
    } else {
        setupCategory(caption);
    }

    // The complement turns the id into a negative item number of its own: 0 gives -1, 12 gives
    // -13. That number is what keeps typed items apart from recipe items and from each other,
    // since a row without a quantity would otherwise merge with any row of the same item and
    // state.
    int id = store->getMaxShoppingLIST();
    std::size_t before = _ingredients.size();
    setupIngredient(~id, "", "", name, -1, 0, id, 0, "");
    // Nothing is added when the row was merged or the template is missing; the last row would then
    // be some other one, and must not be moved.
    if (_ingredients.size() > before) {
        turnOnIngredient(static_cast<int>(_ingredients.size()) - 1);
        if (_currentCategory) {
            // Just after the block's other rows.
            int heading = _currentCategory->object()->siblingIndex();
            int rows = static_cast<int>(_currentCategory->_ingredients.size());
            // The new row is already counted in the block. With the heading at 4 and two older
            // rows at 5 and 6, the count is 3 and the new row goes to 7. This relies on the
            // block's list matching its rows on screen, which checkCategoryHeadings restores after
            // deletions.
            _ingredients.back()->object()->setSiblingIndex(heading + rows);
        }
    }

    // Uses the same item number, recipe -1 and state as the row just shown, so the stored record
    // matches it. The sequence runs on the client and does not depend on this panel staying open.
    if (dvDatabseManager* client = dvDatabseManager::instance)
        client->startSequence(client->InsertShoppingRecord(~id, -1, 0, "", "", name, "", caption));
    closeEnterItem();
}

// --- Deleting -------------------------------------------------------------------------------

void dvPanelShopping::pressedDeleteAll()
{
    // The panel may be gone by the time the user answers; the weak reference then yields null and
    // the answer is dropped.
    platform::WeakRef<dvPanelShopping> self(*this);
    AppContext::current().dialogs().showConfirmation(
        "Are you sure?", "All items in the shopping list will be deleted.", "OK", "No", [self](bool yes) {
            if (dvPanelShopping* panel = self.get())
                panel->deleteAllItems(yes);
        });
}

void dvPanelShopping::deleteAllItems(bool result)
{
    if (!result)
        return;
    if (dvLocalDatabase::instance)
        dvLocalDatabase::instance->deleteAllShoppingRecords();
    clearShoppingList();
}

void dvPanelShopping::pressedDeleteCrossed()
{
    platform::WeakRef<dvPanelShopping> self(*this);
    AppContext::current().dialogs().showConfirmation(
        "Are you sure?", "Only crossed out items will be deleted.", "OK", "No", [self](bool yes) {
            if (dvPanelShopping* panel = self.get())
                panel->deleteCrossedItems(yes);
        });
}

void dvPanelShopping::deleteCrossedItems(bool result)
{
    if (!result)
        return;
    // Runs from the end, so that erasing entry i shifts only entries already visited; going
    // forward would skip the row after each one erased.
    for (std::size_t i = _ingredients.size(); i-- > 0;) {
        ingredient* row = _ingredients[i];
        if (row->state != 1)
            continue;
        // Comes before destroy, because it needs the row's own data to find the stored rows to
        // delete.
        row->delteListEntry();
        row->object()->destroy();
        _ingredients.erase(_ingredients.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Until this call the blocks still hold pointers to the destroyed rows, so nothing may read
    // the blocks' lists between the loop and here.
    checkCategoryHeadings();
}

// Compares addresses only and does not look into the row, so it may be asked about a row already
// destroyed.
bool dvPanelShopping::isShown(const ingredient* row) const
{
    return std::find(_ingredients.begin(), _ingredients.end(), row) != _ingredients.end();
}

void dvPanelShopping::checkCategoryHeadings()
{
    for (categoryItem* block : _slcategoryies) {
        // A destroyed row has left _ingredients; its block lets go of it
        // without looking at it.
        auto& rows = block->_ingredients;
        for (std::size_t i = rows.size(); i-- > 0;) {
            if (!isShown(rows[i]))
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // A row removed with its × stays in the lists until the next set-up
        // but is no longer shown; a heading over nothing goes too.
        bool anyShown = std::any_of(rows.begin(), rows.end(), [](const ingredient* row) { return row->state != 2; });
        // The block is hidden, not destroyed, and stays in _slcategoryies, so saveEnterItem can
        // find it by its heading and show it again.
        if (!anyShown)
            block->object()->setActive(false);
    }
}

void dvPanelShopping::clearShoppingList()
{
    // Rows are siblings of the headings, not children, so destroying the blocks would not take
    // them along; both lists are gone through. The pointers are dropped right after, before
    // anything can follow them.
    for (ingredient* row : _ingredients)
        row->object()->destroy();
    for (categoryItem* block : _slcategoryies)
        block->object()->destroy();
    _ingredients.clear();
    _slcategoryies.clear();
    _currentCategory = nullptr;
}

// --- Sync and e-mail ------------------------------------------------------------------------

void dvPanelShopping::syncShoppingList()
{
    dvDatabseManager* client = dvDatabseManager::instance;
    if (client && client->syncShopping)
        client->syncShopping->setActive(true);
    if (dinevoManager::instance)
        dinevoManager::instance->addShopping();
}

void dvPanelShopping::shareList()
{
    std::string body =
        "<html><body>Hi, I\u2019m cooking a delicious recipe from Brazzly and wondered if you wouldn\u2019t mind "
        "picking up a few extra things.<br><br>";
    // Goes block by block, so the e-mail keeps the order and grouping of the screen.
    for (const categoryItem* block : _slcategoryies) {
        if (!hasRowsToBuy(*block))
            continue;
        body += "<br><b>" + escapedHtml(headingOf(*block)) + "</b><br><ul>";
        for (const ingredient* row : block->_ingredients) {
            // Only rows still to buy are listed. Their shown text carries no strike-through
            // characters, so it can be used as it stands, quantity included.
            if (row->state == 0)
                body += "<li>" + escapedHtml(textOf(*row)) + "<br></li>";
        }
        body += "</ul>";
    }
    body += "<br><br>Thanks!<br><br>Check out the Brazzly App:<br><br></body></html>";

    const std::string& link = AppContext::current().settings().appLinkAddress;
    if (link.empty())
        log("no app link address is set; the e-mail goes without it");
    body += link;
    AppContext::current().system().composeEmail({"", "Can you pick up a few items?", std::move(body)});
}

} // namespace brazzly
