// The details panel's title and timing texts as the recipe_text library
// makes them, alone, as the server's console links them.

#include "browse/recipeDetailsText.h"

#include <gtest/gtest.h>

namespace {

using brazzly::recipeDetailsText;

TEST(RecipeDetailsText, TimingReadsAsTheShownSlots)
{
    struct Case {
        int minutes;
        const char* text;
    };
    const Case cases[] = {{0, "0 mins"},          {1, "1 mins"},           {45, "45 mins"},
                          {60, "1 hr"},           {61, "1 hr 1 min"},      {150, "2 hrs 30 mins"},
                          {1440, "1 day"},        {1500, "1 day 1 hr"},    {2940, "2 days 1 hr"},
                          {1441, "1 day 1 min"},  {2 * 1440 + 125, "2 days 2 hrs 5 mins"}};
    for (const Case& c : cases)
        EXPECT_EQ(recipeDetailsText::TimingText(c.minutes), c.text) << c.minutes;
}

TEST(RecipeDetailsText, TimingSlotsHideButStillCarryTheirUnits)
{
    // The panel writes a slot's unit even when it hides the slot, as before.
    auto slots = recipeDetailsText::Timing(1440);
    EXPECT_TRUE(slots[0].shown);
    EXPECT_FALSE(slots[1].shown);
    EXPECT_EQ(slots[1].unit, "hrs");
    EXPECT_FALSE(slots[2].shown);
    EXPECT_EQ(slots[2].unit, "mins");
    auto short_ = recipeDetailsText::Timing(30);
    EXPECT_TRUE(short_[0].unit.empty());
    EXPECT_TRUE(short_[1].unit.empty());
}

TEST(RecipeDetailsText, TheTitleSplitsAfterTheFirstWord)
{
    auto three = recipeDetailsText::TwoLineTitle("Smoked Beef Brisket");
    EXPECT_EQ(three.first, "Smoked");
    EXPECT_EQ(three.second, " BEEF BRISKET ");
    EXPECT_TRUE(three.secondShown);
    auto one = recipeDetailsText::TwoLineTitle("Chimichurri");
    EXPECT_EQ(one.first, "Chimichurri");
    EXPECT_FALSE(one.secondShown);
    EXPECT_EQ(recipeDetailsText::OneLineTitle("Dad's Beer Can Chicken"), "DAD'S BEER CAN CHICKEN");
}

} // namespace
