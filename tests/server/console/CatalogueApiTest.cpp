// The console's catalogue and picture API against a whole server, on both
// back-ends: each change shows at once in the app's answers (and their
// ETags), stale versions and bad fields are refused, every change is in
// the audit log, and an oversized picture is refused from its header.

#include "../ServerTestSupport.h"

#include "platform/image/PictureCodec.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using namespace server_test;
using nlohmann::json;

// signIn() registers this account, and the tests expect the same e-mail as the audit entry's who
// and in the text of a version conflict.
constexpr const char* editorEmail = "editor@brazzly.example";
constexpr const char* editorPassword = "grill-master-2027";

// The raw text is kept beside the parsed body because some app endpoints answer in plain text, and
// failure messages print it.
struct Answer {
    int status = 0;
    json body;
    std::string text;
    std::string etag;
};

// Each test runs once per back-end on its own RunningServer, with an editor already signed in. The
// version numbers written in the tests depend on the order of steps: an accepted change moves a
// record's version on, so a change slipped in between can turn an expected 200 or 422 into a 409.
class ConsoleCatalogue : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        RunningServer::Options options;
        options.backend = GetParam();
        options.adjust = [](server::ServerOptions& o) {
            o.consoleWebFolder = std::string(BRAZZLY_BINARY_DIR) + "/server/console-web";
            // Only the change itself makes the answers again, not the
            // periodic check: "at once" is then what is tested.
            o.catalogueCheck = std::chrono::hours(1);
        };
        // The server has to exist before signIn(), because client() asks it for its port.
        server = std::make_unique<RunningServer>(options);
        signIn();
    }

    // The order is fixed: sign-up yields the user id, the console_editor row needs that id, and
    // the console session is asked for once the row is there. A failed ASSERT leaves only this
    // function, but googletest then skips the test body, so no test runs half signed in.
    void signIn()
    {
        auto made = client().Post("/auth/signUp", json({{"email", editorEmail}, {"password", editorPassword}}).dump(),
                                  "application/json");
        ASSERT_TRUE(made);
        ASSERT_EQ(made->status, 200) << made->body;
        const std::string userId = json::parse(made->body)["user"].value("userId", "");
        ASSERT_FALSE(userId.empty()) << made->body;
        ASSERT_TRUE(server->execute("INSERT INTO console_editor (user_id, email, granted_at) VALUES ('" + userId +
                                    "', '" + editorEmail + "', 0)")
                        .ok());
        auto session = client().Post("/console/api/session",
                                     json({{"email", editorEmail}, {"password", editorPassword}}).dump(),
                                     "application/json");
        ASSERT_TRUE(session);
        ASSERT_EQ(session->status, 200) << session->body;
        std::string cookie = session->get_header_value("Set-Cookie");
        // A Cookie header takes only the name and value, so the attributes go: "a=b; Path=/"
        // becomes "a=b". Without a semicolon find() gives npos and the whole string stays.
        cookie = cookie.substr(0, cookie.find(';'));
        headers = {{"Cookie", cookie}, {"X-CSRF-Token", json::parse(session->body).value("csrfToken", "")}};
    }

    // Makes a new client for each request; login state lives in the headers member, not in the
    // connection.
    httplib::Client client() const
    {
        httplib::Client made("127.0.0.1", server->server().port());
        made.set_read_timeout(10, 0);
        return made;
    }

    // No answer at all gives status 0, so a status check fails instead of crashing. A body that is
    // not JSON leaves a discarded value in body; calling value() on that throws, so check the
    // status first or read text.
    static Answer answerOf(const httplib::Result& result)
    {
        Answer answer;
        if (!result)
            return answer;
        answer.status = result->status;
        answer.text = result->body;
        answer.etag = result->get_header_value("ETag");
        answer.body = json::parse(result->body, nullptr, false);
        return answer;
    }

    // The path is relative to /console/api/ and may carry a query, as DELETE does for its version.
    // GET and DELETE ignore body, and a method that is not GET, DELETE or PUT is sent as POST.
    // Without the token the cookie still goes, so the test reaches the token check as a signed-in
    // editor. The headers are copied first, which leaves the member whole for later calls.
    Answer console(const std::string& method, const std::string& path, const json& body = nullptr,
                   bool withToken = true)
    {
        httplib::Headers sent = headers;
        if (!withToken)
            sent.erase("X-CSRF-Token");
        const std::string target = "/console/api/" + path;
        auto c = client();
        if (method == "GET")
            return answerOf(c.Get(target, sent));
        if (method == "DELETE")
            return answerOf(c.Delete(target, sent));
        if (method == "PUT")
            return answerOf(c.Put(target, sent, body.dump(), "application/json"));
        return answerOf(c.Post(target, sent, body.dump(), "application/json"));
    }

    // The picture's bytes are the whole request body, under their own content type; what they
    // belong to, the version and the crop travel in the query.
    Answer upload(const std::string& query, const std::string& bytes, const std::string& type, bool withToken = true)
    {
        httplib::Headers sent = headers;
        if (!withToken)
            sent.erase("X-CSRF-Token");
        return answerOf(client().Post("/console/api/pictures?" + query, sent, bytes, type));
    }

    // Asks as the app does, without the console's cookie or token. An empty field list means GET,
    // any field makes it a POST.
    Answer app(const std::string& endpoint, const Fields& fields = {})
    {
        if (fields.empty())
            return answerOf(server->get(RunningServer::api(endpoint)));
        return answerOf(server->post(RunningServer::api(endpoint), fields));
    }

    // Collects one field from each entry of a list, in the order of the answer. An absent list
    // gives an empty result, so tests that index it rely on the seeded entries being there.
    std::vector<std::string> names(const Answer& answer, const char* list, const char* field)
    {
        std::vector<std::string> found;
        for (const json& entry : answer.body.value(list, json::array()))
            found.push_back(entry.value(field, ""));
        return found;
    }

    // Takes the first entry of the audit list as the newest one. Returns null when the list is
    // empty or is not an array.
    json lastAudit()
    {
        auto audit = console("GET", "audit");
        return audit.body.is_array() && !audit.body.empty() ? audit.body.front() : json();
    }

    // Counts regular files at any depth; directories add 0. Comparing two counts shows whether a
    // request left a file behind.
    std::size_t mediaFiles() const
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(server->server().mediaFolder()))
            count += entry.is_regular_file();
        return count;
    }

    std::unique_ptr<RunningServer> server;
    httplib::Headers headers;
};

