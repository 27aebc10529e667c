/*
 * Walks a scene's object tree from each root and issues the fills and texture copies for its
 * pictures and texts. A parent draws before its children, and within one object the picture comes
 * before the text. Opacity, clip and transform are read from each object as laid out, while the
 * dimming of disabled controls travels down the recursion as a factor. Picture textures are made
 * on first sight and attached to the picture, and line textures come from the text painter's
 * cache, which ages only when endFrame() is called.
 */
#include "platform/render/SceneRenderer.h"

#include "platform/render/SdlPictureTexture.h"
#include "platform/runtime/DebugLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace platform::render {

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.8 faded by 0.5 gives 0.4.
ui::Color faded(ui::Color color, float alpha) { return color.withAlpha(color.a * alpha); }

} // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer) : m_renderer(renderer), m_text(renderer) {}

void SceneRenderer::draw(ui::Scene& scene, int width, int height, ui::Color background)
{
    Painter painter(m_renderer, width, height);
    painter.clear(background);
    // Set before the walk, because drawObject starts from this rectangle when it decides which
    // children to visit.
    m_screen = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    ui::Scene::WalkGuard walking(scene);
    for (int i = 0; i < scene.rootCount(); ++i)
        drawObject(scene, scene.root(i), painter, 1.0f);
}

// `strength` carries only the dimming from disabled controls above, so one disabled control inside
// another draws its content at 0.5 * 0.5 = 0.25. An object that is inactive, destroyed or fully
// transparent ends the walk for its whole subtree.
void SceneRenderer::drawObject(ui::Scene& scene, ui::SceneObject& object, Painter& painter, float strength)
{
    if (!object.isActiveSelf() || object.isDestroyed())
        return;
    ++m_visits;
    float opacity = object.opacity() * strength;
    if (opacity <= 0.0f)
        return;

    bool pressed = false;
    if (auto* control = object.getComponent<ui::Selectable>()) {
        if (!control->isInteractable()) {
            strength *= disabledStrength;
            opacity *= disabledStrength;
        }
        if (auto* button = dynamic_cast<ui::Button*>(control))
            pressed = button->isPressed() && button->isInteractable();
    }

    ui::Rect clip = object.clipRect();
    // Replaces whatever clip the previously drawn object left behind, so nothing has to be
    // restored after the recursion.
    painter.setClip(object.isClipped() ? &clip : nullptr);
    const ui::SceneObject::Widgets& widgets = object.widgets();
    if (widgets.picture && widgets.picture->isActive())
        drawPicture(object, *widgets.picture, painter, opacity, pressed);
    if (widgets.text && widgets.text->isActive()) {
        if (widgets.text->clipsToRect()) {
            ui::Rect own = object.screenRect();
            // Set after the picture is drawn, so only the text is cut to the object's own
            // rectangle.
            ui::Rect textClip = object.isClipped() ? clip.intersected(own) : own;
            painter.setClip(&textClip);
        }
        drawText(scene, object, *widgets.text, painter, opacity);
    }

    // What the children may show in: the screen, less the clipping above
    // them. A child whose subtree reaches nowhere into it is not walked, so
    // a long list draws what is in view, not every row.
    ui::Rect shown = m_screen;
    if (object.isClipped())
        shown = shown.intersected(object.clipRect());
    if (widgets.clipMask && widgets.clipMask->isEnabled())
        shown = shown.intersected(object.screenRect());
    for (int i = 0; i < object.childCount(); ++i) {
        ui::SceneObject& child = object.child(i);
        // The child's reach is in this object's coordinates, hence the parent's transform and not
        // the child's.
        if (!Painter::boundsOf(child.reachInParent(), object.localToScreen()).touches(shown))
            continue;
        // Passes `strength`, not `opacity`: the child multiplies in its own opacity(), and this
        // object's would otherwise be applied on top of it.
        drawObject(scene, child, painter, strength);
    }
}

