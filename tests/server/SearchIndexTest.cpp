/*
 * Tests ranked recipe search over two catalogues: seven hand-written recipes with the expected ids
 * spelled out, and a generated one where search is compared with scan. A result carries a recipe
 * id and a combolist, which is a code and the matched words: 3 for a match in the name, 2 when the
 * ingredients hold every word, 1 when they hold only some. Results with the same combolist form a
 * group, whose size Limits can cap, and replace swaps recipes in an index already built.
 */
#include "server/SearchIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

using server::SearchIndex;

std::vector<SearchIndex::Recipe> sampleRecipes()
{
    return {
        {1, "Sticky Chicken Wings", "", "", 3, {"chicken wing", "chicken wings", "honey", "soy sauce"}, "", ""},
        {2, "Dad's Beer Can Chicken", "", "", 3, {"whole chicken", "can of lager", "sea salt flakes"}, "", ""},
        {3, "Salt & Pepper Pork Bites", "", "", 2, {"pork belly", "sea salt flakes", "black pepper"}, "", ""},
        {4, "Smoked Beef Brisket", "", "", 1, {"beef brisket", "sea salt flakes", "black pepper"}, "", ""},
        {5, "Smoky Baked Beans", "", "", 5, {"tin of haricot beans", "chicken stock"}, "", ""},
        {6, "Grilled Halloumi and Watermelon Salad", "", "", 5, {"halloumi", "watermelon", "rocket"}, "", ""},
        {7, "Smoked Mackerel P\xC3\xA2t\xC3\xA9", "", "", 4, {"smoked mackerel fillet", "cream cheese"}, "", ""},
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
    // Both name matches share a description and come in name order, Dad's before Sticky. Recipe 5
    // has chicken only in chicken stock, so it gets code 2. Recipe 1 matches in its ingredients as
    // well, but is listed once, under the higher code.
    EXPECT_EQ(idsAndDescriptions(sampleIndex().search("chicken")),
              (Found{{2, "3,chicken"}, {1, "3,chicken"}, {5, "2,chicken"}}));
}

TEST(SearchIndex, EveryWordFoundInIngredientsBeatsSomeWords)
{
    // Recipe 4 has both words, but only as ingredients, and gets 2; recipe 2 has salt and no
    // pepper, and gets 1. Adding lamb below moves recipe 4 down to 1, while recipe 3 keeps 3,
    // since a name match does not need every word.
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
        // A run starts whenever the description differs from the one before, so a description that
        // comes back after another counts 2 and fails below.
        if (result.combolist != previous)
            ++runs[result.combolist];
        previous = result.combolist;
    }
    for (const auto& [description, count] : runs)
        EXPECT_EQ(count, 1) << description << " is split into " << count << " groups";
    // Recipe 6 is the one left out: neither its name nor its ingredients hold any of the four
    // words.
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

// Only beginnings of words match, so icken finds nothing, and neither does a search made up of
// words like "and" or "with the", though recipe 6 has "and" in its name. Case, surrounding
// punctuation and straight or curly apostrophes make no difference. Accents do: pate finds
// nothing, while letters followed by combining marks (a with U+0302, e with U+0301) equal the
// precomposed ones.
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
    // xabaa. Four letters allow 456,976 words, so n must stay below that for the words to differ.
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
    // The accented word takes the first of the 20 places, which leaves 19 for unknownWord(0) to
    // unknownWord(18).
    EXPECT_EQ(words.back(), unknownWord(18));
}

