// Text inputs: focus by tap, typed text and keys, end of editing, the
// on-screen keyboard flag, and the limits a field puts on what it takes.

#include "UiTestSupport.h"

#include "platform/ui/PictureView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"

#include <gtest/gtest.h>

namespace platform::ui::testing {
namespace {

// Every test drives the field through queued input and whole frames. The two callbacks append to
// `changes` and `ended`, so a test can check how often and in what order they fired as well as the
// final text.
class TextInputTest : public SceneTest {
protected:
    TextInputTest()
    {
        SceneObject& object = box(canvas, "Email", 100, 1000, 800, 120);
        object.addComponent<PictureView>();
        input = &object.addComponent<TextInput>();
        view = &object.createChild("Text").addComponent<Text>();
        SceneObject& hint = object.createChild("Placeholder");
        placeholder = &hint.addComponent<Text>();
        placeholder->setText("E-mail address");
        input->setTextView(view);
        input->setPlaceholder(placeholder);
        input->onValueChanged = [this](const std::string& text) { changes.push_back(text); };
        input->onEndEdit = [this](const std::string& text) { ended.push_back(text); };
        box(canvas, "Elsewhere", 100, 100, 800, 120).addComponent<PictureView>();
        // Input comes before layout within a frame, so this one lets the new objects be laid out
        // before a test taps them.
        frame();
    }

    // The whole string travels as one event, and the tests count on one change notice for each
    // call.
    void type(const std::string& text)
    {
        runtime.queueInput(InputEvent::typed(text));
        frame();
    }
    void press(Key key)
    {
        runtime.queueInput(InputEvent::keyDown(key));
        runtime.queueInput(InputEvent::keyUp(key));
        frame();
    }

