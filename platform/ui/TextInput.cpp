/*
 * Edits a string at a caret counted in code points and mirrors it into the view and placeholder. A
 * click asks the scene's input to focus the field, and focusChanged() records the result;
 * typeText() and pressKey() do nothing without focus. An edit updates the text and caret, then the
 * view, and runs onValueChanged last, so a handler finds the field consistent.
 */
#include "platform/ui/TextInput.h"

#include "platform/ui/CloneMap.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/Utf8.h"

#include <algorithm>
#include <string_view>

namespace platform::ui {

namespace {

bool isEmailCharacter(char32_t c)
{
    static constexpr std::string_view specials = "!#$%&'*+-/=?^_`{|}~.@";
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The range check comes before the narrowing cast, which could turn a larger code point into
    // an ASCII one: U+0140 would become '@'.
    return c < 0x80 && specials.find(static_cast<char>(c)) != std::string_view::npos;
}

// Keeps the first `limit` characters.
std::string cut(std::string text, int limit)
{
    if (limit > 0)
        text.resize(Utf8::byteOffset(text, limit));
    return text;
}

} // namespace

void TextInput::setText(std::string text)
{
    std::string before = m_text;
    setTextWithoutNotify(std::move(text));
    // Compared after the cut: with a limit of 3, setting "abcd" over "abc" leaves "abc" and
    // notifies nobody, though the caret still moves to the end.
    if (m_text != before)
        changed();
}

void TextInput::setTextWithoutNotify(std::string text)
{
    // Only the length limit applies here; accepts() filters typed text alone.
    m_text = cut(std::move(text), m_characterLimit);
    m_caret = characterCount();
    refreshView();
}

void TextInput::setTextView(Text* view)
{
    m_textView = view ? WeakRef<Text>(*view) : WeakRef<Text>();
    // The caret counts in the whole text, so the view must not cut it.
    if (view)
        view->setShowsWholeText(true);
    refreshView();
}

void TextInput::setPlaceholder(Text* placeholder)
{
    m_placeholder = placeholder ? WeakRef<Text>(*placeholder) : WeakRef<Text>();
    refreshView();
}

void TextInput::setCharacterLimit(int limit)
{
    m_characterLimit = std::max(0, limit);
    // Setting the text to itself cuts it to the new limit and reports the change.
    if (m_characterLimit > 0 && characterCount() > m_characterLimit)
        setText(m_text);
}

void TextInput::setContentType(ContentType type)
{
    m_contentType = type;
    refreshView();
}

int TextInput::characterCount() const { return Utf8::length(m_text); }

void TextInput::setCaretPosition(int position) { m_caret = std::clamp(position, 0, characterCount()); }

void TextInput::activate()
{
    if (isInteractable() && scene())
        scene()->input().focus(*this);
}

void TextInput::deactivate()
{
    // Also reached when the field becomes inactive or is destroyed. Without the focus check, an
    // idle field would take the focus away from another one.
    if (m_focused && scene())
        scene()->input().unfocus();
}

void TextInput::focusChanged(bool focused)
{
    m_focused = focused;
    m_caret = std::clamp(m_caret, 0, characterCount());
    if (!focused && onEndEdit) {
        // Runs a copy, so that a handler may replace or clear onEndEdit without destroying the
        // function being executed.
        auto handler = onEndEdit;
        handler(m_text);
    }
}

void TextInput::onPointerClick(const PointerEvent&) { activate(); }

bool TextInput::accepts(char32_t c) const
{
    if (c < 0x20 || c == 0x7F)
        return false;
    if (m_contentType == ContentType::Email)
        return isEmailCharacter(c);
    return true;
}

// Gathers the accepted characters and inserts them together, so one call runs onValueChanged at
// most once. In a single-line field "ab\ncd" inserts "ab", drops the rest and ends the editing.
void TextInput::typeText(const std::string& utf8)
{
    if (!m_focused)
        return;
    std::string insert;
    int count = characterCount();
    bool endEdit = false;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 1;
        char32_t c = Utf8::decode(utf8, at, length);
        at += length;
        bool newline = c == '\n' || c == '\r';
        if (newline && m_lineType == LineType::SingleLine) {
            endEdit = true;
            break;
        }
        // Newlines bypass accepts(), which would refuse them as control characters.
        if (!newline && !accepts(c))
            continue;
        if (m_characterLimit > 0 && count >= m_characterLimit)
            break;
        Utf8::append(insert, newline ? U'\n' : c);
        ++count;
    }
    if (!insert.empty()) {
        // The caret counts characters but insert() takes bytes, hence the conversion.
        m_text.insert(Utf8::byteOffset(m_text, m_caret), insert);
        m_caret += Utf8::length(insert);
        refreshView();
        changed();
    }
    // Ends the editing after the insertion, so that onEndEdit receives the text just typed.
    if (endEdit)
        deactivate();
}

void TextInput::pressKey(Key key)
{
    if (!m_focused)
        return;
    int count = characterCount();
    switch (key) {
    case Key::Backspace:
        if (m_caret > 0) {
            // Erases the whole byte range of one code point: in "aé" with the caret at 2, bytes 1
            // to 3 go and the caret becomes 1.
            std::size_t from = Utf8::byteOffset(m_text, m_caret - 1);
            std::size_t to = Utf8::byteOffset(m_text, m_caret);
            m_text.erase(from, to - from);
            --m_caret;
            refreshView();
            changed();
        }
        break;
    case Key::Delete:
        if (m_caret < count) {
            std::size_t from = Utf8::byteOffset(m_text, m_caret);
            std::size_t to = Utf8::byteOffset(m_text, m_caret + 1);
            m_text.erase(from, to - from);
            refreshView();
            changed();
        }
        break;
    case Key::Left:
        m_caret = std::max(0, m_caret - 1);
        break;
    case Key::Right:
        m_caret = std::min(count, m_caret + 1);
        break;
    case Key::Home:
        m_caret = 0;
        break;
    case Key::End:
        m_caret = count;
        break;
    case Key::Return:
        // Goes through typeText() so that the character limit holds for newlines too.
        if (m_lineType == LineType::MultiLine)
            typeText("\n");
        else
            deactivate();
        break;
    default:
        break;
    }
}

void TextInput::changed()
{
    if (onValueChanged) {
        auto handler = onValueChanged;
        handler(m_text);
    }
}

void TextInput::refreshView()
{
    if (Text* view = m_textView.get()) {
        // One star per code point keeps the caret's index valid in the view.
        if (m_contentType == ContentType::Password)
            view->setText(std::string(static_cast<std::size_t>(characterCount()), '*'));
        else
            view->setText(m_text);
    }
    if (Text* placeholder = m_placeholder.get()) {
        SceneObject* shown = placeholder->object();
        // A placeholder on the field's own object is left alone, since hiding it would switch off
        // the field itself.
        if (shown && shown != object())
            shown->setActive(m_text.empty());
    }
}

std::unique_ptr<SceneComponent> TextInput::clone() const
{
    auto copy = std::make_unique<TextInput>(*this);
    // Focus stays with the original; the copy keeps its text, caret and handlers.
    copy->m_focused = false;
    return copy;
}

void TextInput::remapReferences(const CloneMap& map)
{
    map.remap(m_textView);
    map.remap(m_placeholder);
}

} // namespace platform::ui
