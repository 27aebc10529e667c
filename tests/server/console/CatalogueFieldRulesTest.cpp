/*
 * Feeds JSON forms to CatalogueFieldRules::read and checks both results it leaves: the returned
 * map from field name to message, which is empty for a good form, and the values stored in the
 * record passed in. The record's type decides which rules apply, so the tests go through the
 * catalogue's record types in turn. Most checks compare the whole map, so an extra error fails
 * them as surely as a missing one. Nothing is shared between the tests, and they need neither
 * server nor database.
 */
#include "server/console/CatalogueFieldRules.h"
#include "server/console/CatalogueRecordJson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace server::console;

// Reads into a fresh record that is thrown away, so no value carries over from one form to the
// next. Record cannot be deduced from the arguments and must be named at the call. A test that
// looks at stored values calls read with its own record instead.
template <class Record>
FieldErrors errorsOf(const json& form)
{
    Record record;
    return CatalogueFieldRules::read(form, record);
}

struct FormCase {
    const char* what;
    json form;
    FieldErrors expected;
};

// A good form is stored trimmed, so the two spaces on either side of "  Beef  " are gone from the
// record.
TEST(CatalogueFieldRules, NamesAreTrimmedRequiredAndBounded)
{
    RecipeCategoryRecord category;
    EXPECT_TRUE(CatalogueFieldRules::read(json{{"category", "  Beef  "}, {"catorder", 3}}, category).empty());
    EXPECT_EQ(category.category, "Beef");
    EXPECT_EQ(category.catorder, 3);

    // The last two forms have a good category, which shows that catorder is judged by itself: -1
    // is outside the range, and "1" is refused as text rather than converted.
    const FormCase cases[] = {
        {"missing", json::object(), {{"category", "Fill this in."}}},
        {"blank", {{"category", "   "}}, {{"category", "Fill this in."}}},
        {"a number", {{"category", 5}}, {{"category", "This must be a text."}}},
        {"too long", {{"category", std::string(61, 'a')}}, {{"category", "At most 60 characters."}}},
        {"a line break", {{"category", "Beef\nPork"}}, {{"category", "This holds characters that cannot be shown."}}},
        {"a negative order", {{"category", "Beef"}, {"catorder", -1}},
         {{"catorder", "This must be from 0 to 1000000."}}},
        {"an order that is text", {{"category", "Beef"}, {"catorder", "1"}},
         {{"catorder", "This must be a whole number."}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorsOf<RecipeCategoryRecord>(c.form), c.expected) << c.what;
    // Sixty letters of another alphabet are sixty, not 120 bytes.
    std::string greek;
    // The two escaped bytes are one letter in UTF-8, so the name is 120 bytes long and passes the
    // limit of 60 only if characters are counted.
    for (int i = 0; i < 60; ++i)
        greek += "\xCE\xB1";
    EXPECT_TRUE(errorsOf<RecipeCategoryRecord>(json{{"category", greek}}).empty());
}

TEST(CatalogueFieldRules, ShoppingSectionsAndIngredients)
{
    // The lower-case spelling is refused too, while a longer name that merely begins with the word
    // is accepted below.
    EXPECT_EQ(errorsOf<ShoppingCategoryRecord>(json{{"category", "other"}}).count("category"), 1u)
        << "the app adds Other itself";
    EXPECT_TRUE(errorsOf<ShoppingCategoryRecord>(json{{"category", "Other things"}}).empty());

    IngredientRecord ingredient;
    EXPECT_TRUE(CatalogueFieldRules::read(json{{"name", "onion"}, {"plural", "onions"}, {"category_id", 3}}, ingredient)
                    .empty());
    EXPECT_EQ(ingredient.plural, "onions");
    EXPECT_EQ(ingredient.category_id, 3);
    EXPECT_TRUE(errorsOf<IngredientRecord>(json{{"name", "salt"}, {"category_id", 4}}).empty()) << "plural may be left out";
    EXPECT_EQ(errorsOf<IngredientRecord>(json{{"name", "salt"}}),
              (FieldErrors{{"category_id", "Choose the shopping section."}}));
    // Zero gets the same message as a section left out.
    EXPECT_EQ(errorsOf<IngredientRecord>(json{{"name", "salt"}, {"category_id", 0}}),
              (FieldErrors{{"category_id", "Choose the shopping section."}}));
}

TEST(CatalogueFieldRules, ACookingTimeEndsNoEarlierThanItStarts)
{
    EXPECT_TRUE(errorsOf<CookingTimeRecord>(json{{"title", "Quick"}, {"fromMinutes", 0}, {"toMinutes", 30}}).empty());
    EXPECT_TRUE(errorsOf<CookingTimeRecord>(json{{"title", "Exactly"}, {"fromMinutes", 30}, {"toMinutes", 30}}).empty());
    EXPECT_EQ(errorsOf<CookingTimeRecord>(json{{"title", "Odd"}, {"fromMinutes", 31}, {"toMinutes", 30}}),
              (FieldErrors{{"toMinutes", "This must not be less than the first number."}}));
    EXPECT_EQ(errorsOf<CookingTimeRecord>(json{{"title", "Odd"}, {"fromMinutes", -5}, {"toMinutes", 30}}).count(
                  "fromMinutes"),
              1u);
    // The title is blank and fromMinutes is missing, which makes two errors; toMinutes is good and
    // adds none, even with no first number to compare it with.
    EXPECT_EQ(errorsOf<CookingTimeRecord>(json{{"title", ""}, {"toMinutes", 30}}).size(), 2u);
}

TEST(CatalogueFieldRules, AContentPageHoldsTextsAndSafeLinksInOrder)
{
    ContentPageRecord page;
    json form = {{"rows",
                  {{{"tag", "heading"}, {"content", "About us"}},
                   {{"tag", "text"}, {"content", "Two lines\nof text"}},
                   {{"tag", "url"}, {"content", "https://www.brazzly.example/story"}},
                   {{"tag", "url"}, {"content", "mailto:hello@brazzly.example"}}}}};
    EXPECT_TRUE(CatalogueFieldRules::read(form, page).empty());
    ASSERT_EQ(page.rows.size(), 4u);
    // A text row keeps its line break, unlike a category name or a link.
    EXPECT_EQ(page.rows[1].content, "Two lines\nof text");
    EXPECT_EQ(page.rows[2], (ContentPageRecord::Row{"url", "https://www.brazzly.example/story"}));
    EXPECT_EQ(CatalogueRecordJson::of(page)["rows"][3]["content"], "mailto:hello@brazzly.example");

    // Each row breaks one rule, and its error is keyed by the row's index from 0 and the field at
    // fault. The last link starts correctly, so its line break alone gets it refused.
    json bad = {{"rows",
                 {{{"tag", "url"}, {"content", "http://plain.example"}},
                  {{"tag", "url"}, {"content", "javascript:alert(1)"}},
                  {{"tag", "script"}, {"content", "x"}},
                  {{"tag", "text"}, {"content", ""}},
                  {{"tag", "url"}, {"content", "https://a.example/\nb"}}}}};
    EXPECT_EQ(errorsOf<ContentPageRecord>(bad),
              (FieldErrors{{"rows.0.content", "A link starts with https://, mailto: or tel:."},
                           {"rows.1.content", "A link starts with https://, mailto: or tel:."},
                           {"rows.2.tag", "Choose heading, text or link."},
                           {"rows.3.content", "Fill this in."},
                           {"rows.4.content", "This holds characters that cannot be shown."}}));
    EXPECT_EQ(errorsOf<ContentPageRecord>(json{{"rows", "none"}}).count("rows"), 1u);
    EXPECT_EQ(errorsOf<ContentPageRecord>(json{{"page", "../TC"}, {"rows", json::array()}}).count("page"), 1u);
    EXPECT_TRUE(CatalogueFieldRules::isPageName("aboutus"));
    EXPECT_FALSE(CatalogueFieldRules::isPageName("about us"));
}

} // namespace
