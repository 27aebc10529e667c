/*
 * Checks how a search text is cut into words, matched against recipe names and ingredients, and
 * ranked. Each result pairs a recipe id with a description: code 3 for a match in the name, 2 when
 * the ingredients hold every word, 1 when they hold some, then the words found. The searches run
 * on the same seven sample recipes, so a change to one of those can alter the expected ids and
 * their order in several tests.
 */
#include "server/SearchIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using server::SearchIndex;

std::vector<SearchIndex::Recipe> sampleRecipes()
{
    return {
        {1, "Sticky Chicken Wings", "", "", 3, {"chicken wing", "chicken wings", "honey", "soy sauce"}},
        {2, "Dad's Beer Can Chicken", "", "", 3, {"whole chicken", "can of lager", "sea salt flakes"}},
        {3, "Salt & Pepper Pork Bites", "", "", 2, {"pork belly", "sea salt flakes", "black pepper"}},
        {4, "Smoked Beef Brisket", "", "", 1, {"beef brisket", "sea salt flakes", "black pepper"}},
        {5, "Smoky Baked Beans", "", "", 5, {"tin of haricot beans", "chicken stock"}},
        {6, "Grilled Halloumi and Watermelon Salad", "", "", 5, {"halloumi", "watermelon", "rocket"}},
        {7, "Smoked Mackerel P\xC3\xA2t\xC3\xA9", "", "", 4, {"smoked mackerel fillet", "cream cheese"}},
    };
}

SearchIndex sampleIndex()
{
    return SearchIndex(sampleRecipes());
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
    // Recipe 1 has chicken in its name and in two ingredients but appears once, under the better
    // code. Recipes 2 and 1 have equal descriptions and stand in the order of their names, not of
    // their ids.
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
        // Counts where a run of equal descriptions begins. The order A, B, A would give A two runs
        // and fail below.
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

// The whole id list is compared, so order matters too. "icken" finds nothing because only word
// beginnings match, and "and" finds nothing although recipe 6 has it in its name. The accented
// word matches in capitals and with combining accents, but not with the accents left out.
INSTANTIATE_TEST_SUITE_P(
    Searches, SearchWords,
    testing::Values(WordCase{"wing", {1}}, WordCase{"CHICK", {2, 1, 5}}, WordCase{"  honey  ", {1}},
                    WordCase{"dads", {2}}, WordCase{"dad's", {2}}, WordCase{"icken", {}},
                    WordCase{"halloumi and watermelon", {6}}, WordCase{"and", {}}, WordCase{"with the", {}},
                    WordCase{"", {}}, WordCase{",,, ;", {}}, WordCase{"p\xC3\xA2t\xC3\xA9", {7}},
                    WordCase{"P\xC3\x82T\xC3\x89", {7}}, WordCase{"Pa\xCC\x82te\xCC\x81", {7}},
                    WordCase{"pate", {}}, WordCase{"dad\xE2\x80\x99s", {2}}, WordCase{"lager", {2}},
                    WordCase{"lamb", {}}));

TEST(SearchIndex, DescriptionsAreACodeThenTheMatchedWords)
{
    auto results = sampleIndex().search("Beef, HONEY beef");
    ASSERT_FALSE(results.empty());
    for (const auto& result : results) {
        // Without a comma, substr returns the whole text, so a bare "3" would pass the code check;
        // the comma is therefore checked separately.
        std::string code = result.combolist.substr(0, result.combolist.find(','));
        EXPECT_TRUE(code == "1" || code == "2" || code == "3") << result.combolist;
        EXPECT_NE(result.combolist.find(','), std::string::npos) << result.combolist;
        EXPECT_EQ(result.combolist.find(' '), std::string::npos) << result.combolist;
    }
    EXPECT_EQ(SearchIndex::wordsOf("Beef, HONEY beef"), (std::vector<std::string>{"beef", "honey"}));
}

// A word no sample name holds: "x" and four letters, different for each n.
std::string unknownWord(int n)
{
    // Writes n in base 26 with the lowest digit first: 0 gives xaaaa, 18 gives xsaaa and 26 gives
    // xabaa. Four letters allow 456,976 values, so the 150,000 used below do not repeat.
    std::string word = "x";
    for (int k = 0; k < 4; ++k, n /= 26)
        word += static_cast<char>('a' + n % 26);
    return word;
}

TEST(SearchIndex, OnlyTheFirstDifferentWordsOfAHugeSearchAreLookedFor)
{
    // A megabyte of 150,000 different words, a match first and one last.
    std::string huge = "P\xC3\x82T\xC3\xA9";
    for (int n = 0; n < 150'000; ++n)
        huge += " " + unknownWord(n);
    huge += " chicken";
    ASSERT_GT(huge.size(), 850'000u);

    EXPECT_EQ(idsAndDescriptions(sampleIndex().search(huge)), (Found{{7, "3,p\xC3\xA2t\xC3\xA9"}}))
        << "the last word is past the limit";
    std::vector<std::string> words = SearchIndex::wordsOf(huge, 20);
    ASSERT_EQ(words.size(), 20u);
    EXPECT_EQ(words.front(), "p\xC3\xA2t\xC3\xA9");
    // The accented word takes the first of the 20 places, so unknown words 0 to 18 fill the other
    // 19.
    EXPECT_EQ(words.back(), unknownWord(18));
}

TEST(SearchIndex, RepeatedWordsDoNotUseUpTheLimit)
{
    std::string repeated;
    // Alternates case and punctuation, yet all 100,000 count as one word, which leaves the second
    // place for beans.
    for (int n = 0; n < 100'000; ++n)
        repeated += n % 2 ? "WING " : "wing, ";
    repeated += "beans";
    EXPECT_EQ(SearchIndex::wordsOf(repeated, 2), (std::vector<std::string>{"wing", "beans"}));

    // With a limit of two, only wing and beans are looked for, so recipe 2 with its can of lager
    // stays out.
    SearchIndex twoWords(sampleRecipes(), SearchIndex::Limits{2});
    std::vector<int> ids;
    for (const auto& result : twoWords.search(repeated + " lager"))
        ids.push_back(result.recipeId);
    EXPECT_EQ(ids, (std::vector<int>{5, 1})) << "lager is the third word";
}

} // namespace
