#include "browse/dvPanelRecipeDetails.h"

#include "platform/runtime/LogPrefix.h"

namespace brazzly {

dvPanelRecipeDetails* dvPanelRecipeDetails::instance = nullptr;

namespace {

const platform::LogPrefix logPrefix("dvPanelRecipeDetails", 25, 30);

} // namespace

dvPanelRecipeDetails::~dvPanelRecipeDetails()
{
    if (instance == this)
        instance = nullptr;
}

void dvPanelRecipeDetails::awake()
{
    dinevoPanel::awake();
    instance = this;
}

void dvPanelRecipeDetails::onDestroy()
{
    if (instance == this)
        instance = nullptr;
}

std::vector<int> dvPanelRecipeDetails::GetItems() const
{
    std::vector<int> items;
    items.reserve(recipeingredients.size());
    for (const recipeingredient& ingredient : recipeingredients)
        items.push_back(ingredient.item);
    return items;
}

void dvPanelRecipeDetails::ShareSocialApp()
{
    logPrefix.write("ShareSocialApp is not built yet");
}

} // namespace brazzly