INSTANTIATE_TEST_SUITE_P(Backends, ConsoleCatalogue, testing::ValuesIn(bothBackends),
                         [](const testing::TestParamInfo<Backend>& info) { return nameOf(info.param); });

// Compares positions, not fixed names: after the first two ids are swapped, the first two names in
// the app's answer must have changed places as well. The ETag must differ too, or a client that
// revalidates would keep the old order.
TEST_P(ConsoleCatalogue, AReorderShowsInTheAppsAnswersAtOnce)
{
    const Answer before = app("/getRecipeCategories.php");
    ASSERT_EQ(before.status, 200);
    auto order = console("GET", "order/categories");
    ASSERT_EQ(order.status, 200) << order.text;
    std::vector<int> ids = order.body["ids"].get<std::vector<int>>();
    // The swap needs two entries; the third makes sure that part of the list stays in place.
    ASSERT_GE(ids.size(), 3u);
    std::swap(ids[0], ids[1]);
    auto moved = console("PUT", "order/categories", {{"ids", ids}, {"version", order.body["version"]}});
    ASSERT_EQ(moved.status, 200) << moved.text;

    const Answer after = app("/getRecipeCategories.php");
    auto namesBefore = names(before, "categories", "category");
    auto namesAfter = names(after, "categories", "category");
    EXPECT_EQ(namesAfter[0], namesBefore[1]);
    EXPECT_EQ(namesAfter[1], namesBefore[0]);
    EXPECT_NE(after.etag, before.etag);

    // A second editor still holding the old version is refused.
    auto stale = console("PUT", "order/categories", {{"ids", order.body["ids"]}, {"version", order.body["version"]}});
    EXPECT_EQ(stale.status, 409);
    // Only the start of the message is compared, because what follows "at" is not fixed.
    EXPECT_EQ(stale.body.value("error", "").rfind(std::string("changed by ") + editorEmail + " at ", 0), 0u)
        << stale.text;
    // A list that is not the same entries is refused.
    auto partial = console("PUT", "order/categories", {{"ids", {ids[0]}}, {"version", moved.body["version"]}});
    // This list went with the current version, taken from moved, so the refusal is about its
    // content; with the old version it would have been a 409.
    EXPECT_EQ(partial.status, 422);

    // Shopping sections the same way.
    const Answer sectionsBefore = app("/getCategories.php");
    auto sectionOrder = console("GET", "order/shopping-categories");
    std::vector<int> sectionIds = sectionOrder.body["ids"].get<std::vector<int>>();
    std::reverse(sectionIds.begin(), sectionIds.end());
    // Version 0 is right here although categories were just reordered: the two orders have
    // separate versions.
    ASSERT_EQ(console("PUT", "order/shopping-categories", {{"ids", sectionIds}, {"version", 0}}).status, 200);
    auto sectionNames = names(app("/getCategories.php"), "categories", "category");
    auto oldNames = names(sectionsBefore, "categories", "category");
    std::reverse(oldNames.begin(), oldNames.end());
    EXPECT_EQ(sectionNames, oldNames);

    json entry = lastAudit();
    EXPECT_EQ(entry.value("action", ""), "reorder");
    EXPECT_EQ(entry.value("who", ""), editorEmail);
    EXPECT_EQ(entry["after"]["ids"], json(sectionIds));
}

