// The search over real HTTP on 127.0.0.1: the whole app on libcurl against
// brazzly-server in-process with its sample catalogue. What the app shows is
// compared with the server's own answer to the same text.

#include "tests/api/SearchPage.h"
#include "tests/support/app/LoopbackServerApp.h"

#include "api/recipeRows.h"
#include "app/dinevoManager.h"
#include "browse/entersearchitem.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogService.h"
#include "platform/json/JsonRecord.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextInput.h"

#include <httplib.h>

namespace brazzly {
namespace {

class SearchEndToEnd : public LoopbackServerApp {
protected:
    entersearchitem& box() { return *app->mainScreenObjects()->searchBox; }

    // Types the text into the box, presses its search button and waits for
    // the search to close the box.
    void search(const std::string& text)
    {
        box().Open();
        box()._enteritemINPUT->setText(text);
        box()._searchBTN->click();
        ASSERT_TRUE(runUntil([&] { return !box().open; }));
    }

    // The server's own answer, asked directly, read as the page should show
    // it: a heading before each change of description, then the cells.
    static std::vector<std::string> expectedPage(const std::string& text)
    {
        httplib::Client client("127.0.0.1", recipeServer().port());
        httplib::Params form{{"REQUEST_METHOD", "POST"}, {"ingredients", text}};
        auto answer = client.Post((recipeServer().apiBaseUrl().substr(recipeServer().publicUrl().size()) +
                                   "/searchNameIngredient.php").c_str(),
                                  form);
        if (!answer || answer->status != 200)
            return {"no answer"};
        auto rows = platform::readRecord<recipeRows>(answer->body);
        if (!rows || !rows->recipes)
            return {"unreadable answer"};
        std::vector<std::string> page;
        std::string previous;
        for (const recipeMap& recipe : *rows->recipes) {
            std::string heading = recipe.combolist.substr(recipe.combolist.find(',') + 1);
            for (auto at = heading.find(','); at != std::string::npos; at = heading.find(',', at + 2))
                heading.replace(at, 1, ", ");
            if (heading != previous)
                page.push_back(previous = heading);
            page.push_back(std::to_string(recipe.id));
        }
        return page;
    }

    std::vector<std::string> dialogTitles() const
    {
        std::vector<std::string> titles;
        for (const platform::Dialog& dialog : app->dialogs().history())
            titles.push_back(dialog.title);
        return titles;
    }
};

TEST_F(SearchEndToEnd, TheServersGroupsStandUnderTheirHeadings)
{
    std::vector<std::string> expected = expectedPage("salt pepper");
    // Names first, then every word in the ingredients, then some of them.
    ASSERT_GT(expected.size(), 4u);
    EXPECT_EQ(expected.front(), "salt, pepper");

    search("  Salt PEPPER ");

    EXPECT_EQ(searchPage(), expected);
    EXPECT_EQ(dvPanelRecipes::instance->categoryTXT->text(), "SEARCH RESULTS");
    EXPECT_EQ(dinevoManager::instance->_activePanelList.back().reciepe, "SEARCH:salt pepper");
    EXPECT_TRUE(dialogTitles().empty());
}

TEST_F(SearchEndToEnd, AccentedCapitalsFindTheRecipeAsLowerCaseDoes)
{
    // Recipe 24 of the sample catalogue is "Smoked Mackerel Pâté".
    for (const std::string text : {"P\u00c2T\u00c9", "p\u00e2t\u00e9"}) {
        search(text);
        EXPECT_EQ(dinevoManager::instance->_activePanelList.back().reciepe, "SEARCH:p\u00e2t\u00e9") << text;
        EXPECT_EQ(searchPage(), (std::vector<std::string>{"p\u00e2t\u00e9", "24"})) << text;
    }
    EXPECT_TRUE(dialogTitles().empty());
}

TEST_F(SearchEndToEnd, AWordTheCatalogueDoesNotHoldSaysSorry)
{
    search("zzzz");
    EXPECT_EQ(dialogTitles(), std::vector<std::string>{"Sorry"});
    for (const activepanel& entry : dinevoManager::instance->_activePanelList)
        EXPECT_EQ(entry.reciepe.find("SEARCH:"), std::string::npos) << entry.reciepe;
}

} // namespace
} // namespace brazzly
