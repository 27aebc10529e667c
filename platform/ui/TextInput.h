#pragma once
// A text field. A tap focuses it when it is interactable: the on-screen
// keyboard shows and typed text goes in at the caret. Enter (in a one-line
// field), a tap anywhere else, or deactivate() ends the editing: the keyboard
// hides and onEndEdit runs. Every change of the text, typed or set, runs
// onValueChanged.
//
// The field shows its text through a Text widget (the text view; dots for a
// password) and shows the placeholder's object only while the text is empty.
// The caret counts characters (code points) from the start.

#include "platform/runtime/Key.h"
#include "platform/runtime/WeakRef.h"
#include "platform/ui/ClickHandler.h"
#include "platform/ui/Selectable.h"

#include <functional>
#include <string>

namespace platform::ui {

class Text;

enum class ContentType { Standard, Email, Password };
enum class LineType { SingleLine, MultiLine };

class TextInput : public Selectable, public ClickHandler {
public:
    std::function<void(const std::string& text)> onValueChanged;
    std::function<void(const std::string& text)> onEndEdit;

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    void setTextWithoutNotify(std::string text);

    Text* textView() const { return m_textView.get(); }
    void setTextView(Text* view);
    Text* placeholder() const { return m_placeholder.get(); }
    void setPlaceholder(Text* placeholder);

    // Most characters the text may hold; 0 for no limit.
    int characterLimit() const { return m_characterLimit; }
    void setCharacterLimit(int limit);
    ContentType contentType() const { return m_contentType; }
    void setContentType(ContentType type);
    LineType lineType() const { return m_lineType; }
    void setLineType(LineType type) { m_lineType = type; }

    bool isFocused() const { return m_focused; }
    // Focuses the field as a tap would (nothing when not interactable).
    void activate();
    // Ends the editing, if it is being edited.
    void deactivate();

    int caretPosition() const { return m_caret; }
    void setCaretPosition(int position);

    // --- From the input router ----------------------------------------------------
    void typeText(const std::string& utf8);
    void pressKey(Key key);
    void onPointerClick(const PointerEvent& event) override;

    void onBecameInactive() override { deactivate(); }
    void onDestroy() override { deactivate(); }

    std::unique_ptr<SceneComponent> clone() const override;
    void remapReferences(const CloneMap& map) override;

private:
    friend class InputRouter;
    void focusChanged(bool focused);
    void changed();
    void refreshView();
    bool accepts(char32_t character) const;
    int characterCount() const;

    std::string m_text;
    int m_caret = 0;
    WeakRef<Text> m_textView;
    WeakRef<Text> m_placeholder;
    int m_characterLimit = 0;
    ContentType m_contentType = ContentType::Standard;
    LineType m_lineType = LineType::SingleLine;
    bool m_focused = false;
};

} // namespace platform::ui