// Takes category 1 through refused edits, a rename and a conflict, then makes and deletes another
// one. The refused edits must not use up version 0, since the rename that follows still sends it.
TEST_P(ConsoleCatalogue, CategoriesAreCheckedVersionedAndShownAtOnce)
{
    auto category = console("GET", "categories/1");
    ASSERT_EQ(category.status, 200) << category.text;
    // The default of -1 keeps an absent version from passing as version 0.
    EXPECT_EQ(category.body.value("version", -1), 0);

    auto blank = console("PUT", "categories/1", {{"category", "  "}, {"version", 0}});
    EXPECT_EQ(blank.status, 422);
    EXPECT_EQ(blank.body["errors"].value("category", ""), "Fill this in.");
    auto taken = console("PUT", "categories/1", {{"category", "pork"}, {"version", 0}});
    EXPECT_EQ(taken.status, 422) << taken.text;

    const Answer before = app("/getRecipeCategories.php");
    auto renamed = console("PUT", "categories/1", {{"category", "Beef & Veal"}, {"version", 0}});
    ASSERT_EQ(renamed.status, 200) << renamed.text;
    EXPECT_EQ(renamed.body.value("version", -1), 1);
    const Answer after = app("/getRecipeCategories.php");
    EXPECT_EQ(names(after, "categories", "category")[0], "Beef & Veal");
    EXPECT_NE(after.etag, before.etag);

    // The rename moved the version from 0 to 1, so this edit is late. The 409 carries both
    // records, the stored one as theirs and the one just sent as yours.
    auto stale = console("PUT", "categories/1", {{"category", "Beef only"}, {"version", 0}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["theirs"].value("category", ""), "Beef & Veal");
    EXPECT_EQ(stale.body["yours"].value("category", ""), "Beef only");
    EXPECT_EQ(names(app("/getRecipeCategories.php"), "categories", "category")[0], "Beef & Veal");

    // The conflict above came after the rename, yet the newest entry is still the rename: a
    // refused change is not logged as an update.
    json entry = lastAudit();
    EXPECT_EQ(entry.value("action", ""), "update");
    EXPECT_EQ(entry.value("kind", ""), "categories");
    EXPECT_EQ(entry["before"].value("category", ""), "Beef");
    EXPECT_EQ(entry["after"].value("category", ""), "Beef & Veal");

    // The version is current, so what refuses this is the recipes the category still holds, not a
    // conflict.
    auto full = console("DELETE", "categories/1?version=1");
    EXPECT_EQ(full.status, 422);
    EXPECT_NE(full.body["errors"].value("record", "").find("still holds"), std::string::npos) << full.text;

    auto made = console("POST", "categories", {{"category", "Breakfast"}});
    ASSERT_EQ(made.status, 201) << made.text;
    EXPECT_EQ(names(app("/getRecipeCategories.php"), "categories", "category").back(), "Breakfast");
    const std::string id = std::to_string(made.body.value("id", 0));
    // The id and version come from the answer to the POST, so the test does not depend on how many
    // categories were there before.
    ASSERT_EQ(console("DELETE", "categories/" + id + "?version=" + std::to_string(made.body.value("version", 0))).status,
              200);
    auto left = names(app("/getRecipeCategories.php"), "categories", "category");
    EXPECT_EQ(std::count(left.begin(), left.end(), "Breakfast"), 0);

    // Without the page's token nothing changes.
    EXPECT_EQ(console("PUT", "categories/1", {{"category", "Sneaky"}, {"version", 1}}, false).status, 403);
    // The PUT above sent the current version 1 and a valid name, so the absent token alone
    // explains the 403.
    EXPECT_EQ(names(app("/getRecipeCategories.php"), "categories", "category")[0], "Beef & Veal");
}

TEST_P(ConsoleCatalogue, IngredientsCookingTimesAndPagesReachTheApp)
{
    // Ingredient 101 is the brisket of recipe 1: its name and section.
    auto sections = console("GET", "shopping-categories");
    ASSERT_EQ(sections.status, 200);
    const int otherSection = sections.body.back().value("id", 0);
    auto ingredient = console("PUT", "ingredients/101",
                              {{"name", "beef brisket point"}, {"plural", ""}, {"category_id", otherSection}, {"version", 0}});
    ASSERT_EQ(ingredient.status, 200) << ingredient.text;
    EXPECT_EQ(app("/getItemsCategories.php", {{"items[]", "101"}}).text, std::to_string(otherSection) + " ");
    // The details endpoint looks a recipe up by name, so the name is first fetched by its id.
    auto recipeName = app("/getRecipeName.php", {{"id", "1"}}).text;
    auto details = app("/getRecipeDetails.php", {{"name", recipeName}});
    bool renamed = false;
    for (const json& line : details.body["items"])
        renamed = renamed || line.value("name", "") == "beef brisket point";
    EXPECT_TRUE(renamed) << details.text.substr(0, 400);
    // Version 1 is current after the first edit, so the 422 is for the section id 9999, which is
    // not one of the sections.
    EXPECT_EQ(console("PUT", "ingredients/101", {{"name", "x"}, {"category_id", 9999}, {"version", 1}}).status, 422);
    EXPECT_EQ(console("DELETE", "ingredients/101?version=1").status, 422) << "recipes use it";

    // An ingredient no recipe uses goes with its counts, the day ones too.
    auto spare = console("POST", "ingredients", {{"name", "hickory chips"}, {"plural", ""}, {"category_id", otherSection}});
    ASSERT_EQ(spare.status, 201) << spare.text;
    const std::string spareId = std::to_string(spare.body.value("id", 0));
    // Gives the new ingredient a count, so that the delete below has something to clear.
    EXPECT_EQ(server->postText(RunningServer::api("/updateIngredientAdded.php"), {{"id", spareId}}), "success");
    auto removed = console("DELETE", "ingredients/" + spareId + "?version=" + std::to_string(spare.body.value("version", 0)));
    EXPECT_EQ(removed.status, 200) << removed.text;
    // The default of -1 keeps a failed query from passing as a count of 0.
    EXPECT_EQ(server->server().users().ingredientAddedCount(std::stoi(spareId)).valueOr(-1), 0);

    auto quick = console("PUT", "cooking-times/1", {{"title", "Ten Minutes"}, {"fromMinutes", 0}, {"toMinutes", 10},
                                                   {"version", 0}});
    ASSERT_EQ(quick.status, 200) << quick.text;
    // The REQUEST_METHOD field also makes the field list non-empty, so app() sends a POST.
    EXPECT_EQ(names(app("/getCookingTimes.php", {{"REQUEST_METHOD", "POST"}}), "categories", "title")[0], "Ten Minutes");
    // A range from 20 to 10 minutes is refused, and the error is filed under its upper end.
    EXPECT_EQ(console("PUT", "cooking-times/1", {{"title", "Odd"}, {"fromMinutes", 20}, {"toMinutes", 10}, {"version", 1}})
                  .body["errors"]
                  .count("toMinutes"),
              1u);

    json rows = json::array({{{"tag", "heading"}, {"content", "About the grill"}},
                             {{"tag", "text"}, {"content", "We cook over fire."}},
                             {{"tag", "url"}, {"content", "https://www.brazzly.example/story"}}});
    auto page = console("PUT", "content/aboutus", {{"rows", rows}, {"version", 0}});
    ASSERT_EQ(page.status, 200) << page.text;
    auto content = app("/getContent.php", {{"REQUEST_METHOD", "POST"}, {"page", "aboutus"}});
    EXPECT_EQ(names(content, "thecontent", "content"),
              (std::vector<std::string>{"About the grill", "We cook over fire.", "https://www.brazzly.example/story"}));
    auto unsafe = console("PUT", "content/aboutus",
                          {{"rows", {{{"tag", "url"}, {"content", "javascript:alert(1)"}}}}, {"version", 1}});
    EXPECT_EQ(unsafe.status, 422);
    // The key leads to the exact field: row 0 of the list sent, then its content.
    EXPECT_EQ(unsafe.body["errors"].count("rows.0.content"), 1u);
    EXPECT_EQ(console("DELETE", "content/aboutus?version=1").status, 422) << "the app asks for this page";
}

// Every byte has the same value, so the file is small at any size; use it where only the
// dimensions matter. Width and height are set first because byteSize() depends on them.
std::string jpegOf(int width, int height)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(image.byteSize(), 200);
    auto bytes = platform::PictureCodec::encodeJpeg(image, 85);
    return std::string(bytes->begin(), bytes->end());
}

