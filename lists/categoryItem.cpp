/*
 * Points a cloned block's heading at the clone's own label.
 */
#include "lists/categoryItem.h"

#include "platform/ui/CloneMap.h"
#include "platform/ui/Text.h"

namespace brazzly {

void categoryItem::remapReferences(const platform::ui::CloneMap& map)
{
    map.remap(_category);
}

} // namespace brazzly
