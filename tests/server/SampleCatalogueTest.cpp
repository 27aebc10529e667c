// The sample catalogue must give the app something of every kind to show:
// every ingredient display rule, the special categories and pictures, and
// empty tables for what readers will write.

#include "server/CatalogueLoader.h"

#include "ServerTestSupport.h"

#include "platform/sqlite/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

using server::Catalogue;

// Loads the source catalogue once for the whole suite, and the tests share it through a const
// reference, so none can change what a later one sees. The counting helpers return how many lines
// or recipes pass a test, which lets most checks state a minimum and leaves room for the sample
// data to grow.
class SampleCatalogue : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto loaded = server::CatalogueLoader::load(server_test::sourceCatalogue());
        ASSERT_TRUE(loaded.ok()) << loaded.errorText();
        s_catalogue = std::make_unique<Catalogue>(std::move(*loaded));
    }
    static void TearDownTestSuite() { s_catalogue.reset(); }

    const Catalogue& catalogue() { return *s_catalogue; }

    // Searches linearly by id. An id that is not in the catalogue throws, which fails the running
    // test instead of letting it go on with a wrong ingredient.
    const Catalogue::Ingredient& ingredient(int id)
    {
        for (const auto& candidate : catalogue().ingredients) {
            if (candidate.id == id)
                return candidate;
        }
        throw std::runtime_error("no ingredient " + std::to_string(id));
    }

    // How many ingredient lines in all recipes pass the test.
    int linesWhere(const std::function<bool(const Catalogue::Line&)>& test)
    {
        int count = 0;
        for (const auto& recipe : catalogue().recipes)
            count += static_cast<int>(std::count_if(recipe.lines.begin(), recipe.lines.end(), test));
        return count;
    }

    int recipesWhere(const std::function<bool(const Catalogue::Recipe&)>& test)
    {
        return static_cast<int>(std::count_if(catalogue().recipes.begin(), catalogue().recipes.end(), test));
    }

    static std::unique_ptr<Catalogue> s_catalogue;
};

std::unique_ptr<Catalogue> SampleCatalogue::s_catalogue;

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes outside ASCII can have in a plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST_F(SampleCatalogue, HasTheCategoriesTheAppTreatsSpecially)
{
    std::map<std::string, int> recipesIn;
    for (const auto& category : catalogue().recipeCategories)
        recipesIn[category.category] = static_cast<int>(category.recipes.size());
    EXPECT_GE(recipesIn.size(), 6u);
    // Presence is asserted before the lookups below, since operator[] would insert a missing
    // category with the value 0 and the checks for zero recipes would then pass.
    ASSERT_TRUE(recipesIn.count("Cooking Times"));
    ASSERT_TRUE(recipesIn.count("Shop"));
    EXPECT_EQ(recipesIn["Cooking Times"], 0);
    EXPECT_EQ(recipesIn["Shop"], 0);
    EXPECT_GE(catalogue().shoppingCategories.size(), 6u);
    EXPECT_GE(catalogue().cookingTimes.size(), 4u);
}

TEST_F(SampleCatalogue, RecipesCarryEveryKindOfField)
{
    EXPECT_GE(catalogue().recipes.size(), 30u);
    for (const auto& recipe : catalogue().recipes) {
        EXPECT_FALSE(recipe.synopsis.empty()) << recipe.name;
        EXPECT_FALSE(recipe.serves.empty()) << recipe.name;
        EXPECT_GE(recipe.method.size(), 2u) << recipe.name << " needs a method with line breaks";
        EXPECT_FALSE(recipe.lines.empty()) << recipe.name;
        // Equal times are accepted, so a recipe that needs no cooking can have a total equal to
        // its preparation time.
        EXPECT_GE(recipe.totalTime, recipe.prepTime) << recipe.name;
    }
    EXPECT_GE(recipesWhere([](const auto& r) { return !r.video.empty(); }), 3);
    EXPECT_GE(recipesWhere([](const auto& r) { return !r.blogurl.empty(); }), 3);
    EXPECT_GE(recipesWhere([](const auto& r) { return !r.related.empty(); }), 3);
    EXPECT_GE(recipesWhere([](const auto& r) { return r.video.empty() && r.blogurl.empty(); }), 3);
    EXPECT_GE(recipesWhere([](const auto& r) { return r.totalTime >= 1440; }), 1);
    EXPECT_GE(recipesWhere([](const auto& r) { return r.cookTime == 0; }), 1);
    EXPECT_GE(recipesWhere([](const auto& r) { return r.name.find('\'') != std::string::npos; }), 2);
    EXPECT_GE(recipesWhere([](const auto& r) { return r.name.find(" & ") != std::string::npos; }), 1);
    EXPECT_GE(recipesWhere([](const auto& r) { return r.picture.file == "brazz_logo.jpg"; }), 1);
}

