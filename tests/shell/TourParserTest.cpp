/*
 * Checks the tour language from both sides: text into steps through TourParser, and steps back
 * into text through describe and describeMasked. Two tables carry most of the cases, one of lines
 * with the step each must become, the other of lines that must fail with a given piece of message.
 * The remaining tests cover what a single line cannot show, such as line numbers, scroll details
 * and the round trip. The parser is used without an app or runner, so a failure here points at the
 * language and not at a run.
 */
#include "shell/TourParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brazzly::shell {
namespace {

// One script line and the step it must become. The unit of amount depends on the action: frames,
// seconds, or the timeout of a "wait until". It is 0 for steps without a number.
struct GoodLine {
    const char* line;
    TourAction action;
    std::string text;
    double amount;
};

class TourParserReadsStep : public ::testing::TestWithParam<GoodLine> {};

TEST_P(TourParserReadsStep, IntoItsActionTextAndAmount)
{
    const GoodLine& c = GetParam();
    auto steps = TourParser::parse(c.line);
    ASSERT_TRUE(steps.ok()) << steps.errorText();
    // Stops here on any other count, since front() on an empty list would be undefined.
    ASSERT_EQ(steps->size(), 1u);
    const TourStep& step = steps->front();
    EXPECT_EQ(step.action, c.action) << c.line;
    EXPECT_EQ(step.text, c.text) << c.line;
    EXPECT_DOUBLE_EQ(step.amount, c.amount) << c.line;
    EXPECT_EQ(step.line, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, TourParserReadsStep,
    ::testing::Values(
        GoodLine{"tap \"RECIPES\"", TourAction::TapText, "RECIPES", 0},
        GoodLine{"tap path Main/NavBar/Button2", TourAction::TapPath, "Main/NavBar/Button2", 0},
        GoodLine{"tap path \"Main/Panel With Space/OK\"", TourAction::TapPath, "Main/Panel With Space/OK", 0},
        GoodLine{"type \"brisket & beans\"", TourAction::Type, "brisket & beans", 0},
        GoodLine{"type \"\"", TourAction::Type, "", 0},
        GoodLine{"key return", TourAction::PressKey, "return", 0},
        GoodLine{"back", TourAction::Back, "", 0},
        GoodLine{"wait 12 frames", TourAction::WaitFrames, "", 12},
        GoodLine{"wait 1 frame", TourAction::WaitFrames, "", 1},
        GoodLine{"wait 0.25 seconds", TourAction::WaitSeconds, "", 0.25},
        GoodLine{"wait 2 s", TourAction::WaitSeconds, "", 2},
        GoodLine{"wait until \"Beef\"", TourAction::WaitUntilText, "Beef", TourParser::defaultTimeoutSeconds},
        GoodLine{"wait until \"Beef\" timeout 3.5", TourAction::WaitUntilText, "Beef", 3.5},
        GoodLine{"answer \"No Thanks\"", TourAction::AnswerDialog, "No Thanks", 0},
        GoodLine{"link \"https://example.test/recipe?id=12\"", TourAction::DeliverLink,
                 "https://example.test/recipe?id=12", 0},
        GoodLine{"offline", TourAction::GoOffline, "", 0},
        GoodLine{"online", TourAction::GoOnline, "", 0},
        GoodLine{"focus lost", TourAction::LoseFocus, "", 0},
        GoodLine{"focus regained", TourAction::RegainFocus, "", 0},
        GoodLine{"expect \"CATEGORIES\"", TourAction::ExpectVisible, "CATEGORIES", 0},
        GoodLine{"expect no \"Sign In\"", TourAction::ExpectAbsent, "Sign In", 0},
        GoodLine{"shot 03-recipe_list.v2", TourAction::Screenshot, "03-recipe_list.v2", 0},
        GoodLine{"follow mail \"verify\"", TourAction::FollowMail, "verify", 0},
        GoodLine{"follow mail \"reset\"  # the password reset", TourAction::FollowMail, "reset", 0},
        GoodLine{"push \"New rubs are in\"", TourAction::SendPush, "New rubs are in", 0},
        // The run's placeholder stays as written; the runner fills it in.
        GoodLine{"type \"cook-${RUN}@example.org\"", TourAction::Type, "cook-${RUN}@example.org", 0},
        // Comments, tabs and trailing spaces around a step.
        GoodLine{"\t tap \"# not a comment\"   # a comment\r", TourAction::TapText, "# not a comment", 0},
        GoodLine{"type \"say \\\"hi\\\" \\\\ bye\"", TourAction::Type, "say \"hi\" \\ bye", 0}));

TEST(TourParser, ScrollReadsDirectionDistanceAndStart)
{
    // The start of a scroll shares the text field with other steps, and startsOnPath tells whether
    // it holds a label's text or an object's path. Without "at" the text stays empty, which means
    // no start was named.
    auto steps = TourParser::parse("scroll down 600\n"
                                   "scroll up 120.5 at \"Method\"\n"
                                   "scroll left 40 at path Main/Row\n");
    ASSERT_TRUE(steps.ok()) << steps.errorText();
    ASSERT_EQ(steps->size(), 3u);

    EXPECT_EQ((*steps)[0].direction, ScrollDirection::Down);
    EXPECT_DOUBLE_EQ((*steps)[0].amount, 600);
    EXPECT_TRUE((*steps)[0].text.empty());

    EXPECT_EQ((*steps)[1].direction, ScrollDirection::Up);
    EXPECT_DOUBLE_EQ((*steps)[1].amount, 120.5);
    EXPECT_EQ((*steps)[1].text, "Method");
    EXPECT_FALSE((*steps)[1].startsOnPath);

    EXPECT_EQ((*steps)[2].direction, ScrollDirection::Left);
    EXPECT_EQ((*steps)[2].text, "Main/Row");
    EXPECT_TRUE((*steps)[2].startsOnPath);
}

TEST(TourParser, KeepsLineNumbersAcrossBlankAndCommentLines)
{
    auto steps = TourParser::parse("# the start\n\nback\n   \n# more\nshot end\n");
    ASSERT_TRUE(steps.ok()) << steps.errorText();
    ASSERT_EQ(steps->size(), 2u);
    EXPECT_EQ((*steps)[0].line, 3);
    EXPECT_EQ((*steps)[1].line, 6);
}

TEST(TourParser, EmptyScriptHasNoSteps)
{
    // An empty script parses with success and gives no steps; it is not treated as an error.
    auto steps = TourParser::parse("");
    ASSERT_TRUE(steps.ok());
    EXPECT_TRUE(steps->empty());
}

// A line that must be refused, with a part of the message that tells what was wrong or what was
// expected.
struct BadLine {
    const char* line;
    const char* messagePart;
};

class TourParserRejects : public ::testing::TestWithParam<BadLine> {};

TEST_P(TourParserRejects, WithItsLineNumberAndWhatWasExpected)
{
    const BadLine& c = GetParam();
    // The bad line is the third; the two before it are good.
    std::string script = std::string("back\n# fine\n") + c.line + "\nback\n";
    auto steps = TourParser::parse(script);
    ASSERT_FALSE(steps.ok()) << c.line;
    EXPECT_NE(steps.errorText().find("tour line 3: "), std::string::npos) << steps.errorText();
    EXPECT_NE(steps.errorText().find(c.messagePart), std::string::npos) << steps.errorText();
}

// Limits are tried just past their edge: 1000000 is the most a wait may ask for, so 1000001 frames
// fails. Frames must be whole, so 1.5 fails, although seconds may have a fraction. Shot names
// become file names, so slashes and a leading dot are refused, while dots further in are fine. A
// mail kind is compared with a single path part, so "auth/verify" could not match. Placeholders
// must be spelled exactly: ${RUNS} and ${run} are both errors, not plain text.
INSTANTIATE_TEST_SUITE_P(
    BadLines, TourParserRejects,
    ::testing::Values(BadLine{"tapp \"x\"", "unknown step \"tapp\""},
                      BadLine{"tap \"unclosed", "closing quote"},
                      BadLine{"tap RECIPES", "expected tap"},
                      BadLine{"tap \"\"", "expected tap"},
                      BadLine{"tap path", "expected tap"},
                      BadLine{"type hello", "expected type"},
                      BadLine{"key enterr", "expected key NAME"},
                      BadLine{"scroll sideways 10", "not \"sideways\""},
                      BadLine{"scroll down far", "above 0"},
                      BadLine{"scroll down 0", "above 0"},
                      BadLine{"scroll down 10 at", "expected scroll"},
                      BadLine{"wait", "expected wait"},
                      BadLine{"wait 5", "expected wait"},
                      BadLine{"wait -1 frames", "not a number"},
                      BadLine{"wait 1.5 frames", "whole number"},
                      // The runner makes whole frames and pixels of these.
                      BadLine{"wait 1e34 seconds", "from 0 to 1000000"},
                      BadLine{"wait 1000001 frames", "from 0 to 1000000"},
                      BadLine{"scroll down 1e300", "at most 1000000"},
                      BadLine{"wait until \"x\" timeout 1e30", "expected wait"},
                      BadLine{"wait 3 minutes", "not \"minutes\""},
                      BadLine{"wait until \"x\" timeout", "expected wait"},
                      BadLine{"wait until \"x\" timeout 0", "expected wait"},
                      BadLine{"back now", "takes nothing"},
                      BadLine{"focus maybe", "focus lost or focus regained"},
                      BadLine{"expect", "expected expect"},
                      BadLine{"expect yes \"x\"", "expected expect"},
                      BadLine{"answer", "expected answer"},
                      BadLine{"link \"\"", "not empty"},
                      BadLine{"shot ../../etc/passwd", "expected shot NAME"},
                      BadLine{"shot .hidden", "expected shot NAME"},
                      BadLine{"shot a/b", "expected shot NAME"},
                      BadLine{"\"tap\" \"x\"", "command word"},
                      BadLine{"type \"bad \\n escape\"", "unknown escape"},
                      BadLine{"follow", "expected follow mail"},
                      BadLine{"follow mail", "expected follow mail"},
                      BadLine{"follow mail verify", "expected follow mail"},
                      BadLine{"follow mail \"\"", "expected follow mail"},
                      BadLine{"follow mail \"auth/verify\"", "expected follow mail"},
                      BadLine{"follow mail \"verify\" now", "expected follow mail"},
                      BadLine{"follow link \"verify\"", "expected follow mail"},
                      BadLine{"push", "expected push"},
                      BadLine{"push \"\"", "expected push"},
                      BadLine{"push \"Ribs\" recipe", "expected push"},
                      BadLine{"push \"Ribs\" recipe \"\"", "expected push"},
                      BadLine{"push \"Ribs\" dish \"Ribs\"", "expected push"},
                      BadLine{"type \"cook-${RUNS}@example.org\"", "unknown placeholder"},
                      BadLine{"expect \"${run}\"", "unknown placeholder"}));

TEST(TourParser, APushMayNameARecipe)
{
    // The recipe goes into a field of its own and leaves the message text as it was. describe()
    // has to write it out again, or the log would hide which recipe was sent.
    auto steps = TourParser::parse("push \"Ribs are back\" recipe \"Sticky Pork Ribs\"\n");
    ASSERT_TRUE(steps.ok()) << steps.errorText();
    ASSERT_EQ(steps->size(), 1u);
    EXPECT_EQ(steps->front().text, "Ribs are back");
    EXPECT_EQ(steps->front().recipe, "Sticky Pork Ribs");
    EXPECT_EQ(describe(steps->front()), "push \"Ribs are back\" recipe \"Sticky Pork Ribs\"");
}

TEST(TourParser, ReportsTheFirstBadLineOnly)
{
    auto steps = TourParser::parse("back\nnope\nalso nope\n");
    ASSERT_FALSE(steps.ok());
    EXPECT_NE(steps.errorText().find("tour line 2:"), std::string::npos) << steps.errorText();
}

TEST(TourParser, MissingFileIsAnError)
{
    auto steps = TourParser::parseFile("/nonexistent/folder/tour.txt");
    // A file that cannot be read must not pass as an empty script, which would be a tour that
    // succeeds without doing anything. The message names the path that was tried.
    ASSERT_FALSE(steps.ok());
    EXPECT_NE(steps.errorText().find("/nonexistent/folder/tour.txt"), std::string::npos);
}

TEST(TourParser, DescribeReadsBackAsTheSameStep)
{
    // Holds the spots where writing a step out could go wrong: quotes inside a text, a path with a
    // space or a # that has to be quoted again, and 1.4444444444444444, which needs nearly all the
    // digits a double can hold.
    const char* script = "tap \"Say \\\"cheese\\\"\"\ntap path A/B\ntype \"x\"\nkey tab\nscroll right 5 at \"Row\"\n"
                         "scroll up 7 at path P/Q\nscroll down 8 at path \"Sign In/Big Button\"\ntap path \"A #1\"\nback\nwait 3 frames\nwait 0.5 seconds\nwait 1.4444444444444444 seconds\n"
                         "wait until \"Done\" timeout 4\nanswer \"OK\"\nlink \"u://x\"\noffline\nonline\n"
                         "focus lost\nfocus regained\nexpect \"A\"\nexpect no \"B\"\nshot s1\nfollow mail \"verify\"\n";
    auto first = TourParser::parse(script);
    ASSERT_TRUE(first.ok()) << first.errorText();
    std::string again;
    // Each description gets its own line end, so the joined text is a script in which one line
    // stands for one step.
    for (const TourStep& step : *first)
        again += describe(step) + "\n";
    auto second = TourParser::parse(again);
    ASSERT_TRUE(second.ok()) << second.errorText() << "\n" << again;
    // The loop below indexes both lists by the first one's size, so unequal lengths must stop the
    // test here.
    ASSERT_EQ(second->size(), first->size());
    for (std::size_t i = 0; i < first->size(); ++i) {
        EXPECT_EQ((*second)[i].action, (*first)[i].action) << i;
        EXPECT_EQ((*second)[i].text, (*first)[i].text) << i;
        // Compares exactly, unlike the other tests, which allow a tiny difference. If describe()
        // rounded 1.4444444444444444 to 1.44444, the value read back would differ and this would
        // fail.
        EXPECT_EQ((*second)[i].amount, (*first)[i].amount) << i;
        EXPECT_EQ((*second)[i].direction, (*first)[i].direction) << i;
        EXPECT_EQ((*second)[i].startsOnPath, (*first)[i].startsOnPath) << i;
    }
}

TEST(TourParser, MaskedDescriptionHidesOnlyTypedText)
{
    // Typed text may be a password, so the masked form must not show it. The label of a tap is
    // already visible on the screen and stays readable, which keeps a log useful.
    auto steps = TourParser::parse("type \"hickory-smoke-42\"\ntype \"\"\ntap \"Password\"\n");
    ASSERT_TRUE(steps.ok()) << steps.errorText();
    EXPECT_EQ(describeMasked((*steps)[0]), "type ******");
    // The same for any length, so the length does not show either.
    EXPECT_EQ(describeMasked((*steps)[1]), "type ******");
    EXPECT_EQ(describeMasked((*steps)[2]), "tap \"Password\"");
}

} // namespace
} // namespace brazzly::shell
