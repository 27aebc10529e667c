/*
 * Builds the shopping-list panel: a title bar, a strip of buttons, a scrolling list that starts
 * with one heading template and one row template, and an entry box over it. The helpers return the
 * buttons that act on the panel unwired, because its controller is attached only near the end of
 * build. That controller gets the addresses of the templates and of the box, and the buttons are
 * then bound to it through a weak reference. The box's Clear button needs no controller and is
 * wired to the box directly.
 */
#include "config/layout/ShoppingListLayout.h"

#include "app/bzyPanel.h"
#include "config/layout/LayoutKit.h"
#include "lists/categoryItem.h"
#include "lists/dvPanelShopping.h"
#include "lists/enteritem.h"
#include "lists/ingredient.h"
#include "platform/runtime/WeakRef.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"

#include <array>
#include <functional>
#include <string>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::SceneObject;
using platform::ui::Text;

constexpr float titleHeight = 180;
// Added to titleHeight it gives 310, the space the list leaves free at the top of the panel.
constexpr float toolbarHeight = 130;
constexpr float rowHeight = 110;
constexpr float tickSize = 72;
constexpr int navShoppingList = 3;

using PanelAction = std::function<void(dvPanelShopping&)>;

// The position in the array is what identifies a button: build binds actions by index, so the
// names, the labels and those bindings have to change together.
struct Toolbar {
    std::array<platform::ui::Button*, 5> buttons{};
};

// Five buttons side by side under the title bar.
Toolbar toolbar(SceneObject& panel)
{
    // Both vertical anchors are at the panel's top edge, so y is negative going down. The strip
    // runs from -310 to -180, directly under the title bar.
    SceneObject& bar = LayoutKit::box(panel, "Toolbar", {0, 1}, {1, 1}, {0, -titleHeight - toolbarHeight},
                                      {0, -titleHeight});
    LayoutKit::background(bar, LayoutKit::charcoal);
    const std::array<const char*, 5> names = {"AddItem", "DeleteTicked", "DeleteAll", "Refresh", "Email"};
    const std::array<const char*, 5> labels = {"Add Item", "Delete Ticked", "Delete All", "Refresh", "E-mail"};
    Toolbar made;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Each slot takes a fifth of the bar: k = 2 runs from 0.4 to 0.6. The 8-unit insets then
        // leave 16 between neighbouring buttons. The divisor has to match the size of the arrays.
        float from = static_cast<float>(k) / 5.0f;
        float to = static_cast<float>(k + 1) / 5.0f;
        SceneObject& slot = LayoutKit::box(bar, names[k], {from, 0}, {to, 1}, {8, 16}, {-8, -16});
        made.buttons[k] = &LayoutKit::button(slot, "Button", labels[k], {}, LayoutKit::ember,
                                             LayoutKit::Color::white(), 30);
    }
    return made;
}

// The component goes on the row and not on the label, so whoever holds it can reach the whole
// heading row through its object.
categoryItem& headingTemplate(SceneObject& list)
{
    SceneObject& heading = LayoutKit::stackedRow(list, "CategoryTemplate", rowHeight);
    auto& text = LayoutKit::label(heading, "Heading", "", 44, Alignment::MiddleLeft, LayoutKit::flame);
    text.setFontStyle(platform::ui::FontStyle::Bold);
    return LayoutKit::attach<categoryItem>(heading, [&](categoryItem& made) { made._category = &text; });
}

