/*
 * Turns presses on one shopping row into text changes and store writes. A tap on the row only
 * flips the switch; the switch's own handler then sets the state, the text and the store. Removing
 * a row marks its records and hides it. Writes run once per entry in _recipeIDs, so a merged row
 * updates every recipe it came from.
 */
#include "lists/ingredient.h"

#include "lists/ShoppingRowText.h"
#include "lists/dvPanelShopping.h"
#include "platform/ui/Button.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "store/dvLocalDatabase.h"

namespace brazzly {

namespace {

// Leaves the stored quantities as they are.
constexpr float valueUnchanged = -1.0f;

} // namespace

void ingredient::awake()
{
    // A copied switch and button still point at the template's row.
    platform::WeakRef<ingredient> self(*this);
    if (_crossOutTGL)
        _crossOutTGL->onValueChanged = [self](bool) {
            if (ingredient* row = self.get())
                row->pressedToggle();
        };
    if (_rowBTN)
        _rowBTN->onClick = [self] {
            if (ingredient* row = self.get())
                row->toggleToggle();
        };
    // The list leaves a deleted row out only at its next set-up; the person
    // who pressed remove should not see it until then.
    if (_deleteBTN)
        _deleteBTN->onClick = [self] {
            if (ingredient* row = self.get()) {
                row->setStateDeleted();
                row->object()->setActive(false);
                // Runs after the row is hidden, so that a block whose last visible row this was
                // can be hidden too.
                if (dvPanelShopping::instance)
                    dvPanelShopping::instance->checkCategoryHeadings();
            }
        };
}

// Swaps the template's controls for the copy's own. A new pointer to a child control must be added
// here, or copies would keep acting on the template.
void ingredient::remapReferences(const platform::ui::CloneMap& map)
{
    map.remap(_crossOutTGL);
    map.remap(_ingredient);
    map.remap(_rowBTN);
    map.remap(_deleteBTN);
}

void ingredient::pressedToggle()
{
    bool on = _crossOutTGL && _crossOutTGL->isOn();
    state = on ? 1 : 0;
    // Always built from _original, so repeated ticking never strikes through text that is already
    // struck.
    if (_ingredient)
        _ingredient->setText(on ? ShoppingRowText::StrikeThrough(_original) : _original);
    dvLocalDatabase* store = dvLocalDatabase::instance;
    if (!store)
        return;
    // With _recipeIDs 4 and 9 and item 12, ticking writes state 1 for (4, 12) and (9, 12).
    for (int recipeid : _recipeIDs)
        store->updateShoppingRecord(recipeid, item, state, valueUnchanged);
}

void ingredient::toggleToggle()
{
    if (_crossOutTGL)
        _crossOutTGL->toggle();
}

void ingredient::delteListEntry()
{
    dvLocalDatabase* store = dvLocalDatabase::instance;
    if (!store)
        return;
    for (int recipeid : _recipeIDs)
        store->deleteShoppingRecord(recipeid, item);
}

void ingredient::setStateDeleted()
{
    dvLocalDatabase* store = dvLocalDatabase::instance;
    for (int recipeid : _recipeIDs) {
        state = 2;
        if (store)
            store->updateShoppingRecord(recipeid, item, state, valueUnchanged);
    }
}

} // namespace brazzly
