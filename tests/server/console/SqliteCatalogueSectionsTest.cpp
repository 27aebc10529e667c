/*
 * Runs the catalogue sections against a SQLite file made afresh for each test. The fixture creates
 * the schema, inserts a few rows, and then turns on the catalogue watch, so the version a test
 * compares moves with the test's own writes. The tests change data through the sections object and
 * read it back through the same object; the store underneath is asked directly just for the
 * version number. Results are wrapped, and a test unwraps them with * or -> once it expects
 * success.
 */
#include "server/console/SqliteCatalogueSections.h"

#include "server/ServerSchema.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace server::console;

// fields() hands the visitor a column name together with a reference to the member, so the row
// type itself says where a selected value goes.
struct VersionRow {
    std::int64_t version = 0;

    template <class Visitor>
    void fields(Visitor& v)
    {
        v("version", version);
    }
};

class SqliteSections : public testing::Test {
protected:
    void SetUp() override
    {
        // The name of the running test is part of the file name, so two tests of this fixture do
        // not meet in one database.
        path = testing::TempDir() + "console-sections-" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite";
        // A run that was cut short leaves its file behind, and the inserts below would collide
        // with its rows. A missing file is no error here.
        std::filesystem::remove(path);
        auto opened = platform::RecordStore::open(path);
        ASSERT_TRUE(opened.ok()) << opened.errorText();
        store.emplace(std::move(*opened));
        ASSERT_TRUE(server::ServerSchema::create(*store).ok());
        ASSERT_TRUE(store->execute("INSERT INTO shopping_category VALUES (1, 'Meat', 0), (2, 'Veg', 1)").ok());
        // Onion belongs to category 2 and beef to category 1, which gives each shopping category
        // one ingredient to count.
        ASSERT_TRUE(store->execute("INSERT INTO ingredient VALUES (10, 'onion', 'onions', 2), (11, 'beef', '', 1)").ok());
        ASSERT_TRUE(store->execute("INSERT INTO recipe_category VALUES (1, 'Beef', '/media/categories/beef.png', 1), "
                                   "(2, 'Pork', '/media/categories/pork.png', 2)")
                        .ok());
        ASSERT_TRUE(store->execute("INSERT INTO cooking_time VALUES (1, 'Quick', 0, 0, 30), (2, 'Slow', 1, 31, 600)").ok());
        // Ids and order run against each other: row 1 has order 2 and row 2 has order 1, so
        // reading by id would put 'b' first.
        ASSERT_TRUE(store->execute("INSERT INTO content_row VALUES (1, 'TC', 'text', 'b', 2), (2, 'TC', 'heading', 'a', 1)")
                        .ok());
        ASSERT_TRUE(server::ServerSchema::watchCatalogue(*store).ok());
        sections.emplace(*store);
    }

    void TearDown() override
    {
        // The sections object was built on *store, so it goes before the store does, and the files
        // go last.
        sections.reset();
        store.reset();
        // SQLite may keep a -wal and a -shm file beside the database; removing one that does not
        // exist does nothing.
        for (const char* end : {"", "-wal", "-shm"})
            std::filesystem::remove(path + end);
    }

    // A failed query or an empty table gives -1, so two failed reads compare equal and a check for
    // growth fails.
    std::int64_t version()
    {
        auto rows = store->select<VersionRow>("SELECT version FROM catalogue_version");
        return rows && !rows->empty() ? rows->front().version : -1;
    }

    std::string path;
    std::optional<platform::RecordStore> store;
    std::optional<SqliteCatalogueSections> sections;
};

TEST_F(SqliteSections, ReordersAndAddsAfterTheOthersAndEveryWriteIsLogged)
{
    auto before = version();
    // The list holds ids in their new order, and the place in it becomes catorder, counted from 1:
    // id 2 stands first and gets 1.
    ASSERT_TRUE(sections->orderRecipeCategories({2, 1}).ok());
    auto categories = sections->recipeCategories();
    ASSERT_TRUE(categories.ok());
    ASSERT_EQ(categories->size(), 2u);
    EXPECT_EQ((*categories)[0].category, "Pork");
    EXPECT_EQ((*categories)[0].catorder, 1);
    EXPECT_GT(version(), before) << "the kept answers would not follow";

    // The zeros for id and order are not stored as given: ids 1 and 2 and orders 1 and 2 are
    // taken, so the new row gets 3 for both.
    auto added = sections->add(RecipeCategoryRecord{0, "Fish", "", 0, 0});
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(*added, 3);
    categories = sections->recipeCategories();
    EXPECT_EQ(categories->back().category, "Fish");
    EXPECT_EQ(categories->back().catorder, 3);

    ASSERT_TRUE(sections->orderShoppingCategories({2, 1}).ok());
    auto shopping = sections->shoppingCategories();
    EXPECT_EQ(shopping->front().category, "Veg");
    EXPECT_EQ(shopping->front().ingredients, 1);
    ASSERT_TRUE(sections->orderCookingTimes({2, 1}).ok());
    EXPECT_EQ(sections->cookingTimes()->front().title, "Slow");
}

TEST_F(SqliteSections, UpdatesKeepOrderAndPicture)
{
    // The picture and the order 99 are there to be passed over: an update changes the name and
    // leaves those two as stored.
    auto updated = sections->update(RecipeCategoryRecord{1, "Beef & Veal", "ignored", 99, 0});
    ASSERT_TRUE(updated.ok());
    EXPECT_TRUE(*updated);
    auto first = sections->recipeCategories()->front();
    EXPECT_EQ(first.category, "Beef & Veal");
    EXPECT_EQ(first.image, "/media/categories/beef.png");
    EXPECT_EQ(first.catorder, 1);
    // An id without a row is a successful call whose value is false, not an error.
    EXPECT_FALSE(*sections->update(RecipeCategoryRecord{42, "None", "", 0, 0}));

    ASSERT_TRUE(*sections->update(IngredientRecord{10, "red onion", "red onions", 1, 0}));
    auto ingredients = sections->ingredients();
    ASSERT_EQ(ingredients->size(), 2u);
    EXPECT_EQ((*ingredients)[1].name, "red onion");
    EXPECT_EQ((*ingredients)[1].category_id, 1);

    ASSERT_TRUE(*sections->setCategoryImage(2, "/media/categories/pork-abc.jpg"));
    EXPECT_EQ(sections->recipeCategories()->back().image, "/media/categories/pork-abc.jpg");
}

TEST_F(SqliteSections, AContentPageIsReplacedWholeInTheOrderGiven)
{
    auto pages = sections->contentPages();
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(pages->front().rows.front().content, "a") << "rows are read by their order, not their id";
    // The page held rows 'b' and 'a' before; both must be gone. Two text rows around a url show
    // that rows are not grouped by kind.
    ASSERT_TRUE(sections->replace({"TC", {{"text", "one"}, {"url", "https://x.example"}, {"text", "two"}}}).ok());
    ASSERT_TRUE(sections->replace({"faq", {{"text", "new page"}}}).ok());
    pages = sections->contentPages();
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ(pages->at(1).page, "faq");
    EXPECT_EQ(pages->at(0).rows, (std::vector<ContentPageRecord::Row>{{"text", "one"}, {"url", "https://x.example"}, {"text", "two"}}));
    EXPECT_TRUE(*sections->removeContentPage("faq"));
    EXPECT_FALSE(*sections->removeContentPage("faq"));
    EXPECT_EQ(sections->contentPages()->size(), 1u);
}

} // namespace
