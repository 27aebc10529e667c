/*
 * Builds the About Us and Contact Us pages and the survey overlay, then wires their buttons. The
 * part builders create rows from top to bottom and collect the texts and link buttons in
 * PageParts; page() hands both lists to the panel's component, so a button's position in its list
 * is its link slot. Components receive their members inside LayoutKit::attach, and handlers that
 * call a component are set once attach has returned it. Those handlers keep plain references, so a
 * component has to live as long as the buttons that call it.
 */
#include "config/layout/ContentPagesLayout.h"

#include "browse/rateCell.h"
#include "config/layout/LayoutKit.h"
#include "content/buttontext.h"
#include "content/dvPanelTermsConditions.h"
#include "content/faqButton.h"
#include "content/survey.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontStyle.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/VerticalStack.h"

#include <array>
#include <vector>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::FontStyle;
using platform::ui::SceneObject;
using platform::ui::Text;

// Text keeps this far from the screen's edges, as on the forms.
constexpr float sideMargin = 40;
// Serves as both the height of the survey's title bar and the top inset of its body, so the list
// starts exactly where the bar ends.
constexpr float titleHeight = 180;
// Also sets the width of a star's place: with 5 stars each takes a fifth of the star area.
constexpr int starsPerRow = 5;
// Longest comment the survey takes.
constexpr int longestComment = 1000;

// A text that wraps at the page's width and is as tall as its lines.
Text& pageText(SceneObject& body, const std::string& name, const std::string& text, int fontSize,
               FontStyle style = FontStyle::Regular, LayoutKit::Color color = LayoutKit::ink)
{
    auto& label = body.createChild(name).addComponent<Text>();
    label.setText(text);
    label.setFontSize(fontSize);
    label.setFontStyle(style);
    label.setColor(color);
    label.setWrapping(true);
    return label;
}

// The button comes back without a click handler, so the caller has to set onClick. Text is white
// on an ember face and ember on any other, which keeps the label readable on the paper-coloured
// Back and Not Now buttons.
platform::ui::Button& pageButton(SceneObject& body, const std::string& name, const std::string& text,
                                 LayoutKit::Color face = LayoutKit::ember)
{
    // The stack sizes the row, and the button only fills it, so the height of 140 has to be set
    // here.
    SceneObject& row = LayoutKit::stackedRow(body, name, 140);
    LayoutKit::Color textColour = face == LayoutKit::ember ? LayoutKit::Color::white() : LayoutKit::ember;
    return LayoutKit::button(row, "Button", text, {}, face, textColour);
}

// Replaces the even padding that LayoutKit::verticalScroll gave the stack. The body must already
// carry a VerticalStack, as the content returned by verticalScroll does.
void keepTextFromTheEdges(SceneObject& body)
{
    body.getComponent<platform::ui::VerticalStack>()->setPadding(
        {sideMargin, sideMargin, LayoutKit::margin * 2, LayoutKit::margin * 2});
}

// The page as the layout shows it before (and without) the server's rows.
struct PageParts {
    // Texts and links are numbered separately, each in page order. On About Us the closing line is
    // the seventh row under the Back bar's, yet it is text 3, because the three buttons before it
    // count only as links.
    std::vector<Text*> texts;
    std::vector<platform::ui::Button*> links;
};

// The order of the calls decides both the place on screen and the slot: Our Story is link 0,
// Follow Us link 1 and the videos link 2. Moving or inserting a row renumbers what follows it in
// its list. Story and Kitchen start blank.
PageParts aboutUsParts(SceneObject& body)
{
    PageParts parts;
    parts.texts.push_back(&pageText(body, "Heading", "About Brazzly", 56, FontStyle::Bold));
    parts.texts.push_back(&pageText(body, "Story", "", 40));
    parts.links.push_back(&pageButton(body, "OurStory", "Our Story"));
    parts.texts.push_back(&pageText(body, "Kitchen", "", 40));
    parts.links.push_back(&pageButton(body, "FollowUs", "Follow Us"));
    parts.links.push_back(&pageButton(body, "Videos", "Watch Our Videos"));
    parts.texts.push_back(&pageText(body, "Closing", "Thanks for cooking with us.", 40, FontStyle::Regular,
                                    LayoutKit::quietInk));
    return parts;
}

