#pragma once
// The recipes of the console's API:
//   recipes             list (?q= searches names), get, create, update, delete
//   recipe-order        get and update one category's list order (id: the category)
//   recipe-choices      list: categories, shopping categories, ingredients and
//                       recipe names to choose from
//   recipe-ingredients  create an ingredient on the spot
//   ingredient-preview  create: the phone's texts for lines sent (stores nothing)
// Every change claims the record's version, writes through CatalogueEdits,
// goes into the audit log, and has the catalogue's answers made again
// before it answers, so phones see it at their next request.

#include "server/console/CatalogueEdits.h"
#include "server/console/ConsoleAnswers.h"
#include "server/console/ConsoleService.h"
#include "server/console/IngredientPreview.h"

#include <functional>
#include <shared_mutex>

namespace server::console {

class RecipeSection {
public:
    // Makes the kept answers follow the catalogue now.
    using CatalogueChanged = std::function<void()>;

    RecipeSection(ConsoleService& console, CatalogueEdits& edits, CatalogueChanged changed);

    void mount();

private:
    http::HttpAnswer list(const ConsoleCall& call);
    http::HttpAnswer get(const ConsoleCall& call);
    http::HttpAnswer create(const ConsoleCall& call);
    http::HttpAnswer update(const ConsoleCall& call);
    http::HttpAnswer remove(const ConsoleCall& call);
    http::HttpAnswer order(const ConsoleCall& call);
    http::HttpAnswer reorder(const ConsoleCall& call);
    http::HttpAnswer choices(const ConsoleCall& call);
    http::HttpAnswer createIngredient(const ConsoleCall& call);
    http::HttpAnswer preview(const ConsoleCall& call);

    // The catalogue checks of a recipe read from a request.
    void checkAgainstCatalogue(const RecipeRecord& recipe, ConsoleAnswers::FieldErrors& errors);
    platform::Result<IngredientPreview::Items> items();
    platform::Result<nlohmann::json> recipeJson(int id);
    http::HttpAnswer changed(const ConsoleCall& call, const std::string& action, const std::string& kind,
                             const std::string& id, const nlohmann::json& before, const nlohmann::json& after,
                             nlohmann::json answer);

    ConsoleService& m_console;
    CatalogueEdits& m_edits;
    CatalogueChanged m_changed;
    // A save claims the version, then writes: on this instance nobody reads
    // a record between the two, so no page holds the new version with the
    // old values.
    std::shared_mutex m_saving;
};

} // namespace server::console
