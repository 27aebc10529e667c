/*
 * Builds the recipe page as a tree of mostly empty texts, rows and buttons, then gives the panel's
 * controller pointers to the pieces it will fill. The helpers append rows to a vertically stacked
 * page, so the order of the calls in build is the order on the screen. The controller is attached
 * after the widgets because its set-up stores their addresses, and its button handlers come last
 * because they need the controller. Handlers reach their targets through weak references, so a tap
 * that comes after a target is gone does nothing.
 */
#include "config/layout/RecipeDetailsLayout.h"

#include "app/bzyPanel.h"
#include "app/clickInputField.h"
#include "browse/dvPanelRecipeDetails.h"
#include "browse/linkCell.h"
#include "config/layout/LayoutKit.h"
#include "platform/runtime/WeakRef.h"
#include "platform/ui/Button.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/VerticalStack.h"

#include <array>
#include <string>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::FontStyle;
using platform::ui::SceneObject;
using platform::ui::Text;

// Given both to the title bar and to the scroll view under it. The two must agree, or the page
// would slide under the bar or leave a gap below it.
constexpr float titleHeight = 180;
constexpr int navRecipes = 0;

// Text keeps clear of the screen's edges; the page's cards and buttons too.
constexpr float sideMargin = 40;

// On a canvas wider than the phone's, the page is read in a centred column
// as wide as the phone's screen: lines stay a comfortable length and the
// picture (three quarters as high as it is wide) leaves the first screen
// room for the times and the start of the ingredients.
constexpr float readingWidth = LayoutKit::canvasWidth;

// Turns a full-width view into a centred column by moving both horizontal anchors to the middle
// and placing the edges half of readingWidth to either side, which makes the width exactly
// readingWidth whatever the canvas measures.
void readingColumn(SceneObject& view)
{
    // At or below the phone's width the view keeps the anchors it came with. The width is read
    // when the panel is built, so a later change of canvas does not move the column.
    if (LayoutKit::canvasWidthOf(view) <= readingWidth)
        return;
    // Only x changes. The y values are read back and written again here and below, so the space
    // kept free for the title bar survives.
    view.setAnchors({0.5f, view.anchorMin().y}, {0.5f, view.anchorMax().y});
    view.setOffsetMin({-readingWidth / 2, view.offsetMin().y});
    view.setOffsetMax({readingWidth / 2, view.offsetMax().y});
}

// A text that takes the height its lines need.
Text& flowingText(SceneObject& parent, const std::string& name, const std::string& text, int fontSize,
                  FontStyle style = FontStyle::Regular)
{
    SceneObject& row = parent.createChild(name);
    auto& label = row.addComponent<Text>();
    label.setText(text);
    label.setFontSize(fontSize);
    label.setFontStyle(style);
    label.setColor(LayoutKit::ink);
    // With wrapping on, the number of lines, and so the height, follows from the width the page's
    // stack gives the row. No fixed height is set here for that reason.
    label.setWrapping(true);
    return label;
}

// A part of the page that stacks its children and grows with them.
SceneObject& section(SceneObject& page, const std::string& name, float spacing)
{
    SceneObject& area = page.createChild(name);
    auto& stack = area.addComponent<platform::ui::VerticalStack>();
    stack.setSpacing(spacing);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    // Spare height is not shared out among the children, so a section with two short lines stays
    // as tight as one with twenty.
    stack.setChildForceExpandHeight(false);
    return area;
}

// Returns the button and not the row around it; a caller that needs the whole line takes the
// button's parent, as build does for the video. The handler is left empty here because the
// controller it will call does not exist yet.
platform::ui::Button& buttonRow(SceneObject& page, const std::string& name, const std::string& text)
{
    SceneObject& row = LayoutKit::stackedRow(page, name, 140);
    return LayoutKit::button(row, "Button", text, {});
}