TEST(SearchIndex, RepeatedWordsDoNotUseUpTheLimit)
{
    std::string repeated;
    for (int n = 0; n < 100'000; ++n)
        repeated += n % 2 ? "WING " : "wing, ";
    repeated += "beans";
    EXPECT_EQ(SearchIndex::wordsOf(repeated, 2), (std::vector<std::string>{"wing", "beans"}));

    // Wing and beans use up the two words allowed; were lager looked for, recipe 2 with its can of
    // lager would be found too.
    SearchIndex twoWords(sampleRecipes(), SearchIndex::Limits{2});
    std::vector<int> ids;
    for (const auto& result : twoWords.search(repeated + " lager"))
        ids.push_back(result.recipeId);
    EXPECT_EQ(ids, (std::vector<int>{5, 1})) << "lager is the third word";
}

// A made-up catalogue big enough that every kind of match occurs many
// times: four-word names from short lists (some in other alphabets, some
// with apostrophes), ingredients with plurals.
std::vector<SearchIndex::Recipe> generatedRecipes(int count, int firstId = 1)
{
    const std::vector<std::string> styles = {"Smoked", "STICKY", "Nana's", "Cr\xC3\xA8me", "\xCE\xA6\xCE\xAD\xCF\x84\xCE\xB1",
                                             "\xD0\x9E\xD1\x81\xD1\x82\xD1\x80\xD1\x8B\xD0\xB9", "Honey-Glazed", "Slow"};
    const std::vector<std::string> mains = {"Pork", "Beef", "Chicken", "P\xC3\xA2t\xC3\xA9", "Prawn", "Porcini"};
    const std::vector<std::string> dishes = {"Ribs", "Wings", "Bites", "Ribeye", "Salad", "Stew", "Pie"};
    // The literal ending in "che" is split because c is a hexadecimal digit: in one piece, the
    // escape before it would swallow that letter.
    const std::vector<std::string> ingredients = {"sea salt", "black pepper", "pork belly", "honey", "smoked paprika",
                                                  "cr\xC3\xA8me fra\xC3\xAE" "che", "\xCF\x86\xCE\xAD\xCF\x84\xCE\xB1",
                                                  "chicken stock", "rib rub", "garlic"};
    std::vector<SearchIndex::Recipe> recipes;
    for (int n = 0; n < count; ++n) {
        // Each part changes at its own rate: n = 24 gives "Smoked Honey-Glazed Chicken Salad 24".
        // The closing number is n, not the id, and keeps the names within one call distinct, so
        // sorting by name leaves no ties.
        std::string name = styles[n % styles.size()] + " " + styles[(n / 8 + 3) % styles.size()] + " " +
                           mains[(n / 3) % mains.size()] + " " + dishes[(n / 5) % dishes.size()] + " " +
                           std::to_string(n);
        std::vector<std::string> names;
        // Steps of 3 through ten entries do not repeat within four rounds, so this loop adds no
        // ingredient twice. For n = 24 it adds only rib rub, and the condition below adds ribs.
        for (int k = 0; k < 1 + n % 4; ++k)
            names.push_back(ingredients[(n * 7 + k * 3) % ingredients.size()]);
        if (n % 3 == 0)
            names.push_back("ribs");
        recipes.push_back({firstId + n, name, "/i/" + std::to_string(n), "/t/" + std::to_string(n), 1 + n % 5, names, "", ""});
    }
    return recipes;
}

using Described = std::vector<std::tuple<int, std::string, std::string, int>>;

Described described(const std::vector<SearchIndex::Result>& results)
{
    Described found;
    for (const auto& result : results)
        found.emplace_back(result.recipeId, result.recipe->name, result.combolist, result.recipe->categoryId);
    return found;
}

// The long search has 24 different words, four over the limit of 20 set below, so search and scan
// must both leave out stew, pie, wings and bites.
const std::vector<std::string> equivalenceSearches = {
    "pork", "PORK", "po", "p", "r", "rib", "ribs", "ribs and wings", "with the", "the pork", "a", "and",
    "p\xC3\xA2t\xC3\xA9", "P\xC3\x82T\xC3\x89", "cr\xC3\xA8me", "CR\xC3\x88ME", "\xCF\x86\xCE\xAD\xCF\x84\xCE\xB1",
    "\xCE\xA6\xCE\x88\xCE\xA4\xCE\x91", "\xD0\xBE\xD1\x81\xD1\x82\xD1\x80", "\xD0\x9E\xD0\xA1\xD0\xA2\xD0\xA0\xD0\xAB\xD0\x99",
    "nanas", "nana's", "NANA\xE2\x80\x99S", "pork pork PORK", "salt, pepper", "salt pepper lamb", "honey glazed",
    "sea salt black pepper pork belly honey smoked paprika garlic chicken stock rib rub sticky slow beef prawn "
    "porcini salad stew pie wings bites",
    "17", "1", "zzz", "", ",,,"};

TEST(SearchIndex, TheIndexFindsWhatTheScanFinds)
{
    // A group of 100000 can't fill up with 600 recipes, so that round compares complete results;
    // the round with 3 compares what the cut leaves.
    for (std::size_t perGroup : {std::size_t{100000}, std::size_t{3}}) {
        SearchIndex index(generatedRecipes(600), SearchIndex::Limits{.mostWords = 20, .mostPerGroup = perGroup});
        for (const std::string& text : equivalenceSearches) {
            auto found = index.search(text);
            EXPECT_EQ(described(found), described(index.scan(text))) << text << ", groups of " << perGroup;
            std::map<std::string, std::size_t> groups;
            for (const auto& result : found)
                EXPECT_LE(++groups[result.combolist], perGroup) << text;
        }
    }
    // The searches above find every kind of match.
    SearchIndex index(generatedRecipes(600));
    // Equal results would prove little if they were all empty or of one kind, so each code has to
    // turn up.
    std::set<char> codes;
    for (const std::string& text : equivalenceSearches) {
        for (const auto& result : index.search(text))
            codes.insert(result.combolist.front());
    }
    EXPECT_EQ(codes, (std::set<char>{'1', '2', '3'}));
}

TEST(SearchIndex, EachGroupKeepsItsFirstRecipesByName)
{
    const std::string text = "pork rib honey";
    SearchIndex whole(generatedRecipes(600));
    SearchIndex capped(generatedRecipes(600), SearchIndex::Limits{.mostWords = 20, .mostPerGroup = 2});
    Described expected;
    std::map<std::string, int> taken;
    for (const auto& result : whole.search(text)) {
        if (++taken[result.combolist] <= 2)
            expected.emplace_back(result.recipeId, result.recipe->name, result.combolist, result.recipe->categoryId);
    }
    ASSERT_GT(taken.size(), 3u);
    EXPECT_EQ(described(capped.search(text)), expected);
}

TEST(SearchIndex, ReplacedRecipesAreFoundAsIfTheIndexWereNew)
{
    std::vector<SearchIndex::Recipe> recipes = generatedRecipes(300);
    SearchIndex index(recipes);
    // Ids 1 to 40 change their names and ingredients, 41 to 60 go, 301 to
    // 320 are new.
    std::vector<int> changed;
    // Ids 41 to 60 are listed here but get no recipe in again, which is how replace is told to
    // remove them.
    for (int id = 1; id <= 60; ++id)
        changed.push_back(id);
    std::vector<SearchIndex::Recipe> again = generatedRecipes(40, 1);
    for (auto& recipe : again) {
        recipe.name = "Renamed Lamb " + recipe.name;
        recipe.ingredientNames = {"lamb shoulder", "mint"};
    }
    for (auto& recipe : generatedRecipes(20, 301))
        again.push_back(recipe);
    // The 60 recipes in again and the 240 with ids above 60 make 300, in a different order from
    // the one the index was given, so results must not depend on that order.
    std::vector<SearchIndex::Recipe> now(again.begin(), again.end());
    for (const auto& recipe : recipes) {
        if (recipe.id > 60)
            now.push_back(recipe);
    }
    index.replace(changed, again);
    SearchIndex fresh(now);
    EXPECT_EQ(index.size(), fresh.size());
    for (const std::string& text : std::vector<std::string>{"lamb", "mint", "renamed", "pork", "p", "ribs honey", "301"})
        EXPECT_EQ(described(index.search(text)), described(fresh.scan(text))) << text;
    // No generated recipe contains lamb, so a hit shows that the replacements were indexed and
    // that the comparison above was not between empty lists.
    EXPECT_FALSE(index.search("lamb").empty());
}

} // namespace
