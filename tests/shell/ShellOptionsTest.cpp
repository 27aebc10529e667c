/*
 * Checks how ShellOptions::parse turns command line arguments into settings or into an error text.
 * The plain tests read the settings out of a successful result; the parameterized one goes through
 * bad command lines and looks for a telling part of each message.
 */
#include "shell/ShellOptions.h"

#include <gtest/gtest.h>

namespace brazzly::shell {
namespace {

TEST(ShellOptions, ReadsEveryFlagInBothForms)
{
    // Values come both as the next argument and after an equals sign. The link has an equals sign
    // inside its value, which must survive.
    auto options = ShellOptions::parse({"--headless", "--tour", "tours/default.tour", "--shots=out/shots",
                                        "--screen", "1536x2048", "--frame-time=0.05", "--seconds", "2",
                                        "--link", "https://example.test/?id=3", "--frame-stats", "out/frames.txt"});
    ASSERT_TRUE(options.ok()) << options.errorText();
    EXPECT_EQ(options->mode, ShellMode::Headless);
    EXPECT_EQ(options->tourFile, "tours/default.tour");
    EXPECT_EQ(options->shotsFolder, "out/shots");
    EXPECT_EQ(options->screenWidth, 1536);
    EXPECT_EQ(options->screenHeight, 2048);
    EXPECT_DOUBLE_EQ(options->frameTime, 0.05);
    EXPECT_DOUBLE_EQ(options->headlessSeconds, 2);
    EXPECT_EQ(options->link, "https://example.test/?id=3");
    EXPECT_EQ(options->frameStatsFile, "out/frames.txt");
}

TEST(ShellOptions, DefaultsToTheModeTheDisplayDecides)
{
    auto options = ShellOptions::parse({});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->mode, ShellMode::Automatic);
    EXPECT_EQ(options->screenWidth, 0);
    EXPECT_DOUBLE_EQ(options->frameTime, 1.0 / 60);
}

TEST(ShellOptions, ATourMeansHeadless)
{
    // No mode flag is given, so Headless comes from --tour alone.
    auto options = ShellOptions::parse({"--tour", "t.tour"});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->mode, ShellMode::Headless);
}

// One rejected command line. messagePart need only occur somewhere in the error text, so the rest
// of the wording can change.
struct BadFlags {
    std::vector<std::string> arguments;
    const char* messagePart;
};

class ShellOptionsRejects : public ::testing::TestWithParam<BadFlags> {};

TEST_P(ShellOptionsRejects, WithAMessage)
{
    auto options = ShellOptions::parse(GetParam().arguments);
    ASSERT_FALSE(options.ok());
    EXPECT_NE(options.errorText().find(GetParam().messagePart), std::string::npos) << options.errorText();
}

// An empty value after the equals sign counts as a missing one. "0x100" is read as width 0 and
// height 100, so it fails on the range and not on the form. --window is refused only because
// --tour comes with it.
INSTANTIATE_TEST_SUITE_P(
    Flags, ShellOptionsRejects,
    ::testing::Values(BadFlags{{"--tour"}, "--tour needs a value"}, BadFlags{{"--shots="}, "--shots needs a value"},
                      BadFlags{{"--screen", "1080"}, "WIDTHxHEIGHT"}, BadFlags{{"--screen", "0x100"}, "1 to 16384"},
                      BadFlags{{"--screen", "1080x2400x3"}, "WIDTHxHEIGHT"},
                      BadFlags{{"--screen", "axb"}, "WIDTHxHEIGHT"},
                      BadFlags{{"--frame-time", "0"}, "--frame-time"}, BadFlags{{"--frame-time", "x"}, "--frame-time"},
                      BadFlags{{"--frame-time", "1.5"}, "at most 1"},
                      BadFlags{{"--seconds", "-1"}, "--seconds"}, BadFlags{{"--bogus"}, "unknown argument --bogus"},
                      BadFlags{{"--frame-stats"}, "--frame-stats needs a value"},
                      BadFlags{{"--window", "--tour", "t"}, "--tour runs headless"}));

} // namespace
} // namespace brazzly::shell