// Plain pointers into the scene tree, usable as long as the row exists. They carry the parts from
// mainPicture to the controller's set-up.
struct Picture {
    SceneObject* row = nullptr;
    platform::ui::PictureView* view = nullptr;
    platform::ui::LayoutElement* element = nullptr;
    platform::ui::ProportionFitter* fitter = nullptr;
    SceneObject* loadingIcon = nullptr;
};

// The row's height is set from its width at each set-up; the picture keeps
// its proportions inside it.
Picture mainPicture(SceneObject& page)
{
    Picture made;
    SceneObject& row = LayoutKit::stackedRow(page, "Picture", 760);
    made.row = &row;
    // Relies on stackedRow having put a LayoutElement on the row. It is handed on so that the
    // row's height can be changed after 760, which is only the starting value.
    made.element = row.getComponent<platform::ui::LayoutElement>();
    // Behind the picture while it loads and beside it when its proportions
    // leave room.
    LayoutKit::background(row, LayoutKit::card);
    SceneObject& frame = LayoutKit::filling(row, "Image");
    // White: a view's colour tints its picture.
    made.view = &LayoutKit::background(frame, LayoutKit::Color::white());
    made.view->setPreserveAspect(true);
    // The fitter sits on the inner frame and not on the row, so the row keeps its full width while
    // the frame shrinks. A square picture in a row 900 wide and 760 high is fitted to 760 by 760,
    // and the card shows in the remaining 140 of width.
    made.fitter = &frame.addComponent<platform::ui::ProportionFitter>();
    made.fitter->setMode(platform::ui::ProportionMode::FitInParent);
    // Both anchors are at the centre, so offsets of 60 each way make a 120 by 120 square in the
    // middle of the row. It is created after the frame in order to lie over the picture.
    SceneObject& icon = LayoutKit::box(row, "Loading", {0.5f, 0.5f}, {0.5f, 0.5f}, {-60, -60}, {60, 60});
    LayoutKit::background(icon, LayoutKit::ember);
    icon.setActive(false);
    made.loadingIcon = &icon;
    return made;
}

// Two parallel lists filled by timingRow, three entries a call, so an entry's index is 3 * row +
// slot. With rows counted from 0, the minutes of the second row are at 3 * 1 + 2 = 5 in both
// lists.
struct Timings {
    std::vector<Text*> numbers;
    std::vector<Text*> units;
};

// One timing: its name, then days, hours and minutes as number and unit.
void timingRow(SceneObject& page, const std::string& name, Timings& timings)
{
    SceneObject& row = LayoutKit::stackedRow(page, name, 90);
    auto& stack = row.addComponent<platform::ui::HorizontalStack>();
    stack.setSpacing(12);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    // The children keep their preferred widths, which lines the columns up from one timing to the
    // next. A row needs 260 + 3 * (90 + 110) + 6 * 12 = 932 units, so wider slots have to be
    // checked against the page width less its side margins.
    stack.setChildForceExpandWidth(false);

    SceneObject& title = row.createChild("Name");
    title.addComponent<platform::ui::LayoutElement>().setPreferredWidth(260);
    LayoutKit::label(title, "Text", name, 40, Alignment::MiddleLeft).setFontStyle(FontStyle::Bold);

    for (const char* slot : {"Days", "Hours", "Minutes"}) {
        SceneObject& number = row.createChild(std::string(slot) + "Number");
        number.addComponent<platform::ui::LayoutElement>().setPreferredWidth(90);
        // Numbers are aligned right and units left, so each pair meets across the 12-unit gap
        // however many digits there are.
        timings.numbers.push_back(&LayoutKit::label(number, "Text", "", 40, Alignment::MiddleRight));
        SceneObject& unit = row.createChild(std::string(slot) + "Unit");
        unit.addComponent<platform::ui::LayoutElement>().setPreferredWidth(110);
        timings.units.push_back(&LayoutKit::label(unit, "Text", "", 36, Alignment::MiddleLeft));
    }
}

