/*
 * Works out where a picture lands in its view: the whole rectangle, or the largest centred area
 * with the picture's proportions.
 */
#include "platform/ui/PictureView.h"

namespace platform::ui {

Rect PictureView::drawRect(Vec2 size) const
{
    if (!m_preserveAspect || m_picture.isNull() || size.x <= 0 || size.y <= 0)
        return {0, 0, size.x, size.y};
    float ratio = m_picture.aspectRatio();
    float width = size.x;
    // Full width is tried first: ratio 1.5 in 300 x 100 would be 200 high, so it becomes 150 x
    // 100, placed at x 75.
    float height = width / ratio;
    if (height > size.y) {
        height = size.y;
        width = height * ratio;
    }
    return {(size.x - width) * 0.5f, (size.y - height) * 0.5f, width, height};
}

} // namespace platform::ui
