/*
 * Recomputes a text cell's preferred height on demand, and keeps its two pointers valid when the
 * component is cloned.
 */
#include "browse/resizeCellHeight.h"

#include "platform/ui/CloneMap.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Text.h"

namespace brazzly {

void resizeCellHeight::ResizeInput()
{
    if (!layoutElement || !_text)
        return;
    if (platform::ui::Scene* own = scene())
        own->layout();
    float height = _text->preferredHeight() + addamount;
    // With the default fields a text 50 high gives 60, and no minimum applies.
    if (minY > 0 && height < minY)
        height = minY;
    layoutElement->setPreferredHeight(height);
}

void resizeCellHeight::remapReferences(const platform::ui::CloneMap& map)
{
    map.remap(layoutElement);
    map.remap(_text);
}

} // namespace brazzly