// The pointers refer to string literals, which live for the whole run. The flag picks which
// faqButton method a press calls.
struct Question {
    const char* question;
    const char* answer;
    bool aboutNotifications = false;
};

// The count has to match the entries: a sixth would not compile, and a missing one would leave
// null pointers that faqEntry cannot turn into text.
constexpr std::array<Question, 5> questions{{
    {"How do I save a recipe?",
     "Open the recipe and press \"Add to Favourites\". Your favourites are under Favourites in the bar at the "
     "bottom of the screen."},
    {"How does the shopping list work?",
     "Press \"Add to Shopping List\" on a recipe and its ingredients join your list, grouped by where you find "
     "them in the shop. Tick items off as you go, or add your own."},
    {"Can I plan the week's meals?",
     "Yes. Add recipes to the meal planner from their pages and find them under Planner."},
    {"How do I turn on notifications?",
     "Notifications tell you when new recipes arrive. You can turn them off again at any time in your phone's "
     "settings.",
     true},
    {"How do I delete my account?",
     "Open More and press \"Delete My Account\". Your account and what our server keeps about you are removed."},
}};

// One FAQ entry: the question with its arrow, and the answer under it.
void faqEntry(SceneObject& body, int number, const Question& entry)
{
    // The entry gets a stack of its own inside the page's stack, which keeps the answer 16 below
    // its question whatever spacing the page has between its rows.
    SceneObject& area = body.createChild("FAQ" + std::to_string(number));
    auto& stack = area.addComponent<platform::ui::VerticalStack>();
    stack.setSpacing(16);
    stack.setControlChildWidth(true);
    stack.setControlChildHeight(true);
    stack.setChildForceExpandHeight(false);

    SceneObject& row = LayoutKit::stackedRow(area, "Question", 130);
    LayoutKit::background(row, LayoutKit::field);
    auto& press = row.addComponent<platform::ui::Button>();
    // The text stops 110 short of the right edge and the arrow fills the strip from 100 to 20
    // short of it, so a long question wraps before it reaches the arrow.
    SceneObject& textArea = LayoutKit::box(row, "Text", {0, 0}, {1, 1}, {24, 0}, {-110, 0});
    LayoutKit::label(textArea, "Label", entry.question, 40, Alignment::MiddleLeft).setWrapping(true);
    SceneObject& arrow = LayoutKit::box(row, "Arrow", {1, 0}, {1, 1}, {-100, 0}, {-20, 0});
    LayoutKit::label(arrow, "Label", "\u25B6", 36, Alignment::MiddleCenter, LayoutKit::ember);
    // The starting angle comes from faqButton itself, so the layout and the component agree on
    // what closed looks like.
    arrow.setRotation(faqButton::closedArrow);

    Text& answer = pageText(area, "Answer", entry.answer, 38, FontStyle::Regular, LayoutKit::quietInk);
    auto& faq = LayoutKit::attach<faqButton>(area, [&](faqButton& made) {
        made._content = {answer.object()};
        made._arrow = &arrow;
    });
    // The lambdas capture a reference by reference, which binds them to the component and not to
    // this function's local name, so they still work after the function returns.
    if (entry.aboutNotifications)
        press.onClick = [&faq] { faq.PressedNotifications(); };
    else
        press.onClick = [&faq] { faq.PressedFAQ(); };
}