void SceneRenderer::drawPicture(const ui::SceneObject& object, const ui::PictureView& view, Painter& painter,
                                float opacity, bool pressed)
{
    ui::Color color = view.color();
    if (pressed)
        color = {color.r * pressedShade, color.g * pressedShade, color.b * pressedShade, color.a};
    color = faded(color, opacity);
    if (color.a <= 0.0f)
        return;
    ui::Rect where = view.drawRect(object.size());
    if (view.picture().isNull()) {
        painter.fill(where, object.localToScreen(), color);
        return;
    }
    // Tested before textureOf(), so a picture that stays out of sight is never uploaded.
    if (painter.isHidden(Painter::boundsOf(where, object.localToScreen())))
        return;
    SDL_Texture* texture = textureOf(view);
    if (!texture) {
        // What cannot be shown still takes its place, in a quiet colour.
        painter.fill(where, object.localToScreen(), faded({0.3f, 0.28f, 0.27f, 1.0f}, opacity));
        return;
    }
    painter.drawTexture(texture, {}, where, object.localToScreen(), color);
}

SDL_Texture* SceneRenderer::textureOf(const ui::PictureView& view)
{
    const ui::Picture& picture = view.picture();
    // An SDL texture works only with the renderer that created it, so one made for another
    // renderer leads to a fresh upload here.
    if (auto* existing = dynamic_cast<SdlPictureTexture*>(picture.texture());
        existing && existing->renderer() == m_renderer)
        return existing->texture();
    // Ids are never taken out of this set, so a failed picture is not tried again while this
    // renderer lives.
    if (m_failedPictures.count(picture.id()))
        return nullptr;
    std::string error;
    auto uploaded = SdlPictureTexture::upload(m_renderer, picture.image(), error);
    if (!uploaded) {
        debugLog("render: cannot show picture " + picture.name() + ": " + error);
        m_failedPictures.insert(picture.id());
        return nullptr;
    }
    // Taken before the move, which leaves `uploaded` empty.
    SDL_Texture* texture = uploaded->texture();
    picture.attachTexture(std::move(uploaded));
    ++m_uploads;
    return texture;
}

void SceneRenderer::drawText(ui::Scene& scene, const ui::SceneObject& object, const ui::Text& text,
                             Painter& painter, float opacity)
{
    ui::Color color = faded(text.color(), opacity);
    if (color.a <= 0.0f || text.lines().empty())
        return;
    float scale = object.scaleFactor() > 0 ? object.scaleFactor() : 1.0f;
    // Glyphs are made at their on-screen size to stay sharp: font size 14 at scale 2.5 asks for a
    // 35 pixel font. The floor of 1 keeps tiny text from asking for size 0.
    int pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(text.fontSize()) * scale)));
    auto font = scene.fonts().font(pixelSize, text.fontStyle());
    if (!font.ok())
        return;
    const ui::Transform2D& toScreen = object.localToScreen();
    for (const ui::TextLine& line : text.lines()) {
        if (line.text.empty())
            continue;
        // Skip the drawing (and the glyph texture) of lines out of sight.
        float lineHeight = text.lineHeight() > 0 ? text.lineHeight() : static_cast<float>(text.fontSize());
        // The origin is the line's top-left corner with y up, so the rectangle starts one line
        // height lower: origin y 100 and height 20 span 80 to 100.
        ui::Rect estimate{line.origin.x, line.origin.y - lineHeight, std::max(line.width, 1.0f), lineHeight};
        if (painter.isHidden(Painter::boundsOf(estimate, toScreen)))
            continue;
        TextPainter::LineTexture drawn = m_text.line(*font, line.text);
        if (!drawn.texture)
            continue;
        // Texture pixels go back to the object's own units, since toScreen is applied when
        // drawing: 350 pixels at scale 2.5 are 140 units.
        float width = static_cast<float>(drawn.width) / scale;
        float height = static_cast<float>(drawn.height) / scale;
        ui::Rect where{line.origin.x, line.origin.y - height, width, height};
        painter.drawTexture(drawn.texture, {}, where, toScreen, color);
    }
}

} // namespace platform::render
