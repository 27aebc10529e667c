/*
 * Keeps the chosen index within the options and builds the open list from ordinary scene objects.
 * show() adds a full-canvas blocker and then the list under the canvas root, one button per
 * option. A row's button goes through choose() to setValue(), which refreshes the caption before
 * onValueChanged runs. hide() destroys both objects, and also runs when the dropdown becomes
 * inactive or is destroyed.
 */
#include "platform/ui/Dropdown.h"

#include "platform/ui/Button.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalStack.h"

#include <algorithm>

namespace platform::ui {

void Dropdown::setOptions(std::vector<std::string> options)
{
    m_options = std::move(options);
    int before = m_value;
    // The old index is kept where it fits: 5 with three options left becomes 2, and -1 becomes 0,
    // so the first options to arrive select and report the first one.
    m_value = m_options.empty() ? -1 : std::clamp(m_value, 0, static_cast<int>(m_options.size()) - 1);
    refreshCaption();
    if (m_value != before && onValueChanged) {
        // A copy is called, so a handler that assigns a new onValueChanged does not replace the
        // function while it runs.
        auto handler = onValueChanged;
        handler(m_value);
    }
}

void Dropdown::addOptions(const std::vector<std::string>& options)
{
    std::vector<std::string> all = m_options;
    all.insert(all.end(), options.begin(), options.end());
    setOptions(std::move(all));
}

void Dropdown::setValue(int value)
{
    int before = m_value;
    setValueWithoutNotify(value);
    if (m_value != before && onValueChanged) {
        auto handler = onValueChanged;
        handler(m_value);
    }
}

void Dropdown::setValueWithoutNotify(int value)
{
    m_value = m_options.empty() ? -1 : std::clamp(value, 0, static_cast<int>(m_options.size()) - 1);
    refreshCaption();
}

std::string Dropdown::captionText() const
{
    if (m_value < 0 || m_value >= static_cast<int>(m_options.size()))
        return {};
    return m_options[static_cast<std::size_t>(m_value)];
}

void Dropdown::setCaption(Text* caption)
{
    m_caption = caption ? WeakRef<Text>(*caption) : WeakRef<Text>();
    refreshCaption();
}

void Dropdown::refreshCaption()
{
    if (Text* caption = m_caption.get())
        caption->setText(captionText());
}

// Read when show() builds the rows; a list already open keeps its colours.
void Dropdown::setItemColors(Color background, Color text)
{
    m_itemBackground = background;
    m_itemText = text;
}

void Dropdown::onPointerClick(const PointerEvent&)
{
    if (isInteractable())
        show();
}

void Dropdown::show()
{
    if (isExpanded() || !object() || m_options.empty())
        return;
    SceneObject& canvas = object()->root();
    Rect at = object()->canvasRect();

    // A clear sheet over the whole canvas: a tap beside the list closes it.
    SceneObject& blocker = canvas.createChild("Dropdown Blocker");
    blocker.stretchToParent();
    blocker.addComponent<PictureView>().setColor(Color::clear());
    // The blocker hangs under the canvas root, not under the dropdown, so its button holds a weak
    // reference and does nothing once the dropdown is gone.
    WeakRef<Dropdown> self(*this);
    blocker.addComponent<Button>().onClick = [self] {
        if (Dropdown* dropdown = self.get())
            dropdown->hide();
    };

    float height = m_itemHeight * static_cast<float>(m_options.size());
    // at.y is the dropdown's lower edge, with y growing upwards. At 250, three rows of 100 would
    // end at -50, so the list opens upwards from the top edge instead.
    bool roomBelow = at.y - height >= 0;
    SceneObject& list = canvas.createChild("Dropdown List");
    list.setAnchors({0, 0}, {0, 0});
    list.setPivot({0, roomBelow ? 1.0f : 0.0f});
    list.setSizeDelta({at.width, height});
    list.setAnchoredPosition({at.x, roomBelow ? at.y : at.top()});
    list.addComponent<PictureView>().setColor(m_itemBackground);
    auto& stack = list.addComponent<VerticalStack>();
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    stack.setChildForceExpandHeight(false);
    for (int i = 0; i < static_cast<int>(m_options.size()); ++i)
        addItem(list, i);

    m_blocker = ObjectRef(blocker);
    m_list = ObjectRef(list);
}

void Dropdown::addItem(SceneObject& list, int index)
{
    const std::string& option = m_options[static_cast<std::size_t>(index)];
    SceneObject& item = list.createChild("Item " + std::to_string(index) + ": " + option);
    item.addComponent<PictureView>().setColor(m_itemBackground);
    item.addComponent<LayoutElement>().setPreferredHeight(m_itemHeight);
    WeakRef<Dropdown> self(*this);
    item.addComponent<Button>().onClick = [self, index] {
        if (Dropdown* dropdown = self.get())
            dropdown->choose(index);
    };
    SceneObject& label = item.createChild("Item Label");
    label.stretchToParent();
    label.setOffsetMin({20, 0});
    label.setOffsetMax({-20, 0});
    Text& text = label.addComponent<Text>();
    text.setText(option);
    text.setFontSize(m_itemFontSize);
    text.setColor(m_itemText);
    text.setWrapping(false);
    text.setAlignment(Alignment::MiddleLeft);
    text.setFontStyle(index == m_value ? FontStyle::Bold : FontStyle::Regular);
}

void Dropdown::choose(int index)
{
    // Closing comes first, so a handler run by setValue() can call show() again without that new
    // list being closed here.
    hide();
    setValue(index);
}

void Dropdown::hide()
{
    if (SceneObject* list = m_list.get())
        list->destroy();
    if (SceneObject* blocker = m_blocker.get())
        blocker->destroy();
    // With both references emptied, a second call does nothing.
    m_list.reset();
    m_blocker.reset();
}

// The caption is the one reference to repoint, since clone() leaves the copy without list or
// blocker.
void Dropdown::remapReferences(const CloneMap& map) { map.remap(m_caption); }

std::unique_ptr<SceneComponent> Dropdown::clone() const
{
    // The copy starts closed: the open list belongs to the original.
    auto copy = std::make_unique<Dropdown>(*this);
    copy->m_list.reset();
    copy->m_blocker.reset();
    return copy;
}

} // namespace platform::ui
