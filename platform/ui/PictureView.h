#pragma once
// Shows a picture in its object's rectangle, tinted by a colour. With
// preserve-aspect on, the picture keeps its proportions and is centred
// inside the rectangle. Without a picture it draws a plain rectangle of the
// tint colour, the way panels and backgrounds are made.

#include "platform/ui/Color.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Rect.h"
#include "platform/ui/SceneComponent.h"
#include "platform/ui/Vec2.h"

namespace platform::ui {

class PictureView : public SceneComponent {
public:
    const Picture& picture() const { return m_picture; }
    void setPicture(Picture picture) { m_picture = std::move(picture); }
    void clearPicture() { m_picture = Picture(); }

    Color color() const { return m_color; }
    void setColor(Color color) { m_color = color; }

    bool preservesAspect() const { return m_preserveAspect; }
    void setPreserveAspect(bool preserve) { m_preserveAspect = preserve; }

    // Backgrounds and pictures take pointer hits unless told otherwise.
    void setReceivesHits(bool receives) { m_receivesHits = receives; }
    bool receivesHits() const override { return m_receivesHits; }

    // Where the picture is drawn inside a rectangle of `size` (own
    // coordinates).
    Rect drawRect(Vec2 size) const;

    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<PictureView>(*this); }

private:
    Picture m_picture;
    Color m_color = Color::white();
    bool m_preserveAspect = false;
    bool m_receivesHits = true;
};

} // namespace platform::ui
