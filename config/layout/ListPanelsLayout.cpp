/*
 * Builds the three list panels (categories, recipes and cooking times), the row template their
 * grid uses and a turning busy icon. build() is the entry: it makes the panels, fills their
 * entries in `panels`, then sets up the row pool and the object that runs picture downloads. A
 * panel is made in steps, with frame() for the hidden object and title bar, list() for the
 * scrolling body, and finally the panel component, attached with its members already filled in.
 * Rows are made apart from the panels, from cell() and rowTemplate(), and handed to CellLayoutPool
 * together with the hidden holder.
 */
#include "config/layout/ListPanelsLayout.h"

#include "app/BZ_CellLayout.h"
#include "app/bzyPanel.h"
#include "app/sync.h"
#include "browse/CellLayoutPool.h"
#include "browse/CellPictureDownloads.h"
#include "browse/dvPanelCategories.h"
#include "browse/dvPanelCookingTimes.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "config/layout/LayoutKit.h"
#include "platform/render/Look.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/FadingGroup.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/Text.h"

namespace brazzly {

namespace {

using platform::render::Look;
using platform::ui::Alignment;
using platform::ui::SceneObject;

constexpr float titleHeight = 180;
constexpr int navRecipes = 0;
// A card on the reference canvas, until the screen fitting has measured.
constexpr float referenceCellWidth = (LayoutKit::canvasWidth - 3 * Look::margin) * 0.5f;
// Two cards share the width with three margins: left, between and right. The height is 0.8 of the
// width, both cut to whole units: were the margin 24, the width would be (1080 - 72) * 0.5 = 504
// and the height 403, from 403.2.
constexpr float referenceCellHeight = static_cast<int>(static_cast<int>(referenceCellWidth) * 0.8f);
constexpr float deleteButtonSize = 96;

// What frame() hands on to the panel builders. The pointers do not own anything; both refer to
// parts of the panel just built.
struct Frame {
    SceneObject* object = nullptr;
    platform::ui::Text* title = nullptr;
};

Frame frame(SceneObject& content, int id, const std::string& name, const std::string& title)
{
    SceneObject& object = LayoutKit::hiddenPanel(content, "Panel" + std::to_string(id) + " " + name);
    LayoutKit::background(object, LayoutKit::paper);
    // buildCategories looks this bar up by the name "TitleBar" and uses the result without a test,
    // so the two names must change together.
    SceneObject& bar = LayoutKit::topBar(object, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    auto& text = LayoutKit::label(bar, "Title", title, Look::titleSize, Alignment::MiddleCenter, LayoutKit::ink);
    text.setFontStyle(platform::ui::FontStyle::Bold);
    return {&object, &text};
}

// The list under the title bar; with a cover, the list stays invisible
// until it has arrived and its scroll position is back.
SceneObject& list(Frame& panel, platform::ui::FadingGroup** cover)
{
    SceneObject& content = LayoutKit::verticalScroll(*panel.object, "Body", titleHeight);
    // The group goes on the content's parent, not on the content that is returned and later filled
    // with rows. Without `cover` no group is made, as for the cooking times.
    if (cover)
        *cover = &content.parent()->addComponent<platform::ui::FadingGroup>();
    return content;
}

platform::ui::Text& cellText(SceneObject& strip, const std::string& name, platform::ui::FontStyle style)
{
    // The category and the recipe text both take up the whole strip, less a margin at either side,
    // so they lie on top of each other; a cell showing both at once would overprint them.
    SceneObject& area = LayoutKit::box(strip, name, {0, 0}, {1, 1}, {Look::margin, 0}, {-Look::margin, 0});
    auto& text = area.addComponent<platform::ui::Text>();
    text.setFontSize(Look::captionSize);
    text.setFontStyle(style);
    text.setAlignment(Alignment::MiddleCenter);
    text.setColor(LayoutKit::ink);
    text.setWrapping(true);
    // However long the name, it stays in its strip, off the picture.
    text.setClipsToRect(true);
    return text;
}

// Builds the parts of a card first and attaches recipeCell last, because its creation step reads
// the pointers set in the lambda. The lambda may capture locals by reference since attach() runs
// it before returning.
recipeCell& cell(SceneObject& row, const std::string& name)
{
    SceneObject& card = row.createChild(name);
    auto& element = card.addComponent<platform::ui::LayoutElement>();
    element.setPreferredWidth(referenceCellWidth);
    LayoutKit::background(card, LayoutKit::card);
    auto& press = card.addComponent<platform::ui::Button>();

    // The area is stretched over the card, with its lower edge raised by the height of the name
    // strip, so picture and name do not overlap. The strip below is anchored to the card's bottom
    // edge with the same height; both use the one constant.
    SceneObject& pictureArea = LayoutKit::box(card, "PictureArea", {0, 0}, {1, 1}, {0, ListPanelsLayout::nameStripHeight});
    pictureArea.addComponent<platform::ui::ClipMask>();
    SceneObject& pictureObject = LayoutKit::filling(pictureArea, "Picture");
    auto& picture = pictureObject.addComponent<platform::ui::PictureView>();
    picture.setPreserveAspect(true);
    auto& fitter = pictureObject.addComponent<platform::ui::ProportionFitter>();
    fitter.setMode(platform::ui::ProportionMode::FitInParent);

    SceneObject& strip = LayoutKit::box(card, "NameStrip", {0, 0}, {1, 0}, {0, 0}, {0, ListPanelsLayout::nameStripHeight});
    auto& categoryName = cellText(strip, "CategoryName", platform::ui::FontStyle::Bold);
    auto& recipeName = cellText(strip, "RecipeName", platform::ui::FontStyle::Regular);

    // Both anchors sit in the top right corner, so the offsets alone give the size: with a margin
    // of 24 the box runs from -120 to -24, a square of 96 units set in by the margin.
    SceneObject& remove = LayoutKit::box(card, "Delete", {1, 1}, {1, 1},
                                         {-deleteButtonSize - Look::margin, -deleteButtonSize - Look::margin},
                                         {-Look::margin, -Look::margin});
    // The button gets no action here; it is passed to recipeCell as _deleteButton. It is a child
    // of `remove`, so switching that object on or off shows or hides all of it.
    auto& removeButton = LayoutKit::button(remove, "Button", "X", {}, LayoutKit::ember, Look::textOnEmber,
                                           Look::bodySize);
    remove.setActive(false);

    return LayoutKit::attach<recipeCell>(card, [&](recipeCell& made) {
        made._rawImage = &picture;
        made._arf = &fitter;
        // The order matters to code that picks a text by index: the category name is 0, the recipe
        // name 1.
        made._cellTXT = {&categoryName, &recipeName};
        made._lo = &element;
        made._deleteBTN = &remove;
        made._button = &press;
        made._deleteButton = &removeButton;
    });
}

dinevoPanel* buildCategories(SceneObject& content, PanelLayout::Panels& panels)
{
    Frame panel = frame(content, categoryPanel, "Categories", "RECIPES");
    // Hangs on the bar's right edge: the offsets make it 260 - 24 = 236 units wide and, in a bar
    // of 180, 180 - 80 = 100 high.
    SceneObject& search = LayoutKit::box(*panel.object->findChild("TitleBar"), "SearchButton", {1, 0}, {1, 1},
                                         {-260, 40}, {-24, -40});
    LayoutKit::button(search, "Button", "Search", {}, LayoutKit::ember, Look::textOnEmber, Look::bodySize);
    // The object around the button is published, not the button, which has no action yet.
    panels.searchButton = &search;
    platform::ui::FadingGroup* cover = nullptr;
    SceneObject& body = list(panel, &cover);
    return &LayoutKit::attach<dvPanelCategories>(*panel.object, [&](dvPanelCategories& made) {
        made._whichpanel = categoryPanel;
        made._setNavBTN = navRecipes;
        made._scroll = &body;
        made._hideBeforeScroll = cover;
        // The three panels of this document carry different `type` values: 0 for categories, 1 for
        // recipes and 2 for cooking times.
        made.type = 0;
    });
}

dinevoPanel* buildRecipes(SceneObject& content)
{
    Frame panel = frame(content, recipePanel, "Recipes", "");
    platform::ui::FadingGroup* cover = nullptr;
    SceneObject& body = list(panel, &cover);
    // The heading template: the text sits on the row itself, so a copy is
    // one object, placed and destroyed whole.
    SceneObject& headingRow = LayoutKit::stackedRow(body, "SearchHeadingTemplate", 110);
    auto& heading = headingRow.addComponent<platform::ui::Text>();
    heading.setFontSize(Look::headingSize);
    heading.setFontStyle(platform::ui::FontStyle::Bold);
    heading.setAlignment(Alignment::MiddleLeft);
    heading.setColor(LayoutKit::flame);
    return &LayoutKit::attach<dvPanelRecipes>(*panel.object, [&](dvPanelRecipes& made) {
        made._whichpanel = recipePanel;
        made._setNavBTN = navRecipes;
        made._scroll = &body;
        made._hideBeforeScroll = cover;
        made.type = 1;
        // The title was created empty; the component gets the text object itself, so the heading
        // of the bar can be set later.
        made.categoryTXT = panel.title;
        made.searchHeadingTXT = &heading;
    });
}

dinevoPanel* buildCookingTimes(SceneObject& content)
{
    Frame panel = frame(content, cookingTime, "CookingTimes", "COOKING TIMES");
    SceneObject& body = list(panel, nullptr);
    return &LayoutKit::attach<dvPanelCookingTimes>(*panel.object, [&](dvPanelCookingTimes& made) {
        made._whichpanel = cookingTime;
        made._setNavBTN = navRecipes;
        made._scroll = &body;
        made.type = 2;
    });
}

} // namespace

// Makes a row of two cards as a template. It stays under `parent`, and the caller decides whether
// it can be seen.
SceneObject& ListPanelsLayout::rowTemplate(SceneObject& parent)
{
    SceneObject& row = parent.createChild("RowTemplate");
    auto& element = row.addComponent<platform::ui::LayoutElement>();
    element.setMinHeight(referenceCellHeight);
    auto& stack = row.addComponent<platform::ui::HorizontalStack>();
    stack.setSpacing(Look::margin);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    // Width is not forced, so a card keeps its preferred width and a lone card in a row does not
    // stretch across it. Height is forced, so the cards fill the height that the row's own layout
    // element asks for.
    stack.setChildForceExpandWidth(false);
    stack.setChildForceExpandHeight(true);
    recipeCell& first = cell(row, "Cell0");
    recipeCell& second = cell(row, "Cell1");
    // Both cards start hidden, so a row with one entry, or none yet, does not show an empty card.
    first.object()->setActive(false);
    second.object()->setActive(false);
    LayoutKit::attach<BZ_CellLayout>(row, [&](BZ_CellLayout& made) {
        made.recipeCells = {&first, &second};
        // This is the row's layout element, which holds the height; the cards have their own for
        // the width.
        made._lo = &element;
    });
    return row;
}

SceneObject& ListPanelsLayout::busyIcon(SceneObject& parent, std::string name, float size)
{
    float half = size * 0.5f;
    // Both anchors are the parent's centre, so the icon stays centred at a fixed size: 100 gives
    // offsets from -50 to 50. The notch is placed by fractions instead and scales along.
    SceneObject& icon = LayoutKit::box(parent, std::move(name), {0.5f, 0.5f}, {0.5f, 0.5f}, {-half, -half}, {half, half});
    auto& face = LayoutKit::background(icon, LayoutKit::flame);
    // Presses pass through the icon to what lies under it; the notch needs the same setting, as it
    // is a picture of its own.
    face.setReceivesHits(false);
    // A notch in the ember accent shows the turning.
    SceneObject& notch = LayoutKit::box(icon, "Notch", {0.35f, 0.7f}, {0.65f, 1});
    LayoutKit::background(notch, LayoutKit::ember).setReceivesHits(false);
    icon.addComponent<sync>();
    return icon;
}

// The ids used as keys here are the ones the builders store in _whichpanel, so a panel must be
// entered under its own id.
void ListPanelsLayout::build(SceneObject& content, PanelLayout::Panels& panels)
{
    panels.byId[categoryPanel] = buildCategories(content, panels);
    panels.byId[recipePanel] = buildRecipes(content);
    panels.byId[cookingTime] = buildCookingTimes(content);

    // Emptied rows wait here, outside every panel; the template with them.
    SceneObject& holder = content.createChild("RowPool");
    // Switched off before the template is built inside it, so the template is not shown at any
    // moment.
    holder.setActive(false);
    SceneObject& row = rowTemplate(holder);
    CellLayoutPool::install(row, holder);

    // Cell downloads outlive the cells that started them, so they run on an
    // object that is never hidden.
    content.createChild("CellPictureDownloads").addComponent<CellPictureDownloads>();
}

} // namespace brazzly
