// From an editor's draft to the message the push service sends, and what
// the phone then shows.

#include "server/console/NotificationComposer.h"

#include <gtest/gtest.h>

namespace {

using server::console::NotificationComposer;
using server::console::NotificationDraft;
using server::console::PhonePreview;

// The only topics a draft may name here; BZY_IOS is left out so that a case below can be refused
// for it.
const std::vector<std::string> topics = {"BZY_ANDROID", "Quinby_Testing"};

// `recipe` stands for the name the catalogue has for the draft's recipe number, and nullopt for
// none found. The limits are kept small so that the cases can exceed them by a single character.
NotificationComposer::Composition compose(const NotificationDraft& draft,
                                          std::optional<std::string> recipe = std::nullopt)
{
    return NotificationComposer::compose(draft, topics, recipe, {.longestTitle = 20, .longestText = 40});
}

// Spaces around the title and text are trimmed, while the line break within the text stays. The
// number 12 does not travel with the message: its data holds the catalogue's name instead.
TEST(NotificationComposer, ARecipeGoesAsTheRecipeEntryWithTheCataloguesName)
{
    auto composed = compose({"  New today ", " Smoky ribs\nfor the weekend ", "BZY_ANDROID", 12}, "Sticky Ribs");
    ASSERT_TRUE(composed.errors.empty());
    ASSERT_TRUE(composed.message);
    const auto& message = *composed.message;
    EXPECT_EQ(message.topic, "BZY_ANDROID");
    ASSERT_TRUE(message.notification);
    EXPECT_EQ(message.notification->title, "New today");
    EXPECT_EQ(message.notification->body, "Smoky ribs\nfor the weekend");
    ASSERT_EQ(message.data.size(), 1u);
    EXPECT_EQ(message.data[0], std::make_pair(std::string("recipe"), std::string("Sticky Ribs")));

    // Without a recipe the data must be empty, not hold an entry with an empty name.
    auto plain = compose({"Sale", "Everything half price", "Quinby_Testing", std::nullopt});
    ASSERT_TRUE(plain.message);
    EXPECT_TRUE(plain.message->data.empty());
}

TEST(NotificationComposer, EachFaultIsNamedAtItsField)
{
    // `field` is the key under which the error must be found.
    struct Case {
        NotificationDraft draft;
        std::optional<std::string> recipe;
        std::string field;
    };
    // Each draft has exactly one fault, so that one error can be asked for. Lengths of 21 and 41
    // go one past the limits of 20 and 40. A line break is a fault in the title only; other
    // control characters and broken UTF-8 are faults in the text. The last two name recipe 99,
    // once with no catalogue name and once with a blank one.
    const std::vector<Case> cases = {
        {{"", "text", "BZY_ANDROID", std::nullopt}, std::nullopt, "title"},
        {{"   ", "text", "BZY_ANDROID", std::nullopt}, std::nullopt, "title"},
        {{"two\nlines", "text", "BZY_ANDROID", std::nullopt}, std::nullopt, "title"},
        {{std::string(21, 'a'), "text", "BZY_ANDROID", std::nullopt}, std::nullopt, "title"},
        {{"title", std::string(41, 'a'), "BZY_ANDROID", std::nullopt}, std::nullopt, "text"},
        {{"title", "bell\a", "BZY_ANDROID", std::nullopt}, std::nullopt, "text"},
        {{"title", "bad \xff utf-8", "BZY_ANDROID", std::nullopt}, std::nullopt, "text"},
        {{"title", "", "BZY_ANDROID", std::nullopt}, std::nullopt, "text"},
        {{"title", "text", "BZY_IOS", std::nullopt}, std::nullopt, "topic"},
        {{"title", "text", "", std::nullopt}, std::nullopt, "topic"},
        {{"title", "text", "BZY_ANDROID", 99}, std::nullopt, "recipe"},
        {{"title", "text", "BZY_ANDROID", 99}, std::string("  "), "recipe"},
    };
    for (const Case& c : cases) {
        auto composed = compose(c.draft, c.recipe);
        EXPECT_FALSE(composed.message) << c.field;
        ASSERT_EQ(composed.errors.size(), 1u) << c.field << ": " << composed.errors.begin()->first;
        EXPECT_EQ(composed.errors.begin()->first, c.field);
        EXPECT_FALSE(composed.errors.begin()->second.empty());
    }
    // Lengths are characters, not bytes.
    EXPECT_TRUE(compose({std::string(20 / 2, 'a') + "ééééééééé", "text", "BZY_ANDROID", std::nullopt}).message);
    // A recipe alone, without a text, opens at once: allowed.
    EXPECT_TRUE(compose({"title", "", "BZY_ANDROID", 3}, "Ribs").message);
}

TEST(NotificationComposer, ThePreviewIsWhatTheAppShows)
{
    // The draft goes through compose first, so the preview is made from the message as it would be
    // sent, trimming included.
    auto preview = [](NotificationDraft draft, std::optional<std::string> recipe = std::nullopt) {
        auto composed = compose(draft, recipe);
        EXPECT_TRUE(composed.message);
        return NotificationComposer::preview(*composed.message);
    };
    // Text and recipe together make a question with a button that leads to the recipe. The heading
    // is a fixed one; the draft's own title does not appear in it.
    PhonePreview question = preview({"Title", "Ribs tonight?", "BZY_ANDROID", 4}, "Sticky Ribs");
    EXPECT_EQ(question.kind, PhonePreview::Kind::question);
    EXPECT_EQ(question.heading, "Hello from Brazzly");
    EXPECT_EQ(question.text, "Ribs tonight?");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Go to Recipe", "Close"}));
    EXPECT_EQ(question.recipe, "Sticky Ribs");

    // Text without a recipe leaves nothing to choose, hence the single button.
    PhonePreview alert = preview({"Title", "Half price", "BZY_ANDROID", std::nullopt});
    EXPECT_EQ(alert.kind, PhonePreview::Kind::alert);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Ok"});
    EXPECT_TRUE(alert.recipe.empty());

    // A recipe without text asks nothing and opens directly, so there are no buttons.
    PhonePreview opens = preview({"Title", "", "BZY_ANDROID", 4}, " Sticky Ribs ");
    EXPECT_EQ(opens.kind, PhonePreview::Kind::opensRecipe);
    EXPECT_TRUE(opens.buttons.empty());
    EXPECT_EQ(opens.recipe, "Sticky Ribs") << "the app trims the name";

    // Built by hand, because compose refuses a draft with neither text nor recipe and could never
    // give this message.
    server::push::PushMessage silent;
    silent.notification = server::push::PushNotification{"Title", ""};
    EXPECT_EQ(NotificationComposer::preview(silent).kind, PhonePreview::Kind::nothing);
    // The name is a C string, so its characters are compared and not the pointers.
    EXPECT_STREQ(PhonePreview::kindName(PhonePreview::Kind::question), "question");
}

} // namespace
