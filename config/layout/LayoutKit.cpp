/*
 * Assembles scene objects and platform UI components into the pieces the screen layouts are made
 * of. Most pieces come down to box(), which places a child by anchors and offsets; stackedRow()
 * instead leaves placing to the parent's stack and only states a height. Hidden panels get their
 * offset from the canvas width helpers. The functions keep no state and return references to what
 * they created, so callers can go on configuring it.
 */
#include "config/layout/LayoutKit.h"

#include "app/dinevoManager.h"
#include "platform/image/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Scene.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/VerticalStack.h"

#include <algorithm>
#include <cmath>

namespace brazzly {

using platform::ui::Alignment;

namespace {

// Converts a screen width in pixels to layout units by dividing by the scaler's factor: 1440
// pixels at a factor of 1.5 are 960 units. Without a scaler on the root, or with a factor that is
// not positive, the pixel width is used as it is, which also avoids dividing by zero.
float canvasWidthFor(LayoutKit::SceneObject& object, LayoutKit::Vec2 screen)
{
    const auto* scaler = object.root().getComponent<platform::ui::CanvasScaler>();
    float scale = scaler ? scaler->scaleFactorFor(screen) : 1.0f;
    return scale > 0 ? screen.x / scale : screen.x;
}

} // namespace

float LayoutKit::canvasWidthOf(SceneObject& object)
{
    return canvasWidthFor(object, object.scene().screenSize());
}

float LayoutKit::widestCanvasWidthOf(SceneObject& object)
{
    Vec2 screen = object.scene().screenSize();
    // Measures the screen as it is and with its sides swapped. With no scaler, a 1080 by 2400
    // screen gives 2400 either way up, and offScreenOffsetFor then returns 2420.
    return std::max(canvasWidthFor(object, screen), canvasWidthFor(object, {screen.y, screen.x}));
}

float LayoutKit::offScreenOffsetFor(SceneObject& content)
{
    return widestCanvasWidthOf(content) + offScreenGap;
}

LayoutKit::SceneObject& LayoutKit::hiddenPanel(SceneObject& content, std::string name)
{
    float away = offScreenOffsetFor(content);
    // Shifting both corners by the same amount keeps the panel as wide as the content. The offset
    // is worked out once, when the panel is built.
    return box(content, std::move(name), {0, 0}, {1, 1}, {away, 0}, {away, 0});
}

// Offsets count from the anchors, with y pointing up. Anchors {0, 0} and {1, 1} with offsets {24,
// 16} and {-24, -16} leave a border of 24 at the sides and 16 above and below; where both anchors
// are equal, the offsets alone give the size.
LayoutKit::SceneObject& LayoutKit::box(SceneObject& parent, std::string name, Vec2 anchorMin, Vec2 anchorMax,
                                       Vec2 offsetMin, Vec2 offsetMax)
{
    SceneObject& object = parent.createChild(std::move(name));
    object.setAnchors(anchorMin, anchorMax);
    object.setOffsetMin(offsetMin);
    object.setOffsetMax(offsetMax);
    return object;
}

LayoutKit::SceneObject& LayoutKit::filling(SceneObject& parent, std::string name)
{
    return box(parent, std::move(name), {0, 0}, {1, 1});
}

LayoutKit::SceneObject& LayoutKit::topBar(SceneObject& parent, std::string name, float height)
{
    // Both anchors lie on the parent's top edge, so a height of 180 makes the bar reach from that
    // edge to 180 below it.
    return box(parent, std::move(name), {0, 1}, {1, 1}, {0, -height}, {0, 0});
}

platform::ui::PictureView& LayoutKit::background(SceneObject& object, Color color)
{
    auto& picture = object.addComponent<platform::ui::PictureView>();
    picture.setColor(color);
    return picture;
}

// The text gets a child object of its own, so one parent can hold several labels on the same area,
// as multiLineField does.
platform::ui::Text& LayoutKit::label(SceneObject& parent, std::string name, std::string text, int fontSize,
                                     Alignment alignment, Color color)
{
    SceneObject& object = filling(parent, std::move(name));
    auto& label = object.addComponent<platform::ui::Text>();
    label.setText(std::move(text));
    label.setFontSize(fontSize);
    label.setAlignment(alignment);
    label.setColor(color);
    return label;
}

// onClick may be empty; callers that need the finished component first set it later on the
// returned button.
platform::ui::Button& LayoutKit::button(SceneObject& parent, std::string name, std::string text,
                                        std::function<void()> onClick, Color face, Color textColor, int fontSize)
{
    SceneObject& object = filling(parent, std::move(name));
    background(object, face);
    auto& button = object.addComponent<platform::ui::Button>();
    button.onClick = std::move(onClick);
    label(object, "Label", std::move(text), fontSize, Alignment::MiddleCenter, textColor);
    return button;
}

std::function<void()> LayoutKit::runsOperation(std::string operation)
{
    return [operation = std::move(operation)] {
        // The manager is looked up at each press, not when the handler is made, so a layout can be
        // built before the manager exists. A press without one does nothing.
        if (dinevoManager::instance)
            dinevoManager::instance->InvokeAction(operation);
    };
}

platform::ui::TextInput& LayoutKit::multiLineField(SceneObject& parent, std::string name, std::string hint,
                                                  float height)
{
    SceneObject& row = stackedRow(parent, std::move(name), height);
    background(row, field);
    auto& input = row.addComponent<platform::ui::TextInput>();
    // The typed text and the hint both fill this area from its upper left corner, so the hint
    // stands where typing will begin.
    SceneObject& textArea = box(row, "Text", {0, 0}, {1, 1}, {24, 16}, {-24, -16});
    auto& view = label(textArea, "Value", "", 40, Alignment::UpperLeft);
    view.setWrapping(true);
    auto& placeholder = label(textArea, "Placeholder", std::move(hint), 40, Alignment::UpperLeft, quietInk);
    input.setTextView(&view);
    input.setPlaceholder(&placeholder);
    input.setLineType(platform::ui::LineType::MultiLine);
    return input;
}

// Makes two nested objects: the outer view clips and scrolls, while the inner content holds the
// rows. Callers get the content and can reach the view as its parent.
LayoutKit::SceneObject& LayoutKit::verticalScroll(SceneObject& parent, std::string name, float topInset)
{
    SceneObject& view = box(parent, std::move(name), {0, 0}, {1, 1}, {0, 0}, {0, -topInset});
    view.addComponent<platform::ui::ClipMask>();

    SceneObject& content = box(view, "Content", {0, 1}, {1, 1});
    // With the pivot on the top edge, the content grows downwards when the fitter changes its
    // height, and the first row stays in place.
    content.setPivot({0.5f, 1});
    auto& stack = content.addComponent<platform::ui::VerticalStack>();
    stack.setPadding({margin, margin, margin, margin});
    stack.setSpacing(margin);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    // Rows keep the heights they ask for instead of being stretched to share spare space.
    stack.setChildForceExpandHeight(false);
    auto& fitter = content.addComponent<platform::ui::ContentSizeFitter>();
    fitter.setVerticalFit(platform::ui::FitMode::PreferredSize);

    auto& scroll = view.addComponent<platform::ui::ScrollView>();
    scroll.setContent(&content);
    scroll.setVertical(true);
    scroll.setHorizontal(false);
    return content;
}

LayoutKit::SceneObject& LayoutKit::stackedRow(SceneObject& parent, std::string name, float height)
{
    SceneObject& row = parent.createChild(std::move(name));
    auto& element = row.addComponent<platform::ui::LayoutElement>();
    // Equal minimum and preferred heights keep the row from shrinking or growing. They take effect
    // only under a stack that controls its children's height.
    element.setMinHeight(height);
    element.setPreferredHeight(height);
    return row;
}

platform::ui::Picture LayoutKit::solidPicture(platform::ui::Scene& scene, int width, int height, Color color,
                                              std::string name)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    // The width and height have to be set first, since byteSize() depends on them.
    image.rgba.resize(image.byteSize());
    // Expects a channel from 0 to 1, the range that fits a byte: 1 becomes 255, and 0.5 gives
    // 127.5, which rounds to 128.
    auto channel = [](float value) { return static_cast<std::uint8_t>(std::lround(value * 255.0f)); };
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = channel(color.r);
        image.rgba[i + 1] = channel(color.g);
        image.rgba[i + 2] = channel(color.b);
        image.rgba[i + 3] = channel(color.a);
    }
    return scene.pictures().add(std::move(image), std::move(name));
}

} // namespace brazzly
