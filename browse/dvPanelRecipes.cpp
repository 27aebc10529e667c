/*
 * Search headings are clones of one hidden template, placed under the template's own parent; the
 * clone is shown and its text pointer kept. Registering the panel hides the template and publishes
 * the panel as the shared instance.
 */
#include "browse/dvPanelRecipes.h"

#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"

namespace brazzly {

dvPanelRecipes* dvPanelRecipes::instance = nullptr;

dvPanelRecipes::~dvPanelRecipes()
{
    // Another panel may have registered since; its pointer must survive this one's end.
    if (instance == this)
        instance = nullptr;
}

void dvPanelRecipes::registerInstance()
{
    instance = this;
    if (searchHeadingTXT && searchHeadingTXT->object())
        searchHeadingTXT->object()->setActive(false);
}

void dvPanelRecipes::addSearchHeading(std::string t)
{
    if (!searchHeadingTXT || !searchHeadingTXT->object())
        return;
    platform::ui::SceneObject& templateObject = *searchHeadingTXT->object();
    platform::ui::SceneObject& copy = templateObject.clone(templateObject.parent());
    auto* heading = copy.getComponentInChildren<platform::ui::Text>();
    if (!heading) {
        // Without a Text the copy is useless, so it is not left behind under the parent.
        copy.destroy();
        return;
    }
    heading->setText(std::move(t));
    copy.setActive(true);
    searchHeadingCells.push_back(heading);
}

void dvPanelRecipes::forgetInstance()
{
    if (instance == this)
        instance = nullptr;
}

} // namespace brazzly
