/*
 * Keeps the entry box's label in step with its category dropdown and empties the name field; each
 * control may be missing.
 */
#include "lists/enteritem.h"

#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"

namespace brazzly {

void enteritem::awake()
{
    if (!_categoryDD)
        return;
    // The dropdown can outlive this box, so the handler holds a weak reference and does nothing
    // once the box is gone.
    platform::WeakRef<enteritem> self(*this);
    _categoryDD->onValueChanged = [self](int) {
        if (enteritem* box = self.get())
            box->updateDropdownTXT();
    };
}

void enteritem::showDropdownlist()
{
    if (_categoryDD)
        _categoryDD->show();
}

void enteritem::updateDropdownTXT()
{
    if (_categoryDD && _dropdowntxt)
        _dropdowntxt->setText(_categoryDD->captionText());
}

void enteritem::clearInput()
{
    if (_enteritemINPUT)
        _enteritemINPUT->setText("");
}

} // namespace brazzly
