#pragma once
// A choice among options. The caption text shows the chosen option. A tap
// (or show()) opens the list of options over everything else on its canvas,
// just below the dropdown (above it when there is no room below); tapping an
// option chooses it and closes the list, tapping beside the list closes it.
// Every change of the value runs onValueChanged with the new index.

#include "platform/runtime/WeakRef.h"
#include "platform/ui/ClickHandler.h"
#include "platform/ui/Color.h"
#include "platform/ui/ObjectRef.h"
#include "platform/ui/Selectable.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

class Text;

class Dropdown : public Selectable, public ClickHandler {
public:
    std::function<void(int value)> onValueChanged;

    const std::vector<std::string>& options() const { return m_options; }
    void setOptions(std::vector<std::string> options);
    void addOptions(const std::vector<std::string>& options);
    void clearOptions() { setOptions({}); }

    // Index of the chosen option; -1 when there are no options.
    int value() const { return m_value; }
    void setValue(int value);
    void setValueWithoutNotify(int value);
    // The chosen option's text, or "" when there is none.
    std::string captionText() const;
    Text* caption() const { return m_caption.get(); }
    void setCaption(Text* caption);

    void show();
    void hide();
    bool isExpanded() const { return static_cast<bool>(m_list); }
    // The open list's object (for tests and drivers), or null.
    SceneObject* list() const { return m_list.get(); }

    // How the list looks: the height of each option row in canvas units,
    // the size of its text, its colours.
    void setItemHeight(float height) { m_itemHeight = height; }
    void setItemFontSize(int size) { m_itemFontSize = size; }
    void setItemColors(Color background, Color text);

    void onPointerClick(const PointerEvent& event) override;
    void onBecameInactive() override { hide(); }
    void onDestroy() override { hide(); }

    std::unique_ptr<SceneComponent> clone() const override;
    void remapReferences(const CloneMap& map) override;

private:
    void choose(int index);
    void refreshCaption();
    void addItem(SceneObject& list, int index);

    std::vector<std::string> m_options;
    int m_value = -1;
    WeakRef<Text> m_caption;
    ObjectRef m_list;
    ObjectRef m_blocker;
    float m_itemHeight = 100;
    int m_itemFontSize = 40;
    Color m_itemBackground = Color::white();
    Color m_itemText = Color::black();
};

} // namespace platform::ui