// Noise keeps JPEG from shrinking it: a photo-sized file of several MB.
std::string noisyJpegOf(int width, int height)
{
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(image.byteSize());
    // The fixed seed gives the same picture on each run, so its encoded size does not vary between
    // runs. The state wraps at 32 bits, which is defined for unsigned numbers, and its top 8 bits
    // become the next byte.
    std::uint32_t state = 12345;
    for (auto& byte : image.rgba) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    auto bytes = platform::PictureCodec::encodeJpeg(image, 95);
    return std::string(bytes->begin(), bytes->end());
}

// Sends about the same number of bytes to two paths: the picture upload must take them and an
// ordinary JSON operation must refuse them with 413.
TEST_P(ConsoleCatalogue, APhotoLargerThanAFormIsTakenOnTheUploadPathOnly)
{
    const std::string photo = noisyJpegOf(1600, 1200);
    // Guards the test itself: with a smaller photo, neither half would show that the upload path
    // has a larger limit.
    ASSERT_GT(photo.size(), 2u * 1024 * 1024);
    auto stored = upload("kind=category&id=3&version=0", photo, "image/jpeg");
    EXPECT_EQ(stored.status, 200) << stored.text.substr(0, 300);
    // Anywhere else the ordinary limit holds.
    httplib::Headers sent = headers;
    // The name alone is as long as the photo, so with the JSON around it this body is slightly
    // larger than the upload that was accepted.
    auto elsewhere = client().Post("/console/api/categories", sent, "{\"category\":\"" + std::string(photo.size(), 'a') + "\"}",
                                   "application/json");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 413);
}

