#include "browse/linkCell.h"

#include "api/dvDatabseManager.h"
#include "browse/dvPanelRecipeDetails.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/Text.h"

namespace brazzly {

void linkCell::LoadRecipe()
{
    dvDatabseManager* client = dvDatabseManager::instance;
    if (_recipe.empty() || !client)
        return;
    std::string shown = dvPanelRecipeDetails::instance ? dvPanelRecipeDetails::instance->_recipename : std::string();
    // On the client: opening the recipe may empty the page this button is on.
    client->startSequence(client->getRecipeDetails(_recipe, true, shown));
}

void linkCell::remapReferences(const platform::ui::CloneMap& map)
{
    map.remap(_buttonTXT);
}

} // namespace brazzly