    // The centres of the two boxes: 100 + 800 / 2 = 500 across, and 1000 + 120 / 2 = 1060 or 100 +
    // 120 / 2 = 160 up.
    const Vec2 onField{500, 1060};
    const Vec2 elsewhere{500, 160};
    TextInput* input = nullptr;
    Text* view = nullptr;
    Text* placeholder = nullptr;
    std::vector<std::string> changes;
    std::vector<std::string> ended;
};

TEST_F(TextInputTest, ATapFocusesAndTypedTextGoesIn)
{
    // Text typed without focus has to be dropped, not held back: the exact comparison after the
    // tap would show any of it.
    type("ignored while nobody is focused");
    EXPECT_EQ(input->text(), "");

    tap(onField);
    EXPECT_TRUE(input->isFocused());
    EXPECT_EQ(scene.input().focusedInput(), input);
    EXPECT_TRUE(runtime.device().isKeyboardVisible());

    type("pit");
    type("master@example.org");
    EXPECT_EQ(input->text(), "pitmaster@example.org");
    EXPECT_EQ(view->text(), "pitmaster@example.org");
    EXPECT_FALSE(placeholder->object()->isActiveSelf());
    // Each notice carries the whole text so far, not just the piece that was added.
    EXPECT_EQ(changes, (std::vector<std::string>{"pit", "pitmaster@example.org"}));
    EXPECT_TRUE(ended.empty());
}

TEST_F(TextInputTest, TheFieldShowsItsWholeTextPastTheDisplayLimit)
{
    // "pitmaster" has nine letters against a limit of three. The test never calls
    // setShowsWholeText, so the full line depends on the field exempting its own view.
    scene.setTextDisplayLimit(3);
    view->setWrapping(false);
    input->setText("pitmaster");
    frame();
    ASSERT_EQ(view->lineCount(), 1);
    EXPECT_EQ(view->lines()[0].text, "pitmaster");
}

TEST_F(TextInputTest, EditingEndsOnEnterOrATapElsewhere)
{
    struct Case {
        const char* name;
        std::function<void()> finish;
    };
    // The point (1050, 1900) is on the 1080 x 1920 screen but right of both boxes, which end at x
    // = 900.
    const Case cases[] = {
        {"Enter", [&] { press(Key::Return); }},
        {"tap elsewhere", [&] { tap(elsewhere); }},
        {"tap on nothing", [&] { tap({1050, 1900}); }},
        {"the field goes away", [&] { input->object()->setActive(false); }},
    };
    for (const Case& c : cases) {
        // The reset keeps the cases independent of their order: one switches the object off, and
        // leftover text would mix with the new "ribs".
        input->object()->setActive(true);
        input->setText("");
        ended.clear();
        tap(onField);
        type("ribs");
        // Without this check a field that never took focus would pass the focus and keyboard
        // checks below.
        ASSERT_TRUE(input->isFocused()) << c.name;

        c.finish();

        EXPECT_FALSE(input->isFocused()) << c.name;
        EXPECT_FALSE(runtime.device().isKeyboardVisible()) << c.name;
        // Comparing the whole vector catches a second notice as well as a missing one.
        EXPECT_EQ(ended, std::vector<std::string>{"ribs"}) << c.name;
    }
}

TEST_F(TextInputTest, ATapOnTheFocusedFieldKeepsItFocused)
{
    tap(onField);
    tap(onField);
    EXPECT_TRUE(input->isFocused());
    EXPECT_TRUE(ended.empty());
}

TEST_F(TextInputTest, KeysMoveTheCaretAndDelete)
{
    tap(onField);
    type("brisket");
    // Home and Delete leave "risket", "B" makes "Brisket", End and Backspace give "Briske". Left
    // puts the caret at 5, so "k" lands before the "e" and the caret ends at 6.
    press(Key::Home);
    press(Key::Delete);
    type("B");
    press(Key::End);
    press(Key::Backspace);
    press(Key::Left);
    type("k");
    EXPECT_EQ(input->text(), "Briskke");
    EXPECT_EQ(input->caretPosition(), 6);

    // The caret counts characters, not bytes.
    input->setText("crème");
    EXPECT_EQ(input->caretPosition(), 5);
    // Two steps left take the caret from 5 to 3, just after "è"; Backspace must then remove both
    // of its bytes.
    press(Key::Left);
    press(Key::Left);
    press(Key::Backspace);
    EXPECT_EQ(input->text(), "crme");
}

TEST_F(TextInputTest, ANonInteractableFieldDoesNotFocus)
{
    input->setInteractable(false);
    tap(onField);
    EXPECT_FALSE(input->isFocused());
    EXPECT_FALSE(runtime.device().isKeyboardVisible());

    // Made interactable, the same tap opens it, with the caret where it was put.
    input->setText("note");
    input->setCaretPosition(0);
    input->setInteractable(true);
    tap(onField);
    type(">");
    EXPECT_EQ(input->text(), ">note");
}

TEST_F(TextInputTest, LimitsAndContentTypes)
{
    struct Case {
        const char* name;
        ContentType type;
        // Zero means no limit: the cases with 0 expect their text to go in at full length.
        int limit;
        std::string typed;
        std::string expectText;
        std::string expectShown;
    };
    const Case cases[] = {
        {"standard", ContentType::Standard, 0, "Hot & fast!", "Hot & fast!", "Hot & fast!"},
        {"character limit", ContentType::Standard, 5, "smoker", "smoke", "smoke"},
        {"limit counts characters", ContentType::Standard, 4, "crème", "crèm", "crèm"},
        {"e-mail drops what cannot be in an address", ContentType::Email, 0, "bbq fan@exa mple.org",
         "bbqfan@example.org", "bbqfan@example.org"},
        {"password shows stars", ContentType::Password, 0, "s3cret", "s3cret", "******"},
    };
    for (const Case& c : cases) {
        input->setText("");
        input->setContentType(c.type);
        input->setCharacterLimit(c.limit);
        tap(onField);
        // Everything arrives in one event, so filter and limit must work inside a string: "smoker"
        // under a limit of 5 still leaves "smoke".
        type(c.typed);
        EXPECT_EQ(input->text(), c.expectText) << c.name;
        EXPECT_EQ(view->text(), c.expectShown) << c.name;
        // Enter ends editing, so the next case starts from an unfocused field.
        press(Key::Return);
    }
}

TEST_F(TextInputTest, SettingTheTextTellsOnlyOfChanges)
{
    input->setText("Garlic");
    input->setText("Garlic");
    input->setTextWithoutNotify("Ginger");
    input->setText("");
    // The second "Garlic" changes nothing and "Ginger" is set silently; the empty string differs
    // from "Ginger", so it is reported.
    EXPECT_EQ(changes, (std::vector<std::string>{"Garlic", ""}));
    EXPECT_TRUE(placeholder->object()->isActiveSelf());
    EXPECT_EQ(view->text(), "");
}

TEST_F(TextInputTest, AMultiLineFieldTakesNewlines)
{
    input->setLineType(LineType::MultiLine);
    tap(onField);
    type("low");
    // In this line type Return goes into the text at the caret, where the default type would end
    // editing.
    press(Key::Return);
    type("and slow");
    EXPECT_EQ(input->text(), "low\nand slow");
    EXPECT_TRUE(input->isFocused());
}

} // namespace
} // namespace platform::ui::testing