// Follows one upload the whole way: the console's answer names the new paths, the app's details
// and list point at them, and the server delivers the files. The old address must keep working,
// and the first upload uses up version 0, so a second one with it is a conflict.
TEST_P(ConsoleCatalogue, AnUploadedPictureIsWhatTheAppIsPointedAtAndServed)
{
    const std::string recipeName = app("/getRecipeName.php", {{"id", "1"}}).text;
    const Answer before = app("/getRecipeDetails.php", {{"name", recipeName}});
    const std::string oldImage = before.body.value("image", "");
    ASSERT_FALSE(oldImage.empty());

    // The source is 2000 x 1200, but the 1600 x 1200 crop is 4:3, the same shape as the 1024 x 768
    // expected of the served file.
    auto stored = upload("kind=recipe&id=1&version=0&crop=100,0,1600,1200", jpegOf(2000, 1200), "image/jpeg");
    ASSERT_EQ(stored.status, 200) << stored.text;
    const std::string image = stored.body["record"].value("image", "");
    const std::string thumbnail = stored.body["record"].value("thumbnail", "");
    EXPECT_EQ(image.rfind("/media/recipes/1/smoked-beef-brisket-", 0), 0u) << image;
    EXPECT_EQ(thumbnail.rfind("/media/thumbnails/1/smoked-beef-brisket-", 0), 0u) << thumbnail;

    const Answer after = app("/getRecipeDetails.php", {{"name", recipeName}});
    // The console answers with a path on the server, while the app gets a full address, so the
    // public URL is put in front before comparing.
    EXPECT_EQ(after.body.value("image", ""), server->server().publicUrl() + image);
    EXPECT_EQ(after.body.value("thumbnail", ""), server->server().publicUrl() + thumbnail);
    EXPECT_NE(after.etag, before.etag);
    auto served = server->get(image);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
    auto header = platform::PictureCodec::readHeader(
        std::span(reinterpret_cast<const std::uint8_t*>(served->body.data()), served->body.size()));
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->width, 1024);
    EXPECT_EQ(header->height, 768);
    auto cell = server->get(thumbnail);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->status, 200);
    // A phone or proxy still holding the old address gets the old picture.
    EXPECT_EQ(server->get(oldImage.substr(server->server().publicUrl().size()))->status, 200);
    // The recipe list cells point at the new thumbnail too.
    auto list = app("/getRecipesCatListOrder.php", {{"id", "1"}, {"idlist", ":1:"}});
    bool listed = false;
    for (const json& recipe : list.body["recipes"])
        listed = listed || recipe.value("thumbnail", "") == server->server().publicUrl() + thumbnail;
    EXPECT_TRUE(listed);

    json entry = lastAudit();
    EXPECT_EQ(entry.value("action", ""), "picture");
    EXPECT_EQ(entry["after"].value("image", ""), image);

    // A second upload with the version the page first read is refused.
    auto stale = upload("kind=recipe&id=1&version=0", jpegOf(800, 600), "image/jpeg");
    EXPECT_EQ(stale.status, 409);

    auto category = upload("kind=category&id=2&version=0&focus=0.5,0.5", jpegOf(900, 600), "image/jpeg");
    ASSERT_EQ(category.status, 200) << category.text;
    const std::string categoryImage = category.body["record"].value("image", "");
    auto categories = app("/getRecipeCategories.php");
    EXPECT_EQ(categories.body["categories"][1].value("image", ""), server->server().publicUrl() + categoryImage);
    EXPECT_EQ(server->get(categoryImage)->status, 200);
}

