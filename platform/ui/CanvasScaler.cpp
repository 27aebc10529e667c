/*
 * Turns a screen size into pixels per canvas unit, or 1 if a side is not positive.
 */
#include "platform/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

float CanvasScaler::scaleFactorFor(Vec2 screenSize) const
{
    if (screenSize.x <= 0 || screenSize.y <= 0 || m_reference.x <= 0 || m_reference.y <= 0)
        return 1.0f;
    float match = std::clamp(m_match, 0.0f, 1.0f);
    float logWidth = std::log2(screenSize.x / m_reference.x);
    float logHeight = std::log2(screenSize.y / m_reference.y);
    // Ratios 1 and 4 at match 0.5: logs 0 and 2 blend to 1, scale 2.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

} // namespace platform::ui
