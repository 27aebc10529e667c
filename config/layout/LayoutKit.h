#pragma once
// Small builders the screen layouts share: boxes anchored in their parent,
// labels, backgrounds, buttons that run a manager operation by name, and
// attaching an app component with its layout data filled in first.
//
// Layout data must be in place before a component's creation step runs
// (the step reads it), so app components are made, given their members and
// only then attached: see attach().

#include "platform/render/Look.h"
#include "platform/ui/Alignment.h"
#include "platform/ui/Color.h"
#include "platform/ui/Picture.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Vec2.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class PictureView;
class Scene;
class Text;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class LayoutKit {
public:
    using SceneObject = platform::ui::SceneObject;
    using Vec2 = platform::ui::Vec2;
    using Color = platform::ui::Color;

    // The reference canvas the layout is drawn for. The canvas scaler keeps
    // one of its sides; the other follows the screen (a tablet's canvas is
    // wider than 1080 units), so widths that must reach an edge are asked
    // of the canvas below, never taken from here.
    static constexpr float canvasWidth = 1080;
    static constexpr float canvasHeight = 2400;
    // The gap between the screen's right edge and a hidden panel.
    static constexpr float offScreenGap = 20;

    // The app's look (platform/render/Look.h), by the roles the layouts use:
    // paper is the screen behind a panel, charcoal its title bar, ink the
    // text on both, field the face of a text field or quiet control.
    static constexpr Color paper = platform::render::Look::charcoal;
    static constexpr Color charcoal = platform::render::Look::coal;
    static constexpr Color card = platform::render::Look::coal;
    static constexpr Color field = platform::render::Look::ash;
    static constexpr Color divider = platform::render::Look::divider;
    static constexpr Color ember = platform::render::Look::ember;
    static constexpr Color flame = platform::render::Look::flame;
    static constexpr Color ink = platform::render::Look::textPrimary;
    static constexpr Color quietInk = platform::render::Look::textSecondary;
    // Space around and between the cards of a grid row, and around lists.
    static constexpr float margin = platform::render::Look::margin;

    // Makes a T, lets `setUp` fill its layout data, then attaches it to
    // `object`, which runs its creation step.
    template <class T, class SetUp>
    static T& attach(SceneObject& object, SetUp&& setUp)
    {
        auto component = std::make_unique<T>();
        setUp(*component);
        T& made = *component;
        object.attach(std::move(component));
        return made;
    }

    // The width, in layout units, of the canvas `object` is drawn on, for
    // the screen as it is now.
    static float canvasWidthOf(SceneObject& object);
    // The widest that canvas gets on this screen, upright or turned.
    static float widestCanvasWidthOf(SceneObject& object);
    // How far right of its anchors a hidden panel waits: past the widest
    // canvas, so it is off screen in either orientation.
    static float offScreenOffsetFor(SceneObject& content);
    // A panel's object, filling `content`'s anchors, laid out (hidden) at
    // offScreenOffsetFor(content).
    static SceneObject& hiddenPanel(SceneObject& content, std::string name);

    // A child spanning the given anchors with the given offsets.
    static SceneObject& box(SceneObject& parent, std::string name, Vec2 anchorMin, Vec2 anchorMax,
                            Vec2 offsetMin = {0, 0}, Vec2 offsetMax = {0, 0});
    // A child filling its parent.
    static SceneObject& filling(SceneObject& parent, std::string name);
    // A child of fixed height along the top of its parent.
    static SceneObject& topBar(SceneObject& parent, std::string name, float height);

    static platform::ui::PictureView& background(SceneObject& object, Color color);
    static platform::ui::Text& label(SceneObject& parent, std::string name, std::string text, int fontSize,
                                     platform::ui::Alignment alignment = platform::ui::Alignment::MiddleCenter,
                                     Color color = ink);

    // A button filling its parent (or placed by its parent's stack), with a
    // background and a centred label.
    static platform::ui::Button& button(SceneObject& parent, std::string name, std::string text,
                                        std::function<void()> onClick, Color face = ember,
                                        Color textColor = Color::white(), int fontSize = 40);
    // What a button does to run a main-manager operation by name.
    static std::function<void()> runsOperation(std::string operation);

    // An entry of a stacked list, `height` tall: a text field of several
    // lines that shows `hint` while it is empty.
    static platform::ui::TextInput& multiLineField(SceneObject& parent, std::string name, std::string hint,
                                                   float height);

    // A vertical scroll view filling `parent` below `topInset`, whose content
    // stacks its children and grows with them. Returns the content.
    static SceneObject& verticalScroll(SceneObject& parent, std::string name, float topInset);
    // An entry of fixed height for a stacked list.
    static SceneObject& stackedRow(SceneObject& parent, std::string name, float height);

    // A picture of one colour, made in the scene's picture registry.
    static platform::ui::Picture solidPicture(platform::ui::Scene& scene, int width, int height, Color color,
                                              std::string name);
};

} // namespace brazzly
