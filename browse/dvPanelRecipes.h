#pragma once
// The recipe list of a category, a cooking time or a search.

#include "browse/dvPanelCategories.h"

#include <string>
#include <vector>

namespace platform::ui {
class Text;
}

namespace brazzly {

class dvPanelRecipes : public dvPanelCategories {
public:
    static dvPanelRecipes* instance;
    // Template of a search heading; hidden at creation (layout data).
    platform::ui::Text* searchHeadingTXT = nullptr;
    // The panel's title (layout data).
    platform::ui::Text* categoryTXT = nullptr;
    // Heading texts made from the template, in order of creation.
    std::vector<platform::ui::Text*> searchHeadingCells;

    ~dvPanelRecipes() override;

    // Called each time a recipe list arrives; it has no work of its own.
    void Setup_Recipes() {}
    // Adds a heading line with text t below everything placed so far.
    void addSearchHeading(std::string t);

protected:
    void registerInstance() override;
    void forgetInstance() override;
};

} // namespace brazzly
