/*
 * Splits pointer events between the text field and the scroll view around it. A drag is passed on
 * to the scroll view from begin to end, while a release without a drag opens the field and reports
 * to the recipe details panel. turnOffInteractable closes it again through a delayed
 * resetInputfield, found by name in the operation table.
 */
#include "app/clickInputField.h"

#include "browse/dvPanelRecipeDetails.h"
#include "platform/runtime/OperationTable.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/TextInput.h"

namespace brazzly {

namespace {

constexpr double reopenDelay = 0.5;

const platform::OperationTable<clickInputField>& operationTable()
{
    static const platform::OperationTable<clickInputField> table{
        {"resetInputfield", &clickInputField::resetInputfield},
        {"turnOffInteractable", &clickInputField::turnOffInteractable},
    };
    return table;
}

} // namespace

void clickInputField::awake()
{
    dragging = false;
    if (object()) {
        _self = object()->getComponent<platform::ui::TextInput>();
        if (platform::ui::SceneObject* above = object()->parent())
            _scrollrect = above->getComponentInParent<platform::ui::ScrollView>();
    }
    resetInputfield();
}

bool clickInputField::runOperation(std::string_view name)
{
    return operationTable().run(*this, name);
}

void clickInputField::resetInputfield()
{
    if (_self && _self->interactableFlag())
        _self->setInteractable(false);
}

void clickInputField::onPointerDown(const platform::ui::PointerEvent&)
{
    if (_self)
        _self->setCaretPosition(0);
}

void clickInputField::onPointerUp(const platform::ui::PointerEvent&)
{
    // dragging is still true when the release arrives before onEndDrag, so letting go after a
    // scroll does not open the field.
    if (dragging || !_self)
        return;
    _self->setInteractable(true);
    _self->activate();
    _self->setCaretPosition(0);
    if (dvPanelRecipeDetails::instance)
        dvPanelRecipeDetails::instance->notesChanging();
}

void clickInputField::onBeginDrag(const platform::ui::PointerEvent& event)
{
    dragging = true;
    if (_scrollrect)
        _scrollrect->onBeginDrag(event);
}

void clickInputField::onDrag(const platform::ui::PointerEvent& event)
{
    if (_scrollrect)
        _scrollrect->onDrag(event);
}

void clickInputField::onEndDrag(const platform::ui::PointerEvent& event)
{
    dragging = false;
    if (_scrollrect)
        _scrollrect->onEndDrag(event);
}

void clickInputField::turnOffInteractable()
{
    // The text must match a name in operationTable.
    invoke("resetInputfield", reopenDelay);
}

void clickInputField::remapReferences(const platform::ui::CloneMap& map)
{
    // A clone starts with the original's pointers, so both are remapped to keep the copy from
    // driving the original's field.
    map.remap(_scrollrect);
    map.remap(_self);
}

} // namespace brazzly