// Tick, text and remove button are three separate controls in one row, so each can have its own
// action.
ingredient& rowTemplate(SceneObject& list)
{
    SceneObject& row = LayoutKit::stackedRow(list, "RowTemplate", rowHeight);
    // Centred on the row's height: a 72-unit square in a row of 110 leaves 19 above and below.
    SceneObject& tick = LayoutKit::box(row, "Tick", {0, 0.5f}, {0, 0.5f}, {0, -tickSize / 2}, {tickSize, tickSize / 2});
    LayoutKit::background(tick, LayoutKit::field);
    auto& toggle = tick.addComponent<platform::ui::Toggle>();
    // Inset by 14 on each side, which makes the mark 44 square with the field's colour showing
    // around it.
    SceneObject& mark = LayoutKit::box(tick, "Mark", {0, 0}, {1, 1}, {14, 14}, {-14, -14});
    LayoutKit::background(mark, LayoutKit::ember);
    toggle.setCheckMark(&mark);

    // The left edge is at 72 + 32 = 104, clear of the tick. The right edge stops 72 + 16 = 88
    // short of the row's end, where the remove button takes the last 72, so 16 stay free between
    // them.
    SceneObject& area = LayoutKit::box(row, "Text", {0, 0}, {1, 1}, {tickSize + 32, 0}, {-(tickSize + 16), 0});
    auto& tap = area.addComponent<platform::ui::Button>();
    auto& text = LayoutKit::label(area, "Label", "", 40, Alignment::MiddleLeft);
    SceneObject& remove =
        LayoutKit::box(row, "Remove", {1, 0.5f}, {1, 0.5f}, {-tickSize, -tickSize / 2}, {0, tickSize / 2});
    auto& removeButton = LayoutKit::button(remove, "Button", "\u00D7", {}, LayoutKit::field,
                                           LayoutKit::Color::white(), 48);
    return LayoutKit::attach<ingredient>(row, [&](ingredient& made) {
        made._crossOutTGL = &toggle;
        made._ingredient = &text;
        made._rowBTN = &tap;
        made._deleteBTN = &removeButton;
    });
}

// Save and Cancel are passed out because they act on the panel, which does not exist yet when the
// box is made.
struct EntryBox {
    enteritem* box = nullptr;
    platform::ui::Button* save = nullptr;
    platform::ui::Button* cancel = nullptr;
};

EntryBox entryBox(SceneObject& panel)
{
    // The box is 660 high and centred. Measured from its top, the title takes 20 to 130, the name
    // 160 to 280 and the category 310 to 430; the buttons, placed from the bottom, take 490 to
    // 620. A further field needs a taller box.
    SceneObject& object = LayoutKit::box(panel, "EnterItem", {0, 0.5f}, {1, 0.5f}, {40, -330}, {-40, 330});
    LayoutKit::background(object, LayoutKit::charcoal);
    LayoutKit::label(LayoutKit::box(object, "Title", {0, 1}, {1, 1}, {40, -130}, {-40, -20}), "Text", "Add an Item",
                     48, Alignment::MiddleCenter, LayoutKit::Color::white());

    SceneObject& field = LayoutKit::box(object, "Name", {0, 1}, {1, 1}, {40, -280}, {-40, -160});
    LayoutKit::background(field, LayoutKit::field);
    auto& input = field.addComponent<platform::ui::TextInput>();
    // The typed value and the placeholder share this area, so the hint stands exactly where the
    // text will appear.
    SceneObject& textArea = LayoutKit::box(field, "Text", {0, 0}, {1, 1}, {24, 0}, {-24, 0});
    auto& view = LayoutKit::label(textArea, "Value", "", 40, Alignment::MiddleLeft);
    auto& placeholder =
        LayoutKit::label(textArea, "Placeholder", "Item name", 40, Alignment::MiddleLeft, LayoutKit::quietInk);
    input.setTextView(&view);
    input.setPlaceholder(&placeholder);
    input.setCharacterLimit(200);

    // The dropdown draws no caption of its own: the label beside it shows
    // the choice, or asks for one.
    SceneObject& choice = LayoutKit::box(object, "Category", {0, 1}, {1, 1}, {40, -430}, {-40, -310});
    LayoutKit::background(choice, LayoutKit::field);
    auto& dropdown = choice.addComponent<platform::ui::Dropdown>();
    dropdown.setItemColors(LayoutKit::field, LayoutKit::ink);
    auto& label = LayoutKit::label(choice, "Label", "Select a Category", 40, Alignment::MiddleLeft);
    // The same 24-unit inset as the name field's text, so both lines start at the same x.
    label.object()->setOffsetMin({24, 0});
    label.object()->setOffsetMax({-24, 0});

    EntryBox made;
    SceneObject& buttons = LayoutKit::box(object, "Buttons", {0, 0}, {1, 0}, {40, 40}, {-40, 170});
    // Cancel and Clear take three tenths of the width each and Save the remaining four. The
    // 10-unit insets on facing sides make gaps of 20.
    made.cancel = &LayoutKit::button(LayoutKit::box(buttons, "Cancel", {0, 0}, {0.3f, 1}, {0, 0}, {-10, 0}), "Button",
                                     "Cancel", {}, LayoutKit::field);
    auto& clear = LayoutKit::button(LayoutKit::box(buttons, "Clear", {0.3f, 0}, {0.6f, 1}, {10, 0}, {-10, 0}),
                                    "Button", "Clear", {}, LayoutKit::field);
    made.save = &LayoutKit::button(LayoutKit::box(buttons, "Save", {0.6f, 0}, {1, 1}, {10, 0}, {0, 0}), "Button",
                                   "Save", {});
    made.box = &LayoutKit::attach<enteritem>(object, [&](enteritem& box) {
        box._enteritemINPUT = &input;
        box._categoryDD = &dropdown;
        box._dropdowntxt = &label;
    });
    // The weak reference keeps this handler from using a box that has been destroyed.
    clear.onClick = [box = platform::weakRef(*made.box)] {
        if (enteritem* shown = box.get())
            shown->clearInput();
    };
    return made;
}

} // namespace

