// The dropdown: its caption, its value, and choosing an option by tapping
// the list it opens.

#include "UiTestSupport.h"

#include "platform/ui/Dropdown.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

namespace platform::ui::testing {
namespace {

class DropdownTest : public SceneTest {
protected:
    // The box spans x 100 to 700 and y 1500 to 1600, so the taps at (400, 1550) hit its centre.
    // The callback is attached after the options are set, which keeps the setup out of the
    // recorded values.
    DropdownTest()
    {
        SceneObject& object = box(canvas, "Category", 100, 1500, 600, 100);
        object.addComponent<PictureView>();
        dropdown = &object.addComponent<Dropdown>();
        caption = &object.createChild("Caption").addComponent<Text>();
        dropdown->setCaption(caption);
        dropdown->setOptions({"Meat", "Vegetables", "Spices", "Other"});
        dropdown->onValueChanged = [this](int value) { values.push_back(value); };
        frame();
    }

    // The visible text of an option in the open list.
    const VisibleText* shown(const std::string& text)
    {
        // Kept in a member because the returned pointer points into it. The next call replaces the
        // list, so a pointer from an earlier call must not be used after that.
        m_texts = scene.visibleTexts();
        for (const VisibleText& t : m_texts) {
            // The caption can show the same words as an option, so its object is skipped to find
            // entries of the list alone.
            if (t.string == text && t.object != caption->object())
                return &t;
        }
        return nullptr;
    }

    Dropdown* dropdown = nullptr;
    Text* caption = nullptr;
    std::vector<int> values;

private:
    std::vector<VisibleText> m_texts;
};

TEST_F(DropdownTest, TheCaptionShowsTheChosenOption)
{
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_EQ(caption->text(), "Meat");

    dropdown->setValue(static_cast<int>(dropdown->options().size()) - 1);
    EXPECT_EQ(dropdown->captionText(), "Other");
    EXPECT_EQ(caption->text(), "Other");
    dropdown->setValue(3);
    dropdown->setValue(99); // past the end: the last one, no change
    dropdown->setValueWithoutNotify(1);
    // One entry from four calls: the first goes from 0 to 3 and notifies, 3 again changes nothing,
    // 99 is clamped to 3, and the last is silent by design.
    EXPECT_EQ(values, std::vector<int>{3});

    dropdown->clearOptions();
    // Without options there is no valid index, so the value is -1 rather than 0.
    EXPECT_EQ(dropdown->value(), -1);
    EXPECT_EQ(dropdown->captionText(), "");
}

TEST_F(DropdownTest, TappingOpensTheListAndAnOptionChoosesIt)
{
    tap({400, 1550});
    ASSERT_TRUE(dropdown->isExpanded());
    frame(); // the list is laid out

    const VisibleText* spices = shown("Spices");
    ASSERT_NE(spices, nullptr);
    // y grows upwards, so below means less than 1500, the bottom edge of the dropdown.
    EXPECT_LT(spices->screenRect.top(), 1500) << "the list opens below the dropdown";
    tap(spices->screenRect.center());

    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(caption->text(), "Spices");
    // A single notification: neither opening nor closing the list reports a value.
    EXPECT_EQ(values, std::vector<int>{2});
    frame();
    EXPECT_EQ(shown("Vegetables"), nullptr) << "the list is gone";
}

TEST_F(DropdownTest, ATapBesideTheOpenListClosesItUnchanged)
{
    dropdown->show();
    frame();
    // Well to the right of the dropdown, whose right edge is at 700.
    tap({1000, 100});
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_TRUE(values.empty());
}

TEST_F(DropdownTest, ANonInteractableDropdownStaysClosed)
{
    dropdown->setInteractable(false);
    tap({400, 1550});
    EXPECT_FALSE(dropdown->isExpanded());
}

} // namespace
} // namespace platform::ui::testing
