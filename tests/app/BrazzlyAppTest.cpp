// The app host: what it takes from the settings into its services.

#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"
#include "app/BZ_CellLayout.h"
#include "browse/CellLayoutPool.h"
#include "browse/dvPanelRecipes.h"
#include "browse/recipeCell.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

TEST(BrazzlyApp, DownloadsWithoutATimeOutGetTheSettingsPictureTimeOut)
{
    AppHarness app;
    // Set before start(), so that the starting app hands it to its HTTP client. The half second
    // shows that the value is not cut to whole seconds.
    app.settings().pictureTimeoutSeconds = 12.5;
    app.markOnboardingSeen();
    app.start();
    EXPECT_EQ(app.app().http().defaultDownloadTimeout(), 12.5);
}

TEST(BrazzlyApp, RequestsWithoutATimeOutGetTheSettingsRequestTimeOut)
{
    AppHarness app;
    app.settings().requestTimeoutSeconds = 12;
    app.markOnboardingSeen();
    app.start();
    EXPECT_EQ(app.app().http().defaultTimeout(), 12.0);
}

TEST(BrazzlyApp, ANameOverTheDisplayLimitIsShownCutAndUsedWhole)
{
    AppHarness app;
    app.settings().textDisplayLimit = 40;
    app.markOnboardingSeen();
    app.start();
    app.step(2);
    std::string name;
    // Twenty turns of 15 characters make the name exactly 300 long, far past the limit of 40.
    while (name.size() < 300)
        name += "Smoked brisket ";
    app.backend().on("/getRecipesCatListOrder.php").reply(R"({"recipes":[{"id":5,"name":")" + name + R"("}]})");
    app.client().startSequence(app.client().getRecipes(9, "/getRecipesCatListOrder.php"));
    ASSERT_TRUE(app.stepUntil([] { return CellLayoutPool::placedCellsOf(dvPanelRecipes::instance).size() == 1; }));

    recipeCell* cell = CellLayoutPool::rows().at(0)->recipeCells.at(0);
    ASSERT_EQ(cell->id, 5);
    platform::ui::Text& shown = *cell->_cellTXT[1];
    app.app().scene().layout();
    // The name may be drawn over several lines. A break takes the place of a blank, so the lines
    // are joined with one to get the drawn text back.
    std::string drawn;
    for (const platform::ui::TextLine& line : shown.lines())
        drawn += (drawn.empty() ? "" : " ") + line.text;
    // The fortieth character falls inside a word, at "Smoked brisket Smoked brisket Smoked bri",
    // so no blank stands before the ellipsis.
    EXPECT_EQ(drawn, name.substr(0, 40) + "\u2026");
    EXPECT_EQ(shown.text(), name);

    // The whole name is what the recipe is asked for by.
    app.backend().clearRequests();
    cell->_button->click();
    app.step(3);
    auto asked = app.backend().requestsTo("/getRecipeDetails.php");
    // An ASSERT, since the next line reads the first request and must not run without one.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field("name"), name);
}

} // namespace
} // namespace brazzly