// Only Email Us (slot 0) and Help Centre (slot 1) are link slots. The FAQ entries are left out of
// the parts, so their texts stay as written in the table; they are numbered from 1, giving objects
// FAQ1 to FAQ5.
PageParts contactUsParts(SceneObject& body)
{
    PageParts parts;
    parts.texts.push_back(&pageText(body, "Heading", "Get in touch", 56, FontStyle::Bold));
    parts.texts.push_back(&pageText(body, "Intro", "", 40));
    parts.texts.push_back(&pageText(body, "Address", "", 40));
    parts.texts.push_back(&pageText(body, "Phone", "", 40));
    parts.links.push_back(&pageButton(body, "EmailUs", "Email Us"));
    parts.links.push_back(&pageButton(body, "Help", "Help Centre"));
    parts.texts.push_back(&pageText(body, "FAQHeading", "FREQUENTLY ASKED QUESTIONS", 44, FontStyle::Bold));
    int number = 0;
    for (const Question& entry : questions)
        faqEntry(body, ++number, entry);
    // Not a link slot: it writes to the contact address of the settings.
    pageButton(body, "WriteToUs", "Write to Us").onClick = LayoutKit::runsOperation("ContactUs");
    return parts;
}

// Shown only while nobody is signed in: the navigation bar is of no use
// then, so the page brings its own way back.
SceneObject& backBar(SceneObject& body)
{
    // The button sits in a child of its row, so the parent returned below is the whole 140-high
    // entry and not just the button's face.
    auto& back = pageButton(body, "BackBar", "Back", LayoutKit::paper);
    back.onClick = LayoutKit::runsOperation("back");
    return *back.object()->parent();
}

// One star row: the aspect's name, then the stars; a lit star shows over
// the unlit one.
rateCell& starRow(SceneObject& body, const std::string& name, const std::string& title)
{
    // The name takes the left 42 percent of the row and the stars share the rest.
    SceneObject& row = LayoutKit::stackedRow(body, name, 120);
    SceneObject& label = LayoutKit::box(row, "Name", {0, 0}, {0.42f, 1});
    LayoutKit::label(label, "Label", title, 40, Alignment::MiddleLeft);
    SceneObject& stars = LayoutKit::box(row, "Stars", {0.42f, 0}, {1, 1});
    std::vector<platform::ui::Button*> buttons;
    std::vector<SceneObject*> lit;
    for (int star = 0; star < starsPerRow; ++star) {
        // The cast comes before the division, as whole-number division would give 0 here for each
        // star. Star index 1 spans 0.2 to 0.4 of the area, and index 4 ends at exactly 1.
        float from = static_cast<float>(star) / starsPerRow;
        float to = static_cast<float>(star + 1) / starsPerRow;
        SceneObject& place = LayoutKit::box(stars, "Star" + std::to_string(star + 1), {from, 0}, {to, 1});
        // Buttons and lit stars are added in the same pass, so one index means the same star in
        // both lists given to rateCell.
        buttons.push_back(&place.addComponent<platform::ui::Button>());
        LayoutKit::label(place, "Off", "\u2606", 64, Alignment::MiddleCenter, LayoutKit::quietInk);
        lit.push_back(LayoutKit::label(place, "On", "\u2605", 64, Alignment::MiddleCenter, LayoutKit::flame).object());
    }
    return LayoutKit::attach<rateCell>(row, [&](rateCell& made) {
        made._rateBTNs = buttons;
        made._starsON = lit;
    });
}

platform::ui::TextInput& commentField(SceneObject& body)
{
    auto& input = LayoutKit::multiLineField(body, "Comment", "Anything else to tell us?", 300);
    input.setCharacterLimit(longestComment);
    return input;
}

} // namespace

