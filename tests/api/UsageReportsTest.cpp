// The "ingredient added" usage reports of a long recipe: a few at a time,
// every one in the end, in the order started, and the app goes on meanwhile.

#include "tests/support/app/AppHarness.h"

#include "api/dvDatabseManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brazzly {
namespace {

constexpr const char* reportPath = "/updateIngredientAdded.php";

std::vector<std::string> reportedIds(AppHarness& app)
{
    std::vector<std::string> ids;
    for (const auto& request : app.backend().requestsTo(reportPath))
        ids.push_back(request.fields().at(0).value);
    return ids;
}

std::vector<std::string> idsUpTo(int last)
{
    std::vector<std::string> ids;
    for (int id = 1; id <= last; ++id)
        ids.push_back(std::to_string(id));
    return ids;
}

TEST(UsageReports, AFewAtATimeEveryOneInTheEndInOrder)
{
    AppHarness app;
    app.settings().usageReportsAtOnce = 3;
    app.backend().on(reportPath).reply("").hold();
    app.markOnboardingSeen();
    app.start();
    app.step(2);
    dvDatabseManager& client = app.client();

    for (int id = 1; id <= 10; ++id)
        client.startSequence(client.UpdateIngredientAdded(id));
    EXPECT_EQ(reportedIds(app), idsUpTo(3)) << "the first few leave at once";

    // Held answers keep the others waiting, not the app.
    app.step(5);
    EXPECT_EQ(reportedIds(app), idsUpTo(3));
    app.backend().clearRequests();
    client.startSequence(client.getCategoroies(false));
    EXPECT_EQ(app.requestPaths(), std::vector<std::string>{"/getCategories.php"});

    // One answer lets the next one go.
    app.backend().releaseNext(reportPath);
    app.step(2);
    EXPECT_EQ(reportedIds(app), std::vector<std::string>{"4"});

    for (int frame = 0; frame < 60 && app.backend().heldCount(reportPath) > 0; ++frame) {
        EXPECT_LE(app.backend().heldCount(reportPath), 3u) << "frame " << frame;
        app.backend().releaseNext(reportPath);
        app.step(1);
    }
    std::vector<std::string> later = reportedIds(app);
    EXPECT_EQ(later, (std::vector<std::string>{"4", "5", "6", "7", "8", "9", "10"}));
}

} // namespace
} // namespace brazzly
