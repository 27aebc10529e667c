/*
 * A press is handled in two halves: clicked() dims the label and schedules "reduceText" by name,
 * and reduceText() restores the colour and passes _action on.
 */
#include "content/buttontext.h"

#include "app/dinevoManager.h"
#include "platform/runtime/OperationTable.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

namespace brazzly {

void buttontext::awake()
{
    _btText = object()->getComponent<platform::ui::Text>();
    if (_btText)
        _btTextCOL = _btText->color();
    _selectedbtTextCOL = platform::ui::Color{0, 0, 0, 0.25f};
}

bool buttontext::runOperation(std::string_view name)
{
    // The key has to match the string clicked() gives to invoke().
    static const platform::OperationTable<buttontext> table{
        {"reduceText", &buttontext::reduceText},
    };
    return table.run(*this, name);
}

void buttontext::clicked()
{
    if (_btText)
        _btText->setColor(_selectedbtTextCOL);
    invoke("reduceText", pressedSeconds);
}

void buttontext::reduceText()
{
    if (_btText)
        _btText->setColor(_btTextCOL);
    // With an empty _action the press only blinks.
    if (!_action.empty() && dinevoManager::instance)
        dinevoManager::instance->InvokeAction(_action);
}

} // namespace brazzly