TEST_F(SampleCatalogue, QuantitiesCoverEveryDisplayRule)
{
    // The tolerance only absorbs rounding in the stored doubles. Thirds must be written as 0.333
    // and 0.666: a value of 1/3 differs from 0.333 by about 0.0003 and would not count.
    for (double fraction : {0.25, 0.5, 0.75, 0.333, 0.666, 1.5})
        EXPECT_GE(linesWhere([&](const auto& l) { return std::fabs(l.value - fraction) < 1e-9; }), 1) << fraction;
    struct Metric {
        double value;
        const char* type;
    };
    // The pairs lie on both sides of the change to larger units: 999 g stays below it, 1000 is
    // exactly on it, and 1500 and 2250 leave a fraction after conversion. Comparing with == works
    // because whole numbers of this size are exact in a double.
    for (Metric metric : {Metric{1000, "ml"}, Metric{1500, "ml"}, Metric{2250, "g"}, Metric{999, "g"},
                          Metric{2000, "g"}, Metric{1000, "g"}}) {
        EXPECT_GE(linesWhere([&](const auto& l) { return l.value == metric.value && l.type == metric.type; }), 1)
            << metric.value << " " << metric.type;
    }
    // A zero value appears both without display text, here, and with it, two checks further down.
    // A display text also has to occur beside a value above 1, so neither field can be derived
    // from the other.
    EXPECT_GE(linesWhere([](const auto& l) { return l.value == 0 && l.valueDisplay.empty(); }), 2);
    EXPECT_GE(linesWhere([](const auto& l) { return !l.heading.empty(); }), 5);
    EXPECT_GE(linesWhere([](const auto& l) { return !l.valueDisplay.empty() && l.value == 0; }), 2);
    EXPECT_GE(linesWhere([](const auto& l) { return !l.valueDisplay.empty() && l.value > 1; }), 1);
    EXPECT_GE(linesWhere([](const auto& l) { return lower(l.ignore) == "yes"; }), 4);
    // At least one line must spell the flag with other capitals, such as "Yes", so that code
    // comparing it with "yes" exactly would be noticed.
    EXPECT_GE(linesWhere([](const auto& l) { return lower(l.ignore) == "yes" && l.ignore != "yes"; }), 1);
    EXPECT_GE(linesWhere([](const auto& l) { return lower(l.ignore) == "yes" && l.value > 0; }), 1);
    EXPECT_GE(linesWhere([](const auto& l) { return !l.optional.empty(); }), 1);
}

TEST_F(SampleCatalogue, MetricShowNamesLoseExactlyTheirUnitWhenConverted)
{
    // Quantities of 1000 ml or g and more are shown in litres and kilograms
    // and the first three characters of the show name are dropped, so
    // those must be the unit with its spaces.
    for (const auto& recipe : catalogue().recipes) {
        for (const auto& line : recipe.lines) {
            if (line.type != "ml" && line.type != "g")
                continue;
            // For grams the prefix " g " is exactly the three characters that are dropped. For "
            // ml " it is four, so the second space stays in front of the name after conversion.
            std::string prefix = " " + line.type + " ";
            EXPECT_EQ(line.showname.rfind(prefix, 0), 0u) << recipe.name << ": \"" << line.showname << "\"";
            // More than four characters means that at least one follows " ml ", and at least two
            // follow " g ".
            EXPECT_GT(line.showname.size(), 4u) << recipe.name;
        }
    }
}

TEST_F(SampleCatalogue, SingularAndPluralFormsAreBothUsed)
{
    // The plural form belongs to the ingredient and the plural show name to the line, so each
    // line's item is looked up. An item with an unknown id throws and fails the test.
    auto plural = [&](const Catalogue::Line& l) { return !ingredient(l.item).plural.empty(); };
    EXPECT_GE(linesWhere([&](const auto& l) { return l.value > 1 && plural(l) && !l.showplural.empty(); }), 5);
    // A value of exactly 1 and fractions such as 0.5 count as singular. Zero is left out because
    // it stands for a line without a quantity.
    EXPECT_GE(linesWhere([&](const auto& l) { return l.value <= 1 && l.value > 0 && plural(l) && !l.showplural.empty(); }),
              3);
    EXPECT_GE(linesWhere([&](const auto& l) { return l.value > 1 && !plural(l); }), 5);
    // A countable ingredient shown plural must have a plural show name.
    EXPECT_EQ(linesWhere([&](const auto& l) {
                  // Lines with a display text or a unit are exempt. A line with value 3, no unit
                  // and no display text, whose ingredient has a plural, would be counted here if
                  // its plural show name were empty.
                  return l.value > 1 && plural(l) && l.showplural.empty() && l.valueDisplay.empty() && l.type.empty();
              }),
              0);
}

