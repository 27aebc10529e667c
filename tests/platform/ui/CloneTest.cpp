// Copying templates: the subtree, its components and their settings, and
// references inside the copy pointing at the copy's own objects.

#include "UiTestSupport.h"

#include "platform/runtime/DebugLogCapture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CloneMap.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

#include <gtest/gtest.h>

namespace platform::ui::testing {
namespace {

// An app component that opts in: copies itself and repoints its label.
class Cell : public SceneComponent {
public:
    // The copy constructor takes over every field as it is, so right after this call the copy's
    // label still points at the template's Text. remapReferences has to run afterwards to correct
    // it.
    std::unique_ptr<SceneComponent> clone() const override { return std::make_unique<Cell>(*this); }
    // Swaps the pointer for its counterpart in the copy if the target was cloned too, and leaves
    // it alone otherwise. A pointer field added to this class needs its own line here, or copies
    // will keep pointing into the template.
    void remapReferences(const CloneMap& map) override { map.remap(label); }
    void awake() override { ++awakeCount; }

    Text* label = nullptr;
    int id = -1;
    int awakeCount = 0;
};

// An app component that does not.
class Plain : public SceneComponent {};

class CloneTest : public SceneTest {
protected:
    // Builds one template with the three kinds of reference that cloning must repoint: an app
    // component's own pointer, a toggle's check mark and a scroll view's content.
    CloneTest()
    {
        // A row template: a cell with a label, a tick box with its check
        // mark, and a little scroll area.
        row.setActive(false);
        row.addComponent<LayoutElement>().setMinHeight(412);
        SceneObject& cellObject = row.createChild("Cell");
        Text& label = cellObject.createChild("Label").addComponent<Text>();
        label.setText("template");
        label.setFontSize(30);
        // awake() runs on adding even though the row is inactive, so the template's count is
        // already 1 when it gets cloned.
        Cell& cell = cellObject.addComponent<Cell>();
        cell.label = &label;
        cell.id = 7;
        SceneObject& tick = row.createChild("Tick");
        Toggle& toggle = tick.addComponent<Toggle>();
        toggle.setCheckMark(&tick.createChild("Mark"));
        toggle.setOn(true);
        SceneObject& area = row.createChild("Area");
        area.addComponent<ScrollView>().setContent(&area.createChild("Content"));
        // The handler captures the fixture, not the button, so a copied handler adds to the same
        // counter as the template's.
        row.addComponent<Button>().onClick = [this] { ++clicks; };
    }

    // Initialised before the constructor body runs, which is why the body can use it although it
    // is declared further down.
    SceneObject& row = canvas.createChild("RowTemplate");
    int clicks = 0;
};

TEST_F(CloneTest, CopiesTheSubtreeWithItsComponentsAndSettings)
{
    SceneObject& content = canvas.createChild("List");
    SceneObject& copy = row.clone(&content);

    EXPECT_EQ(copy.parent(), &content);
    EXPECT_EQ(copy.name(), "RowTemplate");
    EXPECT_FALSE(copy.isActiveSelf()) << "copied as it was: inactive";
    // The asserts stop the test here, since the lines after them would follow null pointers or
    // look for missing children.
    ASSERT_EQ(copy.childCount(), 3);
    ASSERT_NE(copy.getComponent<LayoutElement>(), nullptr);
    EXPECT_EQ(copy.getComponent<LayoutElement>()->minHeight(), 412);

    Text* label = copy.find("Cell/Label")->getComponent<Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "template");
    EXPECT_EQ(label->fontSize(), 30);
    Cell* cell = copy.find("Cell")->getComponent<Cell>();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->id, 7);
    EXPECT_EQ(cell->awakeCount, 2) << "copied as 1, then the copy's own creation step";

    // The copy's button does what the template's does.
    copy.getComponent<Button>()->click();
    EXPECT_EQ(clicks, 0) << "not interactable while inactive";
    copy.setActive(true);
    copy.getComponent<Button>()->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(CloneTest, ReferencesInsideTheCopyPointAtTheCopy)
{
    SceneObject& copy = row.clone(&canvas);

    Cell* cell = copy.find("Cell")->getComponent<Cell>();
    EXPECT_EQ(cell->label, copy.find("Cell/Label")->getComponent<Text>());

    Toggle* toggle = copy.find("Tick")->getComponent<Toggle>();
    EXPECT_EQ(toggle->checkMark(), copy.find("Tick/Mark"));
    // Switching the copy off shows which mark its toggle really drives: the copy's must hide while
    // the template's, on since the constructor, stays visible.
    toggle->setOn(false);
    EXPECT_FALSE(copy.find("Tick/Mark")->isActiveSelf());
    EXPECT_TRUE(row.find("Tick/Mark")->isActiveSelf()) << "the template's mark is untouched";

    ScrollView* area = copy.find("Area")->getComponent<ScrollView>();
    EXPECT_EQ(area->content(), copy.find("Area/Content"));
    // What layout and drawing look at is the copy's own too.
    EXPECT_EQ(copy.find("Area")->widgets().scrollView, area);
    EXPECT_EQ(copy.find("Cell/Label")->widgets().text, cell->label);
    EXPECT_EQ(copy.widgets().layoutElement, copy.getComponent<LayoutElement>());
    // The row's label sits two levels down. The widgets of an object cover its own components, not
    // those of its descendants.
    EXPECT_EQ(copy.widgets().text, nullptr);
    EXPECT_EQ(row.find("Area")->getComponent<ScrollView>()->content(), row.find("Area/Content"));

    // Changing the copy leaves the template alone.
    cell->label->setText("Brisket");
    EXPECT_EQ(row.find("Cell/Label")->getComponent<Text>()->text(), "template");
}

TEST_F(CloneTest, ReferencesOutsideTheCopyStay)
{
    Text& title = canvas.createChild("Title").addComponent<Text>();
    // Must be set before cloning. The title is no descendant of the row, so the copy has no
    // counterpart for it and the pointer has to come through unchanged.
    row.find("Cell")->getComponent<Cell>()->label = &title;

    SceneObject& copy = row.clone(&canvas);

    EXPECT_EQ(copy.find("Cell")->getComponent<Cell>()->label, &title);
}

TEST_F(CloneTest, AComponentWithoutCloneIsLeftOutWithADebugLine)
{
    row.find("Cell/Label")->addComponent<Plain>();
    // Has to exist before the clone call, as it is what records the line checked at the end.
    DebugLogCapture log;

    // A null parent is allowed and gives a copy that stands outside the canvas.
    SceneObject& copy = row.clone(nullptr);

    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.find("Cell/Label")->getComponent<Plain>(), nullptr);
    // Leaving out one component must not cost the copy its others, neither on the same object nor
    // elsewhere in the subtree.
    EXPECT_NE(copy.find("Cell")->getComponent<Cell>(), nullptr);
    EXPECT_EQ(copy.find("Cell/Label")->widgets().text, copy.find("Cell/Label")->getComponent<Text>())
        << "the widgets of what was copied are found all the same";
    EXPECT_TRUE(log.contains("was not copied"));
}

} // namespace
} // namespace platform::ui::testing