// Sends several uploads that must all be refused, each for a different reason, and then checks
// that they left no file, no changed address and no used version. The final upload with version 0
// has to succeed for that last point.
TEST_P(ConsoleCatalogue, AHugePictureIsRefusedFromItsHeaderAndNothingIsStored)
{
    // A PNG signature and header that declare 20,000 x 20,000 pixels
    // (1.6 GB decoded), and nothing else.
    std::string bomb = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Adds the width, then the height, as big-endian numbers: 0x4e20 is 20000. The explicit
    // lengths are needed because a string made from a plain literal would end at its first zero
    // byte.
    for (int side = 0; side < 2; ++side)
        bomb += std::string("\x00\x00\x4e\x20", 4);
    bomb += std::string("\x08\x06\x00\x00\x00\x00\x00\x00\x00", 9);
    const std::size_t filesBefore = mediaFiles();
    const std::string recipeName = app("/getRecipeName.php", {{"id", "1"}}).text;
    const std::string imageBefore = app("/getRecipeDetails.php", {{"name", recipeName}}).body.value("image", "");

    auto refused = upload("kind=recipe&id=1&version=0", bomb, "image/png");
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body["errors"].value("picture", "").find("20000 x 20000 pixels"), std::string::npos)
        << refused.text;
    auto notAPicture = upload("kind=recipe&id=1&version=0", "GIF89a not a picture", "image/png");
    EXPECT_EQ(notAPicture.status, 422);
    // The picture and version are valid here, so only the absent token can cause the 403.
    auto noToken = upload("kind=recipe&id=1&version=0", jpegOf(800, 600), "image/jpeg", false);
    EXPECT_EQ(noToken.status, 403);
    // Only a picture's type is taken as it is sent; a form or text is not.
    EXPECT_EQ(upload("kind=recipe&id=1&version=0", jpegOf(800, 600), "text/plain").status, 415);
    EXPECT_EQ(upload("kind=recipe&id=1&version=0", jpegOf(800, 600), "application/x-www-form-urlencoded").status, 415);

    // Both values were taken before the first refused upload, so these two checks cover all of
    // them together.
    EXPECT_EQ(mediaFiles(), filesBefore);
    EXPECT_EQ(app("/getRecipeDetails.php", {{"name", recipeName}}).body.value("image", ""), imageBefore);
    // Nothing was claimed either: the version the page read still works.
    EXPECT_EQ(upload("kind=recipe&id=1&version=0", jpegOf(800, 600), "image/jpeg").status, 200);
}

} // namespace