TEST_F(SampleCatalogue, IngredientOrderIsSortedInSomeRecipesAndAllZeroInOthers)
{
    int sorted = recipesWhere([](const Catalogue::Recipe& r) {
        int sum = 0;
        std::vector<int> orders;
        for (const auto& line : r.lines) {
            sum += line.ingorder;
            orders.push_back(line.ingorder);
        }
        // Counts recipes whose stored order differs from their ingorder, so that sorting visibly
        // changes them: 2, 1, 3 counts, but 1, 2, 3 does not, and neither does 0, 0, 0.
        return sum > 0 && !std::is_sorted(orders.begin(), orders.end());
    });
    EXPECT_GE(sorted, 1);
    int allZero = recipesWhere([](const Catalogue::Recipe& r) {
        // all_of is also true for an empty list, but RecipesCarryEveryKindOfField demands lines in
        // every recipe.
        return std::all_of(r.lines.begin(), r.lines.end(), [](const auto& l) { return l.ingorder == 0; });
    });
    EXPECT_GE(allZero, 10);
}

TEST_F(SampleCatalogue, CategoriesHideSomeRecipesAndOrderOthers)
{
    int hidden = 0;
    int orderedOutOfTurn = 0;
    for (const auto& category : catalogue().recipeCategories) {
        std::vector<int> recorders;
        for (const auto& member : category.recipes) {
            // The comparison adds 0 or 1, so any nonzero flag counts as one hidden recipe. Hidden
            // members still take part in the order check below.
            hidden += member.hidden != 0;
            recorders.push_back(member.recorder);
        }
        int sum = 0;
        for (int r : recorders)
            sum += r;
        if (sum > 0 && !std::is_sorted(recorders.begin(), recorders.end()))
            ++orderedOutOfTurn;
    }
    EXPECT_GE(hidden, 2);
    EXPECT_GE(orderedOutOfTurn, 2);
}

TEST_F(SampleCatalogue, PicturesComeInEverySizeTheAppMeets)
{
    auto pictures = [&](const std::function<bool(const Catalogue::Recipe&)>& test) { return recipesWhere(test); };
    EXPECT_GE(pictures([](const auto& r) { return r.picture.width == 1024 && r.picture.height == 768; }), 20);
    EXPECT_GE(pictures([](const auto& r) { return r.picture.width == 768 && r.picture.height == 1024; }), 2);
    // This size and the 32 by 32 thumbnail are expected exactly once, so a second recipe with
    // either fails the test, unlike the minimums around them.
    EXPECT_EQ(pictures([](const auto& r) { return r.picture.width == 1536 && r.picture.height == 2048; }), 1);
    EXPECT_EQ(pictures([](const auto& r) { return r.thumbnail.width == 32 && r.thumbnail.height == 32; }), 1);
    EXPECT_GE(pictures([](const auto& r) { return r.picture.file.ends_with(".png"); }), 1);
}

TEST_F(SampleCatalogue, ContentPagesHoldTextAndLinkRows)
{
    std::map<std::string, std::map<std::string, int>> tagsOf;
    // Every tag other than "url" is counted as text, whatever its name.
    for (const auto& row : catalogue().content)
        ++tagsOf[row.page][row.tag == "url" ? "url" : "text"];
    for (const char* page : {"aboutus", "contactus"}) {
        // A page without rows gets a count of 0 from operator[] and fails the check with its name
        // shown.
        EXPECT_GE(tagsOf[page]["text"], 2) << page;
        EXPECT_GE(tagsOf[page]["url"], 1) << page;
    }
    EXPECT_GE(tagsOf["TC"]["text"], 2);
}

// Reads the prepared SQLite file instead of the loaded catalogue, so it needs no fixture.
TEST(SampleCatalogueDatabase, StartsWithNoUsersSurveysOrUsage)
{
    auto database = platform::SqliteDatabase::open(server_test::preparedDataFolder() + "/brazzly-server.sqlite");
    ASSERT_TRUE(database.ok()) << database.errorText();
    for (const char* table : {"app_user", "survey", "ingredient_usage", "store_visit"}) {
        // A table name cannot be bound as a parameter, so it is joined into the text from the
        // fixed list above. If the table does not exist, prepare fails, which keeps a missing
        // table apart from an empty one.
        auto statement = database->prepare(std::string("SELECT COUNT(*) FROM ") + table);
        ASSERT_TRUE(statement.ok());
        // COUNT(*) gives one row even for an empty table, so a single step is enough before
        // reading column 0.
        ASSERT_TRUE(statement->step().ok());
        EXPECT_EQ(statement->columnInt(0), 0) << table;
    }
    auto recipes = database->prepare("SELECT COUNT(*) FROM recipe");
    ASSERT_TRUE(recipes.ok());
    ASSERT_TRUE(recipes->step().ok());
    EXPECT_GE(recipes->columnInt(0), 30);
}

} // namespace