dvPanelTermsConditions& ContentPagesLayout::page(SceneObject& panel, SceneObject& body, int id, int navButton,
                                                 Page which)
{
    keepTextFromTheEdges(body);
    // The bar has to be made before the parts: rows stack in the order they are created, and this
    // puts it at the top. Contact Us gets no bar, and its component receives a null pointer.
    SceneObject* bar = which == Page::AboutUs ? &backBar(body) : nullptr;
    PageParts parts = which == Page::AboutUs ? aboutUsParts(body) : contactUsParts(body);
    auto& made = LayoutKit::attach<dvPanelTermsConditions>(panel, [&](dvPanelTermsConditions& page) {
        page._whichpanel = id;
        page._setNavBTN = navButton;
        page._scroll = &body;
        page._content = parts.texts;
        // One empty string per link button, so each slot number handed to OpenSocial below has an
        // entry from the start.
        page._sociallinks.assign(parts.links.size(), std::string());
        page.page = which == Page::AboutUs ? "aboutus" : "contactus";
        page._backBTNPNL = bar;
    });
    // Runs after attach because the handlers need the finished component. Each lambda copies its
    // own v, so on About Us the three buttons call OpenSocial with 0, 1 and 2.
    for (std::size_t slot = 0; slot < parts.links.size(); ++slot) {
        int v = static_cast<int>(slot);
        parts.links[slot]->onClick = [&made, v] { made.OpenSocial(v); };
    }
    return made;
}

survey& ContentPagesLayout::buildSurvey(SceneObject& canvas)
{
    float away = LayoutKit::offScreenOffsetFor(canvas);
    // The same x offset on both corners moves the overlay aside without changing its width.
    SceneObject& overlay = LayoutKit::box(canvas, "Survey", {0, 0}, {1, 1}, {away, 0}, {away, 0});
    LayoutKit::background(overlay, LayoutKit::paper);
    SceneObject& bar = LayoutKit::topBar(overlay, "TitleBar", titleHeight);
    LayoutKit::background(bar, LayoutKit::charcoal);
    LayoutKit::label(bar, "Title", "FEEDBACK SURVEY", 56, Alignment::MiddleCenter, LayoutKit::Color::white());
    SceneObject& body = LayoutKit::verticalScroll(overlay, "Body", titleHeight);
    keepTextFromTheEdges(body);

    pageText(body, "Intro", "Tell us what you think of the app: tap the stars to rate each part.", 40);
    // A braced list is evaluated from left to right, so the rows appear in the order written and
    // _ratings follows the same order. Passing the calls as ordinary function arguments would not
    // guarantee that.
    std::vector<rateCell*> ratings{
        &starRow(body, "Recipes", "Recipes"),       &starRow(body, "ShoppingList", "Shopping List"),
        &starRow(body, "EaseOfUse", "Ease of Use"), &starRow(body, "Layout", "Layout"),
        &starRow(body, "Price", "Price"),
    };
    platform::ui::TextInput& comment = commentField(body);
    platform::ui::Button& save = pageButton(body, "Save", "Send Feedback");
    platform::ui::Button& cancel = pageButton(body, "Cancel", "Not Now", LayoutKit::paper);

    auto& made = LayoutKit::attach<survey>(overlay, [&](survey& form) {
        form._ratings = ratings;
        form._commentIF = &comment;
        form._btns = {&save, &cancel};
    });
    save.onClick = [&made] { made.SaveSurvey(); };
    // Not Now only hides the overlay; SaveSurvey is not called on this path.
    cancel.onClick = [&made] { made.ShowHide(false); };
    return made;
}

// Does nothing while no survey instance exists.
void ContentPagesLayout::openSurvey()
{
    if (survey::instance)
        survey::instance->ShowHide(true);
}

void ContentPagesLayout::menuLabel(platform::ui::Button& button, std::string operation)
{
    // Without a Text under the button the method returns early and leaves the button's present
    // handler in place.
    Text* label = button.object()->getComponentInChildren<Text>();
    if (!label)
        return;
    auto& dimming = LayoutKit::attach<buttontext>(*label->object(), [&](buttontext& made) {
        made._action = std::move(operation);
    });
    // Replaces any handler the button had. The press goes to the component on the label, which
    // holds the operation's name, instead of running the operation directly.
    button.onClick = [&dimming] { dimming.clicked(); };
}

} // namespace brazzly
