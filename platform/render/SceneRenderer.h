#pragma once
// Draws the scene each frame: every root canvas in order, each tree in
// sibling order (later siblings over earlier ones), with what the layout
// pass computed: screen transforms, fading-group opacity, clipping-mask
// rectangles and scroll offsets. Pictures keep the rectangle their fitters
// and preserve-aspect give them; a picture view without a picture is a plain
// coloured rectangle. Texts draw their laid-out lines in their colour.
//
// Controls show their state: a pressed button's own graphic darkens, and a
// control that is not interactable draws at half strength.
//
// Picture textures are uploaded the first time a picture is drawn and kept
// on the picture, so they go with it in PictureRegistry::releaseUnused().

#include "platform/render/Painter.h"
#include "platform/render/TextPainter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <set>

namespace platform::ui {
class Scene;
class SceneObject;
class Text;
class PictureView;
}

namespace platform::render {

class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* renderer);

    // Clears the target to `background` and draws the scene. `width` and
    // `height` are the target's size in pixels (the scene's screen size).
    void draw(ui::Scene& scene, int width, int height, ui::Color background);

    // Call after everything of the frame was drawn (overlays included).
    void endFrame() { m_text.endFrame(); }

    SDL_Renderer* renderer() const { return m_renderer; }
    TextPainter& textPainter() { return m_text; }
    // Pictures uploaded as textures since this renderer was made.
    std::uint64_t uploadCount() const { return m_uploads; }
    // Objects the drawing walked since this renderer was made.
    std::uint64_t visitCount() const { return m_visits; }

    // How much a pressed control's graphic darkens, and how strongly a
    // control that is not interactable draws.
    static constexpr float pressedShade = 0.72f;
    static constexpr float disabledStrength = 0.5f;

private:
    void drawObject(ui::Scene& scene, ui::SceneObject& object, Painter& painter, float strength);
    void drawPicture(const ui::SceneObject& object, const ui::PictureView& view, Painter& painter, float strength,
                     bool pressed);
    void drawText(ui::Scene& scene, const ui::SceneObject& object, const ui::Text& text, Painter& painter,
                  float strength);
    SDL_Texture* textureOf(const ui::PictureView& view);

    SDL_Renderer* m_renderer;
    ui::Rect m_screen;
    TextPainter m_text;
    std::uint64_t m_uploads = 0;
    std::uint64_t m_visits = 0;
    // Pictures that would not upload, so each is logged once.
    std::set<std::uint64_t> m_failedPictures;
};

} // namespace platform::render
