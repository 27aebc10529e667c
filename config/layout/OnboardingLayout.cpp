/*
 * Builds the onboarding as a clipped frame around a strip of pages that scrolls sideways.
 * buildTemplate sets up the strip and its sizing, has buildPage add one page for each entry of the
 * table, and then hands the strip to the scroll view as its content.
 */
#include "config/layout/OnboardingLayout.h"

#include "config/layout/LayoutKit.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/HorizontalStack.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"

#include <string>

namespace brazzly {

namespace {

using platform::ui::Alignment;
using platform::ui::SceneObject;

struct Page {
    const char* title;
    const char* text;
    // Label only: whatever it says, the button runs ExitOnBoarding.
    const char* button;
};

// Pages appear from left to right in this order, and the loop takes its count from the table, so a
// new entry needs no other change.
const Page pages[] = {
    {"Welcome to Brazzly", "Barbecue and grilling recipes from our kitchen to your fire.", "Skip"},
    {"Cook with confidence", "Every recipe lists its times, ingredients and method, step by step.", "Skip"},
    {"Shop in one go", "Add a recipe's ingredients to your shopping list and tick them off as you go.",
     "Get Started"},
};

void buildPage(SceneObject& strip, const Page& page, int index, float width)
{
    SceneObject& object = strip.createChild("Page" + std::to_string(index + 1));
    auto& size = object.addComponent<platform::ui::LayoutElement>();
    // Minimum and preferred width are equal, so the row cannot squeeze a page narrower than the
    // screen.
    size.setMinWidth(width);
    size.setPreferredWidth(width);
    LayoutKit::background(object, LayoutKit::charcoal);

    SceneObject& titleArea = LayoutKit::box(object, "TitleArea", {0, 0.55f}, {1, 0.75f}, {60, 0}, {-60, 0});
    LayoutKit::label(titleArea, "Title", page.title, 72, Alignment::MiddleCenter, LayoutKit::Color::white());
    SceneObject& textArea = LayoutKit::box(object, "TextArea", {0, 0.35f}, {1, 0.55f}, {60, 0}, {-60, 0});
    LayoutKit::label(textArea, "Text", page.text, 44, Alignment::UpperCenter, LayoutKit::Color::white());
    // Both anchors are one point, so the offsets give the size: 600 wide and 150 high, rising from
    // a tenth of the page's height.
    SceneObject& buttonArea = LayoutKit::box(object, "ButtonArea", {0.5f, 0.1f}, {0.5f, 0.1f}, {-300, 0}, {300, 150});
    LayoutKit::button(buttonArea, "Leave", page.button, LayoutKit::runsOperation("ExitOnBoarding"));
}

} // namespace

SceneObject& OnboardingLayout::buildTemplate(SceneObject& templates)
{
    SceneObject& onboarding = LayoutKit::filling(templates, "Onboarding");
    onboarding.addComponent<platform::ui::ClipMask>();

    // Starts with no width, at the frame's left edge; the fitter below widens it to its pages.
    // Three pages of 1200 units make 3600. With the pivot on the left, that growth goes rightwards
    // and the first page stays in view.
    SceneObject& strip = LayoutKit::box(onboarding, "Pages", {0, 0}, {0, 1});
    strip.setPivot({0, 0.5f});
    auto& row = strip.addComponent<platform::ui::HorizontalStack>();
    row.setControlChildWidth(true);
    row.setControlChildHeight(true);
    // Pages keep their own preferred width instead of being stretched to share spare room.
    row.setChildForceExpandWidth(false);
    auto& fitter = strip.addComponent<platform::ui::ContentSizeFitter>();
    fitter.setHorizontalFit(platform::ui::FitMode::PreferredSize);
    // A page is as wide as the screen's canvas, so one page shows at a time
    // on a tablet too.
    float pageWidth = LayoutKit::canvasWidthOf(templates);
    for (int i = 0; i < static_cast<int>(std::size(pages)); ++i)
        buildPage(strip, pages[i], i, pageWidth);

    auto& scroll = onboarding.addComponent<platform::ui::ScrollView>();
    scroll.setContent(&strip);
    scroll.setHorizontal(true);
    scroll.setVertical(false);
    return onboarding;
}

} // namespace brazzly
