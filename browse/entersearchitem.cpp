/*
 * Runs the search box as a cycle: opening shows it, a press on the button disables that button and
 * starts the client's search, and closing puts text, button and label back. The search text is
 * read from the input only when the request is made. The same operations can also be run by name
 * through a table.
 */
#include "browse/entersearchitem.h"

#include "api/dvDatabseManager.h"
#include "platform/base/PlainText.h"
#include "platform/runtime/OperationTable.h"
#include "platform/text/UnicodeCase.h"
#include "platform/ui/Button.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"


namespace brazzly {

namespace {

const char* const searchLabel = "Search";
const char* const searchingLabel = "Searching...";

const platform::OperationTable<entersearchitem>& operationTable()
{
    static const platform::OperationTable<entersearchitem> table{
        {"Open", &entersearchitem::Open},
        {"Close", &entersearchitem::Close},
        {"ClearPlaceholder", &entersearchitem::ClearPlaceholder},
        {"clearInput", &entersearchitem::clearInput},
        {"makeSearchListCombos", &entersearchitem::makeSearchListCombos},
    };
    return table;
}

} // namespace

void entersearchitem::awake()
{
    // Starting closed also brings the label, the button and the open flag into a known state,
    // whatever the layout holds.
    Close();
}

bool entersearchitem::runOperation(std::string_view name)
{
    return operationTable().run(*this, name);
}

std::string entersearchitem::searchTextOf(const std::string& input)
{
    // " Apple Pie " becomes "apple pie".
    return platform::UnicodeCase::lower(platform::trimBlanks(input));
}

std::string entersearchitem::inputText() const
{
    return _enteritemINPUT ? _enteritemINPUT->text() : std::string();
}

void entersearchitem::setInputText(std::string text)
{
    if (_enteritemINPUT)
        _enteritemINPUT->setText(std::move(text));
}

void entersearchitem::Open()
{
    if (open)
        return;
    if (_hideme)
        _hideme->setActive(true);
    open = true;
}

void entersearchitem::Close()
{
    // There is no early return for a box that is already closed, so the button and label are reset
    // on every call.
    setInputText("");
    open = false;
    if (_searchBTN)
        _searchBTN->setInteractable(true);
    if (_searchTXT)
        _searchTXT->setText(searchLabel);
    if (_hideme)
        _hideme->setActive(false);
}

void entersearchitem::ClearPlaceholder()
{
    // One blank makes the input non-empty; makeSearchListCombos trims it, so it still counts as no
    // text.
    setInputText(" ");
}

void entersearchitem::clearInput()
{
    setInputText("");
}

void entersearchitem::makeSearchListCombos()
{
    if (platform::trimBlanks(inputText()).empty())
        return;
    if (dvDatabseManager* client = dvDatabseManager::instance) {
        // Both flags are set before GetCombination starts the search, so the client's sequence
        // begins with them in place.
        client->clearRecipeCells = true;
        client->foundSearchIngredient = false;
    }
    if (_searchBTN)
        _searchBTN->setInteractable(false);
    if (_searchTXT)
        _searchTXT->setText(searchingLabel);
    GetCombination();
}

void entersearchitem::GetCombination()
{
    // The search runs on the box, whose object stays active when the
    // visible part hides, so a panel change does not cut it short and
    // leave the button disabled.
    dvDatabseManager* client = dvDatabseManager::instance;
    if (!client) {
        // Without a client no search will end and close the box, so it is closed here; otherwise
        // the button would stay disabled.
        Close();
        return;
    }
    startSequence(client->searchNameIngredient(searchTextOf(inputText()), this));
}

} // namespace brazzly
