// The catalogue endpoints over real HTTP: each request sends its fields in
// the order the app sends them, and each answer is read back into the app's
// own answer records through the record mapper the app uses.

#include "ServerTestSupport.h"

#include "api/categoriesRows.h"
#include "api/contentRows.h"
#include "api/cookingTimeRows.h"
#include "api/itemsMap.h"
#include "api/recipeDetailsRows.h"
#include "api/recipeRows.h"
#include "api/recipecategoriesRows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace server_test;
using brazzly::categoriesRows;
using brazzly::contentRows;
using brazzly::cookingTimeRows;
using brazzly::itemsMap;
using brazzly::recipeDetailsRows;
using brazzly::recipeRows;
using brazzly::recipecategoriesRows;

// One server per back-end for the whole suite: these tests only read.
class RecipeApi : public testing::TestWithParam<Backend> {
protected:
    // Runs once after the last test of the suite, so the servers stop while the test program is
    // still fully alive and not during the destruction of static objects at exit.
    static void TearDownTestSuite() { s_servers.clear(); }

    // Starts the server for the current back-end on first use and hands out the same one to later
    // tests with that parameter. A test that changed server data here would therefore be seen by
    // the tests after it.
    RunningServer& server()
    {
        // The map's operator[] adds a null pointer for a back-end it has not met. The reference
        // matters: the new server must land in the map, where the next test finds it, and not in a
        // local copy.
        auto& running = s_servers[GetParam()];
        if (!running)
            running = std::make_unique<RunningServer>(RunningServer::Options{.backend = GetParam()});
        return *running;
    }
    std::string api(const std::string& endpoint) { return RunningServer::api(endpoint); }

    // Sends the id in both forms the endpoint takes: for 3 the fields are id=3 and idlist=":3:".
    // ACategoryIsFoundByItsIdOrItsIdList sends each form alone.
    recipeRows categoryList(int id)
    {
        return readAnswer<recipeRows>(server().postText(api("/getRecipesCatListOrder.php"),
                                                  {{"id", std::to_string(id)}, {"idlist", ":" + std::to_string(id) + ":"}}));
    }

    // The name goes out exactly as given, since the lookup matches it character for character. For
    // an unknown name the server answers "{}", and the record that comes back has no value in its
    // items.
    recipeDetailsRows details(const std::string& name)
    {
        return readAnswer<recipeDetailsRows>(server().postText(api("/getRecipeDetails.php"), {{"name", name}}));
    }

    // REQUEST_METHOD is an ordinary form field here and not the HTTP method. The search also
    // answers without it, as later tests that send just "ingredients" show.
    recipeRows search(const std::string& text)
    {
        return readAnswer<recipeRows>(
            server().postText(api("/searchNameIngredient.php"), {{"REQUEST_METHOD", "POST"}, {"ingredients", text}}));
    }

    // Static because GoogleTest builds a new fixture object for each test. A plain member would
    // start a fresh server every time.
    static std::map<Backend, std::unique_ptr<RunningServer>> s_servers;
};

std::map<Backend, std::unique_ptr<RunningServer>> RecipeApi::s_servers;

// Runs each TEST_P below once per entry of bothBackends. The lambda supplies the last part of the
// test name, which GoogleTest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, RecipeApi, testing::ValuesIn(bothBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return nameOf(info.param); });