// The note: a many-line field that lets drags through to the page until it
// is tapped.
platform::ui::TextInput& noteField(SceneObject& page)
{
    auto& input = LayoutKit::multiLineField(page, "Note", "Add your own notes here...", 300);
    SceneObject& row = *input.object();
    auto& click = LayoutKit::attach<clickInputField>(row, [](clickInputField&) {});
    // Ending an edit switches the field's interaction off again, so the next drag over it moves
    // the page. build wraps this handler in a longer one and must keep calling it.
    input.onEndEdit = [click = platform::weakRef(click)](const std::string&) {
        if (clickInputField* field = click.get())
            field->turnOffInteractable();
    };
    return input;
}

} // namespace

dvPanelRecipeDetails& RecipeDetailsLayout::build(SceneObject& content, PanelLayout::Panels& panels)
{
    SceneObject& panel = LayoutKit::hiddenPanel(content, "Panel6 RecipeDetails");
    LayoutKit::background(panel, LayoutKit::paper);
    SceneObject& bar = LayoutKit::topBar(panel, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    LayoutKit::label(bar, "Title", "RECIPE", 56, Alignment::MiddleCenter, LayoutKit::Color::white());

    SceneObject& page = LayoutKit::verticalScroll(panel, "Body", titleHeight);
    // The page's parent is the scroll view. Narrowing that, and not the panel, leaves the title
    // bar and the paper ground at full width.
    readingColumn(*page.parent());
    page.getComponent<platform::ui::VerticalStack>()->setPadding(
        {sideMargin, sideMargin, LayoutKit::margin, LayoutKit::margin});
    // On the scroll view, so fading it affects the page but neither the title bar nor the sync
    // icon, which are children of the panel.
    auto& cover = page.parent()->addComponent<platform::ui::FadingGroup>();
    auto* scroll = page.parent()->getComponent<platform::ui::ScrollView>();

    Picture picture = mainPicture(page);

    Text& title = flowingText(page, "Title", "", 64, FontStyle::Bold);
    Text& titleRest = flowingText(page, "TitleRest", "", 56, FontStyle::Bold);
    Text& synopsis = flowingText(page, "Synopsis", "", 40);
    SceneObject& synopsisSpacing = LayoutKit::stackedRow(page, "SynopsisSpacing", 24);
    Text& serves = flowingText(page, "Serves", "", 40);

    Timings timings;
    // The order of these calls sets the rows on the screen and also the index blocks the
    // controller gets: Prep 0 to 2, Cook 3 to 5, Total 6 to 8.
    timingRow(page, "Prep", timings);
    timingRow(page, "Cook", timings);
    timingRow(page, "Total", timings);

    auto& shopping = buttonRow(page, "AddToShoppingList", "Add to Shopping List");
    auto& favourites = buttonRow(page, "AddToFavourites", "Add to Favourites");

    flowingText(page, "IngredientsHeading", "INGREDIENTS", 48, FontStyle::Bold);
    SceneObject& ingredients = section(page, "Ingredients", 8);
    Text& headingTemplate = flowingText(ingredients, "HeadingTemplate", "", 44, FontStyle::Bold);
    Text& lineTemplate = flowingText(ingredients, "LineTemplate", "", 40);
    lineTemplate.object()->addComponent<platform::ui::LayoutElement>();

    flowingText(page, "MethodHeading", "METHOD", 48, FontStyle::Bold);
    Text& method = flowingText(page, "Method", "", 40);

    SceneObject& link = LayoutKit::stackedRow(page, "LinkTemplate", 120);
    auto& linkButton = LayoutKit::button(link, "Button", "", {});
    // The button helper returns only the button, so its caption is looked up among the children.
    // This needs the helper to create a Text even for an empty caption.
    auto& linkText = *linkButton.object()->getComponentInChildren<Text>();

    auto& video = buttonRow(page, "Video", "Watch the Video");
    // The controller gets the row, so that hiding it takes the full 140 units out of the stack
    // instead of leaving an empty line.
    SceneObject* videoRow = video.object()->parent();

    auto& blog = buttonRow(page, "Blog", "Read the Blog");
    auto& share = buttonRow(page, "Share", "Share this Recipe");

    Text& relatedHeading = flowingText(page, "RelatedHeading", "RELATED RECIPES", 48, FontStyle::Bold);
    SceneObject& related = section(page, "RelatedRecipes", 24);

    flowingText(page, "NoteHeading", "MY NOTES", 48, FontStyle::Bold);
    platform::ui::TextInput& note = noteField(page);
    // As the last row it adds 800 units to the end of the page once it is active, which gives the
    // note above it room to scroll up.
    SceneObject& keyboardPadding = LayoutKit::stackedRow(page, "KeyboardPadding", 800);
    keyboardPadding.setActive(false);

    // A child of the panel and not of the page, so it stays centred while the page scrolls.
    SceneObject& sync = LayoutKit::box(panel, "SyncShopping", {0.5f, 0.5f}, {0.5f, 0.5f}, {-80, -80}, {80, 80});
    LayoutKit::background(sync, LayoutKit::ember);
    sync.setActive(false);
    panels.syncShopping = &sync;

    // Attached before the details panel, whose set-up stores this cell's address.
    auto& recipeLink = LayoutKit::attach<linkCell>(link, [&](linkCell& made) { made._buttonTXT = &linkText; });
    linkButton.onClick = [cell = platform::weakRef(recipeLink)] {
        if (linkCell* target = cell.get())
            target->LoadRecipe();
    };

    // The set-up captures locals by reference, so it may only run during this call and must not be
    // kept.
    dvPanelRecipeDetails& details = LayoutKit::attach<dvPanelRecipeDetails>(panel, [&](dvPanelRecipeDetails& made) {
        made._whichpanel = recipeDetails;
        made._setNavBTN = navRecipes;
        made._scroll = &page;
        made._hideBeforeScroll = &cover;
        made._scrollrect = scroll;
        made._scrollContent = &page;
        made._rawImage = picture.view;
        made._rawImageLO = picture.element;
        made._ar = picture.fitter;
        made._loadingIcon = picture.loadingIcon;
        // The order counts: the larger title text comes first, the smaller one for the rest
        // second.
        made._heading = {&title, &titleRest};
        made._synopsis = &synopsis;
        made._synopsisSpacing = &synopsisSpacing;
        made._serves = &serves;
        made._timeINTS = timings.numbers;
        made._timeUNITS = timings.units;
        made._shoppingListBTN = &shopping;
        made._ingredientHeading = &headingTemplate;
        made._ingredient = &lineTemplate;
        made._method = &method;
        made._recipelink = &recipeLink;
        made._youtubebtn = videoRow;
        made._relatedRecipesHeading = relatedHeading.object();
        made._relatedRecipesPanel = &related;
        made._note = &note;
        made._keyboardpadding = &keyboardPadding;
        made.bullet = "\u2022";
    });

    // Turns a member function without arguments into a click handler. The weak reference is copied
    // into each handler, so none of them depends on this local helper after build returns.
    auto onPanel = [panel = platform::weakRef(details)](void (dvPanelRecipeDetails::*operation)()) {
        return [panel, operation] {
            if (dvPanelRecipeDetails* live = panel.get())
                (live->*operation)();
        };
    };
    shopping.onClick = onPanel(&dvPanelRecipeDetails::addToShoppingList);
    favourites.onClick = onPanel(&dvPanelRecipeDetails::addToFavs);
    video.onClick = onPanel(&dvPanelRecipeDetails::playYouTube);
    blog.onClick = onPanel(&dvPanelRecipeDetails::ReadTheBlog);
    share.onClick = onPanel(&dvPanelRecipeDetails::ShareSocialRecipe);
    // The field's own end of editing (turning it back) stays first.
    note.onEndEdit = [first = std::move(note.onEndEdit), last = onPanel(&dvPanelRecipeDetails::OnEditNoteEnd)](
                         const std::string& text) {
        // Calling an empty std::function throws, so the earlier handler is tested first.
        if (first)
            first(text);
        // The controller's handler takes no argument; it has the field itself in _note.
        last();
    };
    return details;
}

} // namespace brazzly
