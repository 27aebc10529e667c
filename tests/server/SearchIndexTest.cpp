#include "server/SearchIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using server::SearchIndex;

SearchIndex sampleIndex()
{
    return SearchIndex({
        {1, "Sticky Chicken Wings", "", "", 3, {"chicken wing", "chicken wings", "honey", "soy sauce"}},
        {2, "Dad's Beer Can Chicken", "", "", 3, {"whole chicken", "can of lager", "sea salt flakes"}},
        {3, "Salt & Pepper Pork Bites", "", "", 2, {"pork belly", "sea salt flakes", "black pepper"}},
        {4, "Smoked Beef Brisket", "", "", 1, {"beef brisket", "sea salt flakes", "black pepper"}},
        {5, "Smoky Baked Beans", "", "", 5, {"tin of haricot beans", "chicken stock"}},
        {6, "Grilled Halloumi and Watermelon Salad", "", "", 5, {"halloumi", "watermelon", "rocket"}},
        {7, "Smoked Mackerel P\xC3\xA2t\xC3\xA9", "", "", 4, {"smoked mackerel fillet", "cream cheese"}},
    });
}

std::vector<std::pair<int, std::string>> idsAndDescriptions(const std::vector<SearchIndex::Result>& results)
{
    std::vector<std::pair<int, std::string>> found;
    for (const auto& result : results)
        found.emplace_back(result.recipeId, result.combolist);
    return found;
}

using Found = std::vector<std::pair<int, std::string>>;

TEST(SearchIndex, NameMatchesComeFirstThenIngredientMatches)
{
    EXPECT_EQ(idsAndDescriptions(sampleIndex().search("chicken")),
              (Found{{2, "3,chicken"}, {1, "3,chicken"}, {5, "2,chicken"}}));
}

TEST(SearchIndex, EveryWordFoundInIngredientsBeatsSomeWords)
{
    EXPECT_EQ(idsAndDescriptions(sampleIndex().search("salt pepper")),
              (Found{{3, "3,salt,pepper"}, {4, "2,salt,pepper"}, {2, "1,salt"}}));
    // With a word nothing holds, the ingredient matches are only partial.
    EXPECT_EQ(idsAndDescriptions(sampleIndex().search("salt, pepper, lamb")),
              (Found{{3, "3,salt,pepper"}, {4, "1,salt,pepper"}, {2, "1,salt"}}));
}

TEST(SearchIndex, EqualDescriptionsStandTogetherAndEachRecipeOnce)
{
    auto results = sampleIndex().search("smoked chicken beans salt");
    std::set<int> ids;
    std::map<std::string, int> runs;
    std::string previous;
    for (const auto& result : results) {
        EXPECT_TRUE(ids.insert(result.recipeId).second) << "recipe " << result.recipeId << " twice";
        if (result.combolist != previous)
            ++runs[result.combolist];
        previous = result.combolist;
    }
    for (const auto& [description, count] : runs)
        EXPECT_EQ(count, 1) << description << " is split into " << count << " groups";
    EXPECT_EQ(ids.size(), 6u);
}

struct WordCase {
    const char* search;
    std::vector<int> ids;
};

class SearchWords : public testing::TestWithParam<WordCase> {};

TEST_P(SearchWords, MatchWordBeginningsWithoutCaseOrPunctuation)
{
    std::vector<int> ids;
    for (const auto& result : sampleIndex().search(GetParam().search))
        ids.push_back(result.recipeId);
    EXPECT_EQ(ids, GetParam().ids) << GetParam().search;
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchWords,
    testing::Values(WordCase{"wing", {1}}, WordCase{"CHICK", {2, 1, 5}}, WordCase{"  honey  ", {1}},
                    WordCase{"dads", {2}}, WordCase{"dad's", {2}}, WordCase{"icken", {}},
                    WordCase{"halloumi and watermelon", {6}}, WordCase{"and", {}}, WordCase{"with the", {}},
                    WordCase{"", {}}, WordCase{",,, ;", {}}, WordCase{"p\xC3\xA2t\xC3\xA9", {7}},
                    WordCase{"lager", {2}}, WordCase{"lamb", {}}));

TEST(SearchIndex, DescriptionsAreACodeThenTheMatchedWords)
{
    auto results = sampleIndex().search("Beef, HONEY beef");
    ASSERT_FALSE(results.empty());
    for (const auto& result : results) {
        std::string code = result.combolist.substr(0, result.combolist.find(','));
        EXPECT_TRUE(code == "1" || code == "2" || code == "3") << result.combolist;
        EXPECT_NE(result.combolist.find(','), std::string::npos) << result.combolist;
        EXPECT_EQ(result.combolist.find(' '), std::string::npos) << result.combolist;
    }
    EXPECT_EQ(SearchIndex::wordsOf("Beef, HONEY beef"), (std::vector<std::string>{"beef", "honey"}));
}

} // namespace
