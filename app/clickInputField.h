#pragma once
// Makes a text field inside a scrolling page (the recipe notes) scroll with
// the page on a drag and become editable only on a tap. At rest the field is
// not interactable, so a drag that starts on it moves the page; a tap makes
// it interactable and tells the recipe details panel that the notes are
// being edited. Its end of editing turns it back half a second later.

#include "platform/ui/ClickHandler.h"
#include "platform/ui/DragHandler.h"
#include "platform/ui/PressHandler.h"
#include "platform/ui/SceneComponent.h"

namespace platform::ui {
class ScrollView;
class TextInput;
} // namespace platform::ui

namespace brazzly {

class clickInputField : public platform::ui::SceneComponent,
                        public platform::ui::PressHandler,
                        public platform::ui::DragHandler {
public:
    bool dragging = false;
    // The scroll view around the field, found among its parents.
    platform::ui::ScrollView* _scrollrect = nullptr;
    // The text field on the same object.
    platform::ui::TextInput* _self = nullptr;

    void awake() override;
    bool runOperation(std::string_view name) override;
    bool receivesHits() const override { return true; }

    void onPointerDown(const platform::ui::PointerEvent& event) override;
    void onPointerUp(const platform::ui::PointerEvent& event) override;
    void onBeginDrag(const platform::ui::PointerEvent& event) override;
    void onDrag(const platform::ui::PointerEvent& event) override;
    void onEndDrag(const platform::ui::PointerEvent& event) override;

    // Bound to the field's end of editing.
    void turnOffInteractable();
    void resetInputfield();

    std::unique_ptr<platform::ui::SceneComponent> clone() const override
    {
        return std::make_unique<clickInputField>(*this);
    }
    void remapReferences(const platform::ui::CloneMap& map) override;
};

} // namespace brazzly
