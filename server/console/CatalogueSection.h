#pragma once
// The catalogue's records other than recipes in the console's API:
//   categories            recipe categories: list, get, create, update, delete
//   shopping-categories   shopping-list sections: the same
//   ingredients           ingredient items: the same
//   cooking-times         cooking-time entries: the same
//   content               content pages by name: list, get, create, update, delete
//   order                 get and update the order of categories,
//                         shopping-categories or cooking-times (id: which)
// Every change claims the record's version (a stale one answers 409 with
// both versions), writes through CatalogueEdits in one transaction, goes
// into the audit log, and has the kept answers made again before it
// answers. A record still in use (a category with recipes, a section with
// ingredients, an ingredient in a recipe) is not deleted: 422 says why.

#include "server/console/CatalogueEdits.h"
#include "server/console/ConsoleService.h"

#include <functional>
#include <shared_mutex>

namespace server::console {

class CatalogueSection {
public:
    // Makes the kept answers follow the catalogue now.
    using CatalogueChanged = std::function<void()>;

    CatalogueSection(ConsoleService& console, CatalogueEdits& edits, CatalogueChanged changed);

    void mount();

private:
    template <class Record>
    void mountKind();
    ConsoleKind::Handler reading(ConsoleKind::Handler handler);
    ConsoleKind::Handler saving(ConsoleKind::Handler handler);
    http::HttpAnswer order(const ConsoleCall& call);
    http::HttpAnswer reorder(const ConsoleCall& call);

    ConsoleService& m_console;
    CatalogueEdits& m_edits;
    CatalogueChanged m_changed;
    std::shared_mutex m_saving;
};

} // namespace server::console
