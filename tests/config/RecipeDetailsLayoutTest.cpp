/*
 * Checks that the recipe details panel is completely wired when the main screen has been built,
 * before any recipe is opened. The fixture starts the app and reaches the panel through its static
 * instance; one test then looks at where the widgets sit in the object tree, the other at which of
 * them start hidden. Most checks go through a helper that tells whether an object lies under the
 * panel's scrolling page.
 */
#include "tests/support/app/AppHarness.h"

#include "browse/dvPanelRecipeDetails.h"
#include "browse/linkCell.h"
#include "messaging/PushNotificator.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/ProportionFitter.h"
#include "platform/ui/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInput.h"

#include <gtest/gtest.h>

#include <set>

namespace brazzly {
namespace {

class RecipeDetailsLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.markOnboardingSeen();
        app.start();
        app.step(2);
        ASSERT_NE(dvPanelRecipeDetails::instance, nullptr);
    }

    dvPanelRecipeDetails& details() { return *dvPanelRecipeDetails::instance; }

    // The object lies inside the details panel's scrolling page.
    bool onThePage(const platform::ui::SceneObject* object)
    {
        // A missing object or a missing page gives false, so callers may pass a null pointer and
        // get a failed check instead of a crash.
        return object && details()._scrollContent && object->isDescendantOf(*details()._scrollContent);
    }

    AppHarness app;
};

TEST_F(RecipeDetailsLayout, EveryWidgetOfThePanelIsGivenAndOnItsPage)
{
    dvPanelRecipeDetails& d = details();
    EXPECT_EQ(d._whichpanel, 6);
    ASSERT_NE(d._scrollrect, nullptr);
    EXPECT_EQ(d._scrollrect->content(), d._scrollContent);
    EXPECT_EQ(d._scroll, d._scrollContent);

    const platform::ui::SceneObject* objects[] = {
        d._loadingIcon, d._relatedRecipesHeading, d._relatedRecipesPanel, d._youtubebtn, d._keyboardpadding,
        d._synopsisSpacing};
    for (const platform::ui::SceneObject* object : objects)
        EXPECT_TRUE(onThePage(object));
    const platform::ui::SceneComponent* widgets[] = {
        d._shoppingListBTN, d._note, d._ingredientHeading, d._ingredient, d._synopsis, d._recipelink,
        d._rawImage, d._rawImageLO, d._ar, d._serves, d._method};
    for (const platform::ui::SceneComponent* widget : widgets) {
        // The pointer is asserted here, unlike in the loop above, because object() is called on it
        // before the helper could test for null.
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(onThePage(widget->object()));
    }
    ASSERT_EQ(d._heading.size(), 2u);
    EXPECT_FALSE(d.bullet.empty());
    // A view's colour tints its picture: the recipe's is drawn as it is.
    EXPECT_EQ(d._rawImage->color(), platform::ui::Color::white());

    // Nine number texts and nine unit texts, all different.
    ASSERT_EQ(d._timeINTS.size(), 9u);
    ASSERT_EQ(d._timeUNITS.size(), 9u);
    // Both lists go into one set: nine and nine give 18 only if no text is used twice, within a
    // list or across the two.
    std::set<const platform::ui::Text*> distinct(d._timeINTS.begin(), d._timeINTS.end());
    distinct.insert(d._timeUNITS.begin(), d._timeUNITS.end());
    EXPECT_EQ(distinct.size(), 18u);
    // One null among the texts would still count as one of 18 different pointers, so it is looked
    // for separately.
    EXPECT_EQ(distinct.count(nullptr), 0u);

    // The ingredient lines are made beside their templates, in a part of
    // the page of their own, so they stay between the heading and the method.
    platform::ui::SceneObject* lines = d._ingredient->object()->parent();
    EXPECT_NE(lines, d._scrollContent);
    EXPECT_EQ(d._ingredientHeading->object()->parent(), lines);
    // Only the two templates, heading and line, may be there at this point. A third child would
    // end up among the ingredient lines.
    EXPECT_EQ(lines->childCount(), 2);
}

TEST_F(RecipeDetailsLayout, TemplatesAndTheVideoButtonAreHiddenAtCreation)
{
    dvPanelRecipeDetails& d = details();
    EXPECT_FALSE(d._ingredient->object()->isActiveSelf());
    EXPECT_FALSE(d._ingredientHeading->object()->isActiveSelf());
    EXPECT_FALSE(d._recipelink->object()->isActiveSelf());
    EXPECT_FALSE(d._youtubebtn->isActiveSelf());
    EXPECT_FALSE(d._loadingIcon->isActiveSelf());
    EXPECT_FALSE(d._keyboardpadding->isActiveSelf());
    // No recipe has been asked for yet in this test, so the flag shows the value the panel is
    // created with.
    EXPECT_TRUE(d.settingup);
    EXPECT_NE(PushNotificator::instance, nullptr);
}

} // namespace
} // namespace brazzly