dvPanelShopping& ShoppingListLayout::build(SceneObject& content)
{
    SceneObject& panel = LayoutKit::hiddenPanel(content, "Panel2 Shopping");
    LayoutKit::background(panel, LayoutKit::paper);
    SceneObject& bar = LayoutKit::topBar(panel, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    LayoutKit::label(bar, "Title", "SHOPPING LIST", 56, Alignment::MiddleCenter, LayoutKit::Color::white());
    Toolbar tools = toolbar(panel);

    SceneObject& list = LayoutKit::verticalScroll(panel, "Body", titleHeight + toolbarHeight);
    // The scroll view sits on the parent of the list object that holds the rows.
    auto* scroll = list.parent()->getComponent<platform::ui::ScrollView>();
    categoryItem& heading = headingTemplate(list);
    ingredient& row = rowTemplate(list);
    // Made after the list, as a later child of the same panel, so that it lies over the rows.
    EntryBox entry = entryBox(panel);

    dvPanelShopping& made = LayoutKit::attach<dvPanelShopping>(panel, [&](dvPanelShopping& shopping) {
        shopping._whichpanel = shoppinglist;
        shopping._setNavBTN = navShoppingList;
        shopping._scroll = &list;
        shopping._scrollrect = scroll;
        shopping._categoryTemplate = &heading;
        shopping._ingredientTemplate = &row;
        shopping._enteritem = entry.box;
        // The box and the panel share one dropdown. It is read from the box's field, so entryBox
        // must have filled that field by now.
        shopping._categoryList = entry.box->_categoryDD;
    });

    // The controls hold the panel weakly: it goes with the screen.
    auto bind = [shown = platform::weakRef(made)](platform::ui::Button* button, PanelAction action) {
        // Replaces the empty handler the button was made with. The action is moved into the
        // closure, so each button owns its own.
        button->onClick = [shown, action = std::move(action)] {
            if (dvPanelShopping* target = shown.get())
                action(*target);
        };
    };
    // These indexes follow the order of the names in toolbar: 0 is Add Item and 4 is E-mail.
    bind(tools.buttons[0], [](dvPanelShopping& p) { p.showEnterItem(); });
    bind(tools.buttons[1], [](dvPanelShopping& p) { p.pressedDeleteCrossed(); });
    bind(tools.buttons[2], [](dvPanelShopping& p) { p.pressedDeleteAll(); });
    bind(tools.buttons[3], [](dvPanelShopping& p) { p.syncShoppingList(); });
    bind(tools.buttons[4], [](dvPanelShopping& p) { p.shareList(); });
    // Save and Cancel go to the panel and not to the box, unlike Clear.
    bind(entry.save, [](dvPanelShopping& p) { p.saveEnterItem(); });
    bind(entry.cancel, [](dvPanelShopping& p) { p.closeEnterItem(); });
    return made;
}

} // namespace brazzly
