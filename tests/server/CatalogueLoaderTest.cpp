/*
 * Loads the sample catalogue as it stands, then damaged copies of it. The intact sample shows the
 * values filled in for keys that are left out. For the damaged ones, a parameter names a file and
 * a text to replace; the test edits a fresh copy of the folder, loads it and expects an error that
 * names the file. The replaced texts must occur in the sample exactly as written here, blanks
 * included, so a change to the sample may need a change to the table.
 */
#include "server/CatalogueLoader.h"

#include "ServerTestSupport.h"

#include "platform/files/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using server::CatalogueLoader;
using server_test::TemporaryFolder;

TEST(CatalogueLoader, ReadsTheSampleCatalogue)
{
    auto catalogue = CatalogueLoader::load(server_test::sourceCatalogue());
    ASSERT_TRUE(catalogue.ok()) << catalogue.errorText();
    // Lower bounds, so the sample can grow without breaking the test.
    EXPECT_GE(catalogue->recipes.size(), 30u);
    EXPECT_GE(catalogue->recipeCategories.size(), 6u);
    EXPECT_GE(catalogue->shoppingCategories.size(), 6u);
}

TEST(CatalogueLoader, FillsDefaultsForPicturesAndOptionalFields)
{
    auto catalogue = CatalogueLoader::load(server_test::sourceCatalogue());
    ASSERT_TRUE(catalogue.ok());
    // Returns a reference into the loaded catalogue, which therefore has to outlive it. An unknown
    // id throws, and googletest reports that as a failure of the test.
    auto recipe = [&](int id) -> const server::Catalogue::Recipe& {
        for (const auto& candidate : catalogue->recipes) {
            if (candidate.id == id)
                return candidate;
        }
        throw std::runtime_error("no recipe " + std::to_string(id));
    };
    // A landscape picture with no size given, its thumbnail by default.
    EXPECT_EQ(recipe(1).picture.width, 1024);
    EXPECT_EQ(recipe(1).picture.height, 768);
    EXPECT_EQ(recipe(1).thumbnail.file, "smoked-beef-brisket.jpg");
    // Half of 1024 x 768 on both sides, so the 4:3 shape is kept.
    EXPECT_EQ(recipe(1).thumbnail.width, 512);
    EXPECT_EQ(recipe(1).thumbnail.height, 384);
    // A portrait picture gets a portrait thumbnail.
    EXPECT_EQ(recipe(15).thumbnail.width, 384);
    EXPECT_EQ(recipe(15).thumbnail.height, 512);
    // Lines without the optional keys keep empty texts and order 0.
    const auto& plain = recipe(2).lines.front();
    EXPECT_EQ(plain.heading, "");
    EXPECT_EQ(plain.ignore, "");
    EXPECT_EQ(plain.ingorder, 0);
    EXPECT_EQ(recipe(2).video, "");
}

struct Breakage {
    const char* file;
    const char* from; // text in the file, replaced by `to`; nullptr removes the file
    const char* to;
};

class BrokenCatalogue : public testing::TestWithParam<Breakage> {};

TEST_P(BrokenCatalogue, IsRefusedNamingTheFile)
{
    TemporaryFolder folder;
    // The whole tree is copied because the edit below must not touch the sample in the source
    // folder.
    std::filesystem::copy(server_test::sourceCatalogue(), folder.path(), std::filesystem::copy_options::recursive);
    std::string path = folder.pathOf(GetParam().file);
    if (GetParam().from == nullptr) {
        ASSERT_TRUE(platform::deleteFile(path).ok());
    } else {
        // A file that cannot be read counts as empty text, which then fails the search below.
        std::string text = platform::readFileText(path).valueOr("");
        auto at = text.find(GetParam().from);
        ASSERT_NE(at, std::string::npos) << "the sample no longer holds " << GetParam().from;
        // Only the first occurrence is replaced, so a case breaks the file in one place.
        text.replace(at, std::strlen(GetParam().from), GetParam().to);
        ASSERT_TRUE(platform::writeFileAtomically(path, text).ok());
    }
    auto catalogue = CatalogueLoader::load(folder.path());
    ASSERT_FALSE(catalogue.ok());
    // Cases may name a file in a subfolder; for recipes/beef.json the message only has to contain
    // beef.json.
    std::string fileName = std::filesystem::path(GetParam().file).filename().string();
    EXPECT_NE(catalogue.errorText().find(fileName), std::string::npos) << catalogue.errorText();
}

// Most cases leave the JSON well formed and break a rule about its content: ingredient 102
// renumbered to 101 collides with the beef brisket, and a time range from 61 to 60 runs backwards.
// Dropping the bracket after "rows" breaks the syntax itself, and the last case removes the file.
INSTANTIATE_TEST_SUITE_P(
    Breakages, BrokenCatalogue,
    testing::Values(
        Breakage{"ingredients.json", R"("id": 101, "name": "beef brisket", "category": 1)",
                 R"("id": 101, "name": "beef brisket", "category": 99)"},
        Breakage{"ingredients.json", R"("id": 102,)", R"("id": 101,)"},
        Breakage{"recipes/beef.json", R"("item": 101,)", R"("item": 55555,)"},
        Breakage{"recipes/beef.json", R"("name": "Reverse-Seared Ribeye Steak")", R"("name": "Smoked Beef Brisket")"},
        Breakage{"recipes/beef.json", R"("related": ["Kansas-Style BBQ Sauce"])", R"("related": ["Kansas BBQ"])"},
        Breakage{"recipes/beef.json", R"("file": "beef-short-ribs.jpg")", R"("file": "../beef-short-ribs.jpg")"},
        Breakage{"recipes/beef.json", R"("file": "beef-short-ribs.jpg")", R"("file": "beef-short-ribs.gif")"},
        Breakage{"recipes/beef.json", R"("prep_time": 30,)", R"("prep_time": "30",)"},
        Breakage{"recipes/beef.json", R"("value": 5000,)", R"("value": -5,)"},
        Breakage{"recipes/beef.json", R"("picture": {"file": "smash-burgers.jpg"})",
                 R"("picture": {"file": "smash-burgers.jpg", "width": 0})"},
        Breakage{"recipe_categories.json", R"({"id": 4, "recorder": 4})", R"({"id": 404})"},
        Breakage{"recipe_categories.json", R"({"id": 9}, {"id": 10})", R"({"id": 9}, {"id": 9})"},
        Breakage{"recipe_categories.json", R"("image": "beef.png")", R"("image": "beef/../../x.png")"},
        Breakage{"cooking_times.json", R"("from": 31, "to": 60)", R"("from": 61, "to": 60)"},
        Breakage{"content.json", R"("rows": [)", R"("rows": )"},
        Breakage{"shopping_categories.json", nullptr, nullptr}));

} // namespace
