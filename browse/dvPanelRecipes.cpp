#include "browse/dvPanelRecipes.h"

#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

namespace brazzly {

dvPanelRecipes* dvPanelRecipes::instance = nullptr;

dvPanelRecipes::~dvPanelRecipes()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelRecipes::registerInstance()
{
    instance = this;
    if (searchHeadingTXT && searchHeadingTXT->object())
        searchHeadingTXT->object()->setActive(false);
}

void dvPanelRecipes::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

} // namespace brazzly