TEST_P(RecipeApi, ShoppingCategoriesComeInCatalogueOrder)
{
    auto result = server().get(api("/getCategories.php"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    // rfind with start position 0 can match at the very beginning or nowhere, so this is a "starts
    // with" test. It leaves room for a character set after the media type.
    EXPECT_EQ(result->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    auto answer = readAnswer<categoriesRows>(result->body);
    ASSERT_TRUE(answer.categories.has_value());
    // Has to be an ASSERT: front() and back() below are undefined on an empty list, and an EXPECT
    // would carry on to them.
    ASSERT_GE(answer.categories->size(), 6u);
    EXPECT_EQ(answer.categories->front().id, 1);
    EXPECT_EQ(answer.categories->front().category, "Meat & Poultry");
    EXPECT_EQ(answer.categories->back().category, "Drinks");
}

TEST_P(RecipeApi, ItemCategoriesAnswerOneIdAndOneSpacePerItemInRequestOrder)
{
    // Repeats the field name "items[]" once per item, as an HTML form does for a list. The answer
    // has no item ids in it, so position is the one link between an item and its category.
    auto answer = [&](const std::vector<std::string>& items) {
        Fields fields;
        for (const auto& item : items)
            fields.emplace_back("items[]", item);
        return server().postText(api("/getItemsCategories.php"), fields);
    };
    // Brisket is meat (1), lime is fruit and vegetables (3), 99999 is unknown.
    EXPECT_EQ(answer({"101", "305", "99999"}), "1 3 0 ");
    EXPECT_EQ(answer({"99999", "305", "101"}), "0 3 1 ");
    // Text that is not a number and an empty item still take a place as 0. Dropping them would
    // give "3 4 " and move 401's category onto "oops".
    EXPECT_EQ(answer({"305", "oops", "", "401"}), "3 0 0 4 ");
    // A repeated item is answered twice and not merged, for the same reason: two items need two
    // places.
    EXPECT_EQ(answer({"305", "305"}), "3 3 ");
    // Each id is followed by a space, so no items means no text at all, not even a lone space.
    EXPECT_EQ(answer({}), "");
}

TEST_P(RecipeApi, RecipeCategoriesComeByCategoryOrderWithAbsolutePictureAddresses)
{
    auto result = server().get(api("/getRecipeCategories.php"));
    ASSERT_TRUE(result);
    auto answer = readAnswer<recipecategoriesRows>(result->body);
    ASSERT_TRUE(answer.categories.has_value());
    ASSERT_GE(answer.categories->size(), 6u);
    std::set<std::string> names;
    // Starts below zero so that a first category with order 0 would pass the strict comparison in
    // the loop.
    int previousOrder = -1;
    for (const auto& category : *answer.categories) {
        names.insert(category.category);
        // Strictly greater, so two categories sharing one order value fail as well as two in the
        // wrong order.
        EXPECT_GT(category.catorder, previousOrder) << category.category;
        previousOrder = category.catorder;
        // The first server() is the fixture's helper, the second the recipe server inside it,
        // which knows the public address. The picture address must start with it, since the app
        // gets no base address to add.
        EXPECT_EQ(category.image.rfind(server().server().publicUrl() + "/media/categories/", 0), 0u) << category.image;
    }
    EXPECT_TRUE(names.count("Cooking Times"));
    EXPECT_TRUE(names.count("Shop"));
}

TEST_P(RecipeApi, ACategoryListKeepsTheCatalogueOrderWithItsSortKeys)
{
    auto beef = categoryList(1);
    ASSERT_TRUE(beef.recipes.has_value());
    // Id and sort key are collected as pairs so that one comparison checks the list order and the
    // key that belongs to each recipe.
    std::vector<std::pair<int, int>> idAndRecorder;
    for (const auto& recipe : *beef.recipes) {
        idAndRecorder.emplace_back(recipe.id, recipe.recorder);
        EXPECT_EQ(recipe.cat_id, 1);
        EXPECT_EQ(recipe.hidden, 0);
        // The folder is the recipe's own id. The slash after it is part of the check: without it,
        // recipe 1 would also accept a picture from folder 10.
        EXPECT_EQ(recipe.image.rfind(server().server().publicUrl() + "/media/recipes/" + std::to_string(recipe.id) + "/", 0),
                  0u);
        EXPECT_EQ(recipe.thumbnail.rfind(
                      server().server().publicUrl() + "/media/thumbnails/" + std::to_string(recipe.id) + "/", 0),
                  0u);
    }
    // Listed out of order, so the app's sort by recorder has work to do.
    EXPECT_EQ(idAndRecorder, (std::vector<std::pair<int, int>>{{4, 4}, {1, 1}, {2, 2}, {6, 6}, {3, 3}, {7, 7}, {5, 5}}));

    // Unlike the search, a category list does include hidden recipes and marks them. Recipe 4
    // shows that the mark belongs to the pairing of recipe and category: it is 0 in the beef list
    // above and 1 here.
    auto pork = categoryList(2);
    ASSERT_TRUE(pork.recipes.has_value());
    std::map<int, int> hidden;
    for (const auto& recipe : *pork.recipes)
        hidden[recipe.id] = recipe.hidden;
    // at() throws when the id is missing, which fails the test. With operator[] a recipe absent
    // from the list would quietly read as 0, the same as "not hidden".
    EXPECT_EQ(hidden.at(14), 1);
    EXPECT_EQ(hidden.at(4), 1);
    EXPECT_EQ(hidden.at(8), 0);
}

TEST_P(RecipeApi, ACategoryIsFoundByItsIdOrItsIdList)
{
    // Each request carries one of the two fields alone, so neither can cover for the other. The
    // helper categoryList sends both and could not show this.
    auto byList = readAnswer<recipeRows>(server().postText(api("/getRecipesCatListOrder.php"), {{"idlist", ":3:"}}));
    auto byId = readAnswer<recipeRows>(server().postText(api("/getRecipesCatListOrder.php"), {{"id", "3"}}));
    ASSERT_TRUE(byList.recipes && byId.recipes);
    ASSERT_EQ(byList.recipes->size(), 6u);
    EXPECT_EQ(byList.recipes->size(), byId.recipes->size());
    EXPECT_EQ(byList.recipes->front().name, "Dad's Beer Can Chicken");
}

TEST_P(RecipeApi, UnknownOrMissingListIdsAnswerAnEmptyList)
{
    // In order: no fields, an id nobody has, an id that is not a number, an id list with nothing
    // between its colons, and a category without recipes of its own.
    for (const Fields& fields : {Fields{}, Fields{{"id", "999"}, {"idlist", ":999:"}}, Fields{{"id", "abc"}},
                                 Fields{{"idlist", "::"}}, Fields{{"id", "7"}, {"idlist", ":7:"}}}) {
        // 7 is the "Cooking Times" category, which holds no recipes itself,
        // and no cooking-time entry has that id.
        for (const char* endpoint : {"/getRecipesCatListOrder.php", "/getRecipesByTime.php"}) {
            auto answer = readAnswer<recipeRows>(server().postText(api(endpoint), fields));
            // The list has to be present and empty. An answer without the "recipes" key would read
            // back as no value, which is a different thing to the app's record.
            ASSERT_TRUE(answer.recipes.has_value()) << endpoint;
            EXPECT_TRUE(answer.recipes->empty()) << endpoint << " " << formBody(fields);
        }
    }
}

TEST_P(RecipeApi, EveryPublishedRecipeHasExactlyOneCookingTime)
{
    auto times = readAnswer<cookingTimeRows>(server().postText(api("/getCookingTimes.php"), {{"REQUEST_METHOD", "POST"}}));
    ASSERT_TRUE(times.categories.has_value());
    ASSERT_GE(times.categories->size(), 4u);
    // Counts how many cooking-time entries list each recipe. A new id starts at 0 in the map, so a
    // recipe met once ends at 1.
    std::map<int, int> entriesOfRecipe;
    for (const auto& time : *times.categories) {
        auto recipes = readAnswer<recipeRows>(server().postText(
            api("/getRecipesByTime.php"), {{"id", std::to_string(time.id)}, {"idlist", ":" + std::to_string(time.id) + ":"}}));
        ASSERT_TRUE(recipes.recipes.has_value());
        EXPECT_FALSE(recipes.recipes->empty()) << time.title << " has no recipes";
        for (const auto& recipe : *recipes.recipes) {
            ++entriesOfRecipe[recipe.id];
            EXPECT_EQ(recipe.hidden, 0);
        }
    }
    // The size gives the number of different recipes and the loop below checks that none is
    // counted twice. Both are needed: one recipe missing and another listed twice would still add
    // up to 33 rows.
    EXPECT_EQ(entriesOfRecipe.size(), 33u); // 35 recipes, two not yet published
    for (const auto& [id, count] : entriesOfRecipe)
        EXPECT_EQ(count, 1) << "recipe " << id;
    // These are the two unpublished recipes. count() looks without adding an entry, as operator[]
    // would.
    EXPECT_EQ(entriesOfRecipe.count(14), 0u);
    EXPECT_EQ(entriesOfRecipe.count(31), 0u);
}

TEST_P(RecipeApi, RecipeDetailsCarryEveryField)
{
    recipeDetailsRows brisket = details("Smoked Beef Brisket");
    EXPECT_EQ(brisket.id, 1);
    EXPECT_EQ(brisket.name, "Smoked Beef Brisket");
    EXPECT_FALSE(brisket.synopsis.empty());
    EXPECT_EQ(brisket.image, server().server().publicUrl() + "/media/recipes/1/smoked-beef-brisket.jpg");
    EXPECT_EQ(brisket.thumbnail, server().server().publicUrl() + "/media/thumbnails/1/smoked-beef-brisket.jpg");
    EXPECT_EQ(brisket.video, "https://video.brazzly.example/watch/bzy-brisket-01");
    EXPECT_EQ(brisket.blogurl, "https://www.brazzly.example/blog/smoked-beef-brisket");
    // The times come as minutes and again as ready-made text, and the two must agree: 30 + 720 =
    // 750 minutes, and 750 = 12 x 60 + 30 gives "12 hrs 30 mins".
    EXPECT_EQ(brisket.prep_time, 30);
    EXPECT_EQ(brisket.cook_time, 720);
    EXPECT_EQ(brisket.total_time, 750);
    EXPECT_EQ(brisket.preptime, "30 mins");
    EXPECT_EQ(brisket.cooktime, "12 hrs");
    EXPECT_EQ(brisket.totaltime, "12 hrs 30 mins");
    // Text and not a number, because it can hold a range.
    EXPECT_EQ(brisket.serves, "10-12");
    EXPECT_EQ(brisket.desc.substr(0, 20), "Trim the hard fat fr");
    // The instructions use an HTML line break between two steps, so a plain newline here would
    // fail.
    EXPECT_NE(brisket.desc.find(" with the mustard.<br>Mix the salt"), std::string::npos) << brisket.desc;

    ASSERT_TRUE(brisket.items.has_value());
    ASSERT_EQ(brisket.items->size(), 9u);
    // A reference into brisket's own list, valid as long as brisket lives and its items are not
    // changed.
    const itemsMap& first = brisket.items->front();
    EXPECT_EQ(first.heading, "For the rub");
    EXPECT_EQ(first.item, 401);
    EXPECT_FLOAT_EQ(first.value, 3);
    EXPECT_EQ(first.type, "tbsp");
    EXPECT_EQ(first.name, "sea salt flakes");
    // The text to show is a space, the unit and the name, without the quantity. The leading space
    // is part of the value and must not be trimmed.
    EXPECT_EQ(first.showname, " tbsp sea salt flakes");
    // The first item has 3 here, so ingorder is not the item's position in the answer.
    EXPECT_EQ(first.ingorder, 3);
    const itemsMap& chips = brisket.items->back();
    EXPECT_EQ(chips.ignore, "yes");
    EXPECT_FLOAT_EQ(chips.value, 0);

    ASSERT_TRUE(brisket.recipelinks.has_value());
    std::vector<std::string> links;
    for (const auto& link : *brisket.recipelinks)
        links.push_back(link.recipename);
    EXPECT_EQ(links, (std::vector<std::string>{"Texas-Style Brisket Rub", "Smoky Baked Beans"}));
}

TEST_P(RecipeApi, QuantitiesTravelInTheirShortDecimalForm)
{
    // A third of a cup must not reach the app as 0.33300000429153442.
    std::string text = server().postText(api("/getRecipeDetails.php"), {{"name", "Nana's Sticky Pork Ribs"}});
    // Looks at the raw text because a parsed value could not show the difference: 0.333 and the
    // long form in the comment above become the same float. The comma in the pattern rules out
    // further digits after the third.
    EXPECT_NE(text.find("\"value\":0.333,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"value\":0.666,"), std::string::npos) << text;
    // A whole quantity keeps one decimal place, so 120 travels as 120.0.
    EXPECT_NE(text.find("\"value\":120.0,"), std::string::npos) << text;

    recipeDetailsRows ribs = readAnswer<recipeDetailsRows>(text);
    ASSERT_TRUE(ribs.items.has_value());
    ASSERT_EQ(ribs.items->size(), 9u);
    // Exact equality is right here, unlike in most float tests: parsing "0.333" must give the very
    // float that the literal 0.333f names.
    EXPECT_EQ(ribs.items->at(1).value, 0.333f);
    EXPECT_EQ(ribs.items->at(1).heading, "For the rub");
    EXPECT_EQ(ribs.items->at(6).value, 0.666f);
    EXPECT_EQ(ribs.items->at(7).value, 120.0f);
}

TEST_P(RecipeApi, RecipeNamesTravelExactlyWithQuotesAndAccents)
{
    EXPECT_EQ(details("Nana's Sticky Pork Ribs").id, 8);
    EXPECT_EQ(details("Salt & Pepper Pork Belly Bites").id, 10);
    // The escapes are the UTF-8 bytes of the two accented letters. A hex escape runs on for as
    // long as hex digits follow; the "t" is none, so it ends the escape before it.
    EXPECT_EQ(details("Smoked Mackerel P\xC3\xA2t\xC3\xA9").id, 24);
    recipeDetailsRows quiet = details("Smash Burgers with Smoky Onions");
    ASSERT_TRUE(quiet.recipelinks.has_value());
    // A recipe without links has an empty list, while an unknown recipe has no lists at all. A
    // missing video is likewise an empty text.
    EXPECT_TRUE(quiet.recipelinks->empty());
    EXPECT_EQ(quiet.video, "");
}

TEST_P(RecipeApi, AnUnknownRecipeAnswersAnEmptyObject)
{
    // Near misses of real names: "and" for "&", lower case, one space too many. Then a name full
    // of SQL quotes, which must be treated as plain text, an empty name and no name field.
    for (const Fields& fields :
         {Fields{{"name", "Salt and Pepper Pork Belly Bites"}}, Fields{{"name", "smoked beef brisket"}},
          Fields{{"name", "Smoked Beef Brisket "}}, Fields{{"name", "' OR '1'='1"}}, Fields{{"name", ""}}, Fields{}}) {
        auto result = server().post(api("/getRecipeDetails.php"), fields);
        ASSERT_TRUE(result);
        // Not finding a recipe is a normal answer with status 200. A caller has to tell it from
        // the body, "{}".
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, "{}") << formBody(fields);
        EXPECT_FALSE(readAnswer<recipeDetailsRows>(result->body).items.has_value());
    }
}

TEST_P(RecipeApi, ALinkNamingARecipeWithAndFindsItOnceWrittenWithAmpersand)
{
    // What the app does with a link whose id is the " and " spelling.
    std::string linkValue = "Salt and Pepper Pork Belly Bites";
    // An id that is not a number comes back unchanged, so the caller can go on with it as a name.
    // A number that nobody has answers empty text instead, as the next test shows with 999.
    std::string name = server().postText(api("/getRecipeName.php"), {{"id", linkValue}});
    EXPECT_EQ(name, linkValue);
    EXPECT_EQ(server().postText(api("/getRecipeDetails.php"), {{"name", name}}), "{}");
    std::string retried = "Salt & Pepper Pork Belly Bites";
    EXPECT_EQ(details(retried).id, 10);
}

TEST_P(RecipeApi, RecipeNamesAreLookedUpById)
{
    EXPECT_EQ(server().postText(api("/getRecipeName.php"), {{"id", "34"}}), "Texas-Style Brisket Rub");
    EXPECT_EQ(server().postText(api("/getRecipeName.php"), {{"id", "8"}}), "Nana's Sticky Pork Ribs");
    EXPECT_EQ(server().postText(api("/getRecipeName.php"), {{"id", "999"}}), "");
    EXPECT_EQ(server().postText(api("/getRecipeName.php"), {}), "");
}

TEST_P(RecipeApi, ThumbnailsByNameAnswerFolderTildeAddress)
{
    std::string answer =
        server().postText(api("/getImageThumbFromName.php"), {{"REQUEST_METHOD", "POST"}, {"recipe", "Nana's Sticky Pork Ribs"}});
    // The part before the tilde is the recipe id, which is also the name of the picture's folder.
    // An unknown recipe gives empty text without a tilde, so a reader must check before splitting.
    EXPECT_EQ(answer, "8~" + server().server().publicUrl() + "/media/thumbnails/8/sticky-pork-ribs.jpg");
    EXPECT_EQ(server().postText(api("/getImageThumbFromName.php"), {{"REQUEST_METHOD", "POST"}, {"recipe", "Nope"}}), "");
}

TEST_P(RecipeApi, SearchGroupsResultsByWhatTheyMatched)
{
    recipeRows results = search("salt pepper");
    ASSERT_TRUE(results.recipes.has_value());
    ASSERT_GT(results.recipes->size(), 3u);
    EXPECT_EQ(results.recipes->front().name, "Salt & Pepper Pork Belly Bites");
    EXPECT_EQ(results.recipes->front().combolist, "3,salt,pepper");

    std::set<int> ids;
    // Groups that the loop has already left. Meeting one of them again means that recipes with the
    // same description are not next to each other.
    std::set<std::string> finishedGroups;
    std::string current;
    for (const auto& recipe : *results.recipes) {
        // insert().second is false when the id was already there, so a recipe that matches in
        // several ways must still appear once.
        EXPECT_TRUE(ids.insert(recipe.id).second) << recipe.name << " is listed twice";
        EXPECT_EQ(recipe.hidden, 0);
        if (recipe.combolist != current) {
            EXPECT_FALSE(finishedGroups.count(recipe.combolist)) << recipe.combolist << " comes back after a gap";
            // Closes the group just left. At the first recipe this stores the empty start value,
            // which matches no real description.
            finishedGroups.insert(current);
            current = recipe.combolist;
        }
    }
    // The loop closes a group when the next one begins, so the last group is in current and not in
    // the set. Both places have to be checked.
    EXPECT_TRUE(finishedGroups.count("2,salt,pepper") || current == "2,salt,pepper");
}

TEST_P(RecipeApi, SearchDescriptionsAreACodeAndTheMatchedWords)
{
    struct Case {
        const char* text;
        const char* firstDescription;
    };
    // The words show how the text is cut up: "CHICKEN  " loses its case and trailing spaces, and
    // commas separate like spaces. In "salt, pepper, lamb" the best recipe matches two of the
    // three words, and the description names just those two.
    for (Case c : {Case{"chicken", "3,chicken"}, Case{"CHICKEN  ", "3,chicken"}, Case{"halloumi", "3,halloumi"},
                   Case{"salt, pepper, lamb", "3,salt,pepper"}, Case{"honey soy", "2,honey,soy"},
                   Case{"cedar", "3,cedar"}, Case{"treacle lamb", "1,treacle"}}) {
        recipeRows results = search(c.text);
        ASSERT_TRUE(results.recipes.has_value());
        ASSERT_FALSE(results.recipes->empty()) << c.text;
        EXPECT_EQ(results.recipes->front().combolist, c.firstDescription) << c.text;
        for (const auto& recipe : *results.recipes) {
            auto comma = recipe.combolist.find(',');
            ASSERT_NE(comma, std::string::npos) << recipe.combolist;
            // For "3,salt,pepper" the first comma is at position 1, so the code is "3" and the
            // words follow it.
            std::string code = recipe.combolist.substr(0, comma);
            EXPECT_TRUE(code == "1" || code == "2" || code == "3") << recipe.combolist;
        }
    }
}

TEST_P(RecipeApi, SearchLeavesOutUnpublishedRecipesAndAnswersEmptyListsForNothing)
{
    // The only pineapple recipe and the only pork loin recipe are hidden
    // in every category they belong to.
    for (const char* text : {"pineapple", "loin", "", "   ", "zzzz", "and the", "%"}) {
        recipeRows results = search(text);
        ASSERT_TRUE(results.recipes.has_value()) << text;
        EXPECT_TRUE(results.recipes->empty()) << text;
    }
    // Leaving the field out counts the same as sending it empty: a list with nothing in it and no
    // error.
    auto missing = readAnswer<recipeRows>(server().postText(api("/searchNameIngredient.php"), {}));
    ASSERT_TRUE(missing.recipes.has_value());
    EXPECT_TRUE(missing.recipes->empty());
}

TEST(RecipeApiSearchLimit, OnlyTheFirstDifferentWordsAreLookedFor)
{
    RunningServer::Options options;
    // One word is the smallest limit that still searches, so a second different word already goes
    // past it.
    options.adjust = [](server::ServerOptions& settings) { settings.searchWords = 1; };
    RunningServer limited(options);
    auto search = [&](const std::string& text) {
        return readAnswer<recipeRows>(limited.postText(RunningServer::api("/searchNameIngredient.php"),
                                                       {{"REQUEST_METHOD", "POST"}, {"ingredients", text}}));
    };
    // "zzzz" takes the only place, so "chicken" is not looked for; a
    // repeat of the first word takes no second place.
    recipeRows capped = search("zzzz chicken");
    ASSERT_TRUE(capped.recipes.has_value());
    EXPECT_TRUE(capped.recipes->empty());
    recipeRows repeated = search("chicken CHICKEN chicken");
    ASSERT_TRUE(repeated.recipes.has_value());
    ASSERT_FALSE(repeated.recipes->empty());
    // The three spellings count as one word, and the description names it once, in lower case.
    EXPECT_EQ(repeated.recipes->front().combolist, "3,chicken");
}

TEST(RecipeApiSearchLimit, EachDescriptionKeepsItsFirstRecipesByName)
{
    // Two servers run side by side: one without the limit gives the reference answers, the other
    // is held to one recipe per description. They must have the same recipes for the comparison to
    // mean anything.
    RunningServer whole;
    RunningServer::Options options;
    options.adjust = [](server::ServerOptions& settings) { settings.searchResults = 1; };
    RunningServer limited(options);
    auto search = [](RunningServer& running, const std::string& text) {
        return running.postText(RunningServer::api("/searchNameIngredient.php"), {{"ingredients", text}});
    };
    for (const char* text : {"salt pepper", "smoked chicken beans salt", "b"}) {
        auto all = readAnswer<recipeRows>(search(whole, text));
        ASSERT_TRUE(all.recipes.has_value());
        std::vector<std::pair<int, std::string>> expected;
        std::set<std::string> groups;
        for (const auto& recipe : *all.recipes) {
            // True just for the first recipe of each description. Groups of two, one and three
            // recipes would leave three expected entries, in the order in which the groups appear.
            if (groups.insert(recipe.combolist).second)
                expected.emplace_back(recipe.id, recipe.combolist);
        }
        // Guards the test itself: if each group held a single recipe, the limit would cut nothing
        // and the comparison below would prove nothing.
        ASSERT_LT(expected.size(), all.recipes->size()) << text << ": some group must hold more than one";
        auto capped = readAnswer<recipeRows>(search(limited, text));
        ASSERT_TRUE(capped.recipes.has_value());
        std::vector<std::pair<int, std::string>> found;
        for (const auto& recipe : *capped.recipes)
            found.emplace_back(recipe.id, recipe.combolist);
        EXPECT_EQ(found, expected) << text;
    }
}

TEST_P(RecipeApi, SearchAnswersAreWhatTheRecordWriterWrites)
{
    // The answer is put together from pieces written in advance; read and
    // written again it must come out byte for byte.
    for (const char* text : {"salt pepper", "chicken", "p", "s b c", "P\xC3\x82T\xC3\x89", "zzzz"}) {
        std::string body = server().postText(api("/searchNameIngredient.php"), {{"ingredients", text}});
        recipeRows results = readAnswer<recipeRows>(body);
        ASSERT_TRUE(results.recipes.has_value()) << text;
        // Comparing bytes also catches changes that parsing would forgive, such as another field
        // order, different escaping or a different number form.
        EXPECT_EQ(platform::writeRecord(results), body) << text;
        for (const auto& recipe : *results.recipes) {
            EXPECT_EQ(recipe.image.rfind(server().server().publicUrl() + "/media/recipes/", 0), 0u) << recipe.image;
            EXPECT_GT(recipe.cat_id, 0) << recipe.name;
        }
    }
}

TEST_P(RecipeApi, ContentPagesKeepTextAndLinkRowsInOrder)
{
    auto about = readAnswer<contentRows>(server().postText(api("/getContent.php"), {{"REQUEST_METHOD", "POST"}, {"page", "aboutus"}}));
    ASSERT_TRUE(about.thecontent.has_value());
    std::vector<std::string> tags;
    for (const auto& row : *about.thecontent) {
        tags.push_back(row.tag);
        EXPECT_EQ(row.page, "aboutus");
    }
    // Tags repeat and the order is the layout of the page, so the whole sequence is compared.
    // Index 2 below is the first "url" row.
    EXPECT_EQ(tags, (std::vector<std::string>{"heading", "text", "url", "text", "url", "url"}));
    EXPECT_EQ(about.thecontent->at(2).content, "https://www.brazzly.example/our-story");

    for (const char* page : {"contactus", "TC"}) {
        auto rows = readAnswer<contentRows>(server().postText(api("/getContent.php"), {{"REQUEST_METHOD", "POST"}, {"page", page}}));
        ASSERT_TRUE(rows.thecontent.has_value());
        EXPECT_GE(rows.thecontent->size(), 4u) << page;
    }
    // Page names are case-sensitive: "TC" above has rows, "tc" has none.
    for (const Fields& fields : {Fields{{"REQUEST_METHOD", "POST"}, {"page", "tc"}}, Fields{}}) {
        auto none = readAnswer<contentRows>(server().postText(api("/getContent.php"), fields));
        ASSERT_TRUE(none.thecontent.has_value());
        EXPECT_TRUE(none.thecontent->empty());
    }
}

} // namespace
