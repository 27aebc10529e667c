// Text lines measured with DejaVu Sans: where each line starts, wrapping at
// spaces and inside over-long words, newlines, combining marks, alignment,
// and the measurement cache.

#include "UiTestSupport.h"

#include "platform/ui/FontCache.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextWrapper.h"
#include "platform/ui/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui::testing {
namespace {

// Reduces a layout to its break positions, so that a whole set of breaks compares as one vector.
std::vector<std::size_t> starts(const std::vector<TextLine>& lines)
{
    std::vector<std::size_t> result;
    for (const TextLine& line : lines)
        result.push_back(line.firstByte);
    return result;
}

class TextTest : public SceneTest {
protected:
    // A text of the given width, laid out.
    Text& label(const std::string& string, float width, int size = 40)
    {
        // Each call makes another object, so texts from earlier calls stay laid out beside the new
        // one and can still be compared.
        SceneObject& object = box(canvas, "Label", 0, 0, width, 100);
        Text& text = object.addComponent<Text>();
        text.setFontSize(size);
        text.setText(string);
        scene.layout();
        return text;
    }

    // Measures with the scene's own font cache. Tests derive their box widths from this instead of
    // fixed pixel numbers, which lets them place a break exactly.
    float widthOf(const std::string& string, int size = 40)
    {
        FontCache& fonts = scene.fonts();
        return static_cast<float>(*fonts.lineWidth(*fonts.font(size), string));
    }
};

TEST_F(TextTest, FontsOpenWithoutADisplay)
{
    auto font = scene.fonts().font(40);
    ASSERT_TRUE(font.ok()) << font.errorText();
    EXPECT_GT(FontCache::lineHeight(*font), 40);
    EXPECT_GT(widthOf("Brisket"), widthOf("Rib"));
}

TEST_F(TextTest, ALineThatFitsStaysWhole)
{
    Text& text = label("Pulled pork", 1000);
    ASSERT_EQ(text.lineCount(), 1);
    EXPECT_EQ(text.lines()[0].firstByte, 0u);
    EXPECT_EQ(text.lines()[0].text, "Pulled pork");
    EXPECT_FLOAT_EQ(text.lines()[0].width, widthOf("Pulled pork"));
    EXPECT_FLOAT_EQ(text.preferredHeight(), text.lineHeight());
}

TEST_F(TextTest, NewlinesAlwaysSplitAndEmptyLinesCount)
{
    Text& text = label("Salt\nPepper\n\nOil\n", 1000);
    // "Salt" and its newline fill bytes 0 to 4, "Pepper" and its newline 5 to 11, the empty line
    // is the newline at 12, and "Oil" starts at 13. The final newline opens one more empty line at
    // 17, the length of the string.
    EXPECT_EQ(starts(text.lines()), (std::vector<std::size_t>{0, 5, 12, 13, 17}));
    EXPECT_EQ(text.lines()[2].text, "");
    EXPECT_EQ(text.lines()[4].text, "");
    EXPECT_FLOAT_EQ(text.preferredHeight(), 5 * text.lineHeight());
}

TEST_F(TextTest, WrapsBetweenWordsAtTheExactBreak)
{
    // Room for exactly "ribs and": "brisket" must go to the next line.
    float room = widthOf("ribs and");
    // The room equals the width of the first line, so a line that fills its box completely must
    // still count as fitting, and the space after "and" must not be added to it.
    Text& text = label("ribs and brisket", room);
    ASSERT_EQ(text.lineCount(), 2);
    EXPECT_EQ(text.lines()[0].text, "ribs and");
    // The space at byte 8 belongs to neither line.
    EXPECT_EQ(text.lines()[1].firstByte, 9u);
    EXPECT_EQ(text.lines()[1].firstCharacter, 9);
    EXPECT_EQ(text.lines()[1].text, "brisket");

    // One unit less and "and" goes down too.
    Text& narrower = label("ribs and brisket", room - 1);
    // Only the first break is at stake here, so the rest may fall into more than two lines.
    ASSERT_GE(narrower.lineCount(), 2);
    EXPECT_EQ(narrower.lines()[0].text, "ribs");
    EXPECT_EQ(narrower.lines()[1].firstByte, 5u);
}

TEST_F(TextTest, ALongLineWrapsGreedilyAndEveryLineFits)
{
    const std::string method =
        "Rub the brisket with salt and coarse black pepper, wrap it in butcher paper when the bark has set, "
        "and rest it for an hour before slicing against the grain.";
    const float room = 600;
    Text& text = label(method, room);
    const auto& lines = text.lines();
    // With three lines or more, the loop also sees a middle line, one that both follows a break
    // and ends at one.
    ASSERT_GT(lines.size(), 2u);

    std::string rebuilt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].width, room) << "line " << i;
        // The stored width must match the visible text alone, without the space at which the line
        // broke.
        EXPECT_FLOAT_EQ(lines[i].width, widthOf(lines[i].text)) << "line " << i;
        // Each line starts with a word, right where the string has it.
        EXPECT_EQ(method.compare(lines[i].firstByte, lines[i].text.size(), lines[i].text), 0) << "line " << i;
        EXPECT_NE(method[lines[i].firstByte], ' ');
        if (i + 1 < lines.size()) {
            // Greedy: the next line's first word would not have fitted.
            std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
            EXPECT_GT(widthOf(lines[i].text + " " + next), room) << "line " << i;
        }
        rebuilt += (i ? " " : "") + lines[i].text;
    }
    // One space between lines restores the string, which proves that nothing was lost or doubled.
    // This works because the text has single spaces and no word wider than the room.
    EXPECT_EQ(rebuilt, method);
    EXPECT_FLOAT_EQ(text.preferredHeight(), static_cast<float>(lines.size()) * text.lineHeight());
}

TEST_F(TextTest, AWordWiderThanTheLineBreaksBetweenCharacters)
{
    float room = widthOf("Worcester");
    Text& text = label("Worcestershire", room);
    ASSERT_EQ(text.lineCount(), 2);
    EXPECT_EQ(text.lines()[0].text, "Worcester");
    EXPECT_EQ(text.lines()[1].text, "shire");

    // Even a line too narrow for one character takes one.
    Text& tiny = label("abc", 1);
    // A line has to take at least one character even if it overflows, or breaking would never get
    // past the first letter.
    EXPECT_EQ(starts(tiny.lines()), (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(TextTest, CountsCharactersAndBytesApartInUtf8)
{
    // "é" and "û" take two bytes each.
    float room = std::max(widthOf("Crème"), widthOf("brûlée")) + 1;
    // Guards the setup: if both words fitted on one line, there would be no break to check.
    ASSERT_LT(room, widthOf("Crème brûlée"));
    Text& text = label("Crème brûlée", room);
    ASSERT_EQ(text.lineCount(), 2);
    // "Crème" is five characters in six bytes; with the space after it, the second line starts at
    // byte 7 but at character 6.
    EXPECT_EQ(text.lines()[1].firstByte, 7u);
    EXPECT_EQ(text.lines()[1].firstCharacter, 6);
    EXPECT_EQ(text.lines()[1].text, "brûlée");
}

TEST_F(TextTest, CombiningMarksStayWithTheirCharacter)
{
    // Struck-through text: U+0336 after every character, spaces included.
    const std::string plain = "smoked paprika flakes";
    std::string struck;
    for (char c : plain) {
        struck += c;
        struck += "\xCC\xB6";
    }
    // The break falls near a space that carries a mark of its own. Dropping only the space would
    // leave that mark at the head of the next line, which the loop below rules out.
    const float room = widthOf("\xCC\xB6") + widthOf("smoked");
    Text& text = label(struck, room);
    ASSERT_GT(text.lineCount(), 1);
    for (const TextLine& line : text.lines()) {
        std::size_t length = 0;
        char32_t first = Utf8::decode(struck, line.firstByte, length);
        EXPECT_NE(first, U'\u0336') << "a line starts with a lone mark at byte " << line.firstByte;
        EXPECT_NE(first, U' ');
    }
}

// Appends whole pieces and then cuts to the exact size. The piece must not be empty, or the loop
// would not end, and should be plain ASCII, since the cut could split a longer character.
std::string repeated(const std::string& piece, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    text.resize(bytes);
    return text;
}

// Words of a method in a shuffled order, so that no two lines are alike.
std::string shuffledWords(std::size_t bytes)
{
    const char* const words[] = {"rub", "the", "brisket", "with", "salt", "and", "coarse", "pepper,", "rest", "it."};
    std::string text;
    // The fixed start value gives the same text on every run, so a failing line can be found
    // again.
    unsigned next = 1;
    while (text.size() < bytes) {
        next = next * 1103515245u + 12345u;
        // Takes the upper bits because the low bits of this kind of generator repeat after a short
        // cycle.
        text += words[(next >> 16) % 10];
        text += ' ';
    }
    // The cut can fall inside a word or just after a space, so the text may end in a blank.
    text.resize(bytes);
    return text;
}

// The first character of `text` at `at` with the combining marks after it.
std::string clusterAt(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    // The body runs before the test, so the character at `at` is taken whatever it is. After it,
    // the lead byte 0xCC stands for U+0300 to U+033F, which covers the U+0336 used here.
    do {
        std::size_t length = 1;
        Utf8::decode(text, end, length);
        end += length;
    } while (end < text.size() && static_cast<unsigned char>(text[end]) == 0xCC);
    return text.substr(at, end - at);
}

TEST_F(TextTest, LongWordsAndLongTextsBreakWhereShortOnesWould)
{
    struct Case {
        const char* what;
        std::string text;
        // These defaults serve every case but the last, which sets small type in a wide box to get
        // very long lines.
        float room = 600;
        int size = 40;
    };
    std::string struck;
    // Each of the 1500 letters becomes three bytes, one for itself and two for the mark.
    for (char c : repeated("smokedpaprika", 1500)) {
        struck += c;
        struck += "\xCC\xB6";
    }
    const Case cases[] = {
        {"a word of 20,000 letters", repeated("Worcestershire", 20000)},
        {"a long word after a short one", "Salt " + repeated("pepper", 3000) + " and oil"},
        {"paragraphs of long words", repeated("Worcestershire", 3000) + "\n" + repeated("pepper", 3000)},
        {"50 KB of words", shuffledWords(50000)},
        {"a long struck-through word", struck},
        {"lines of over 256 characters", shuffledWords(20000), 2000, 8},
    };
    for (const Case& c : cases) {
        const float room = c.room;
        Text& text = label(c.text, room, c.size);
        const auto& lines = text.lines();
        ASSERT_GT(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines.front().firstByte, 0u) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TextLine& line = lines[i];
            // Stops the test on a mismatch, because the checks below use this line's offset and
            // length to index into the source.
            ASSERT_EQ(c.text.compare(line.firstByte, line.text.size(), line.text), 0) << c.what << ", line " << i;
            EXPECT_LE(line.width, room) << c.what << ", line " << i;
            if (i + 1 == lines.size()) {
                // Trailing spaces are not part of the last line, so it ends at the last character
                // that is not a space.
                EXPECT_EQ(line.firstByte + line.text.size(), c.text.find_last_not_of(' ') + 1) << c.what;
                break;
            }
            // Only the spaces a line broke at lie between it and the next,
            // or the end of a paragraph.
            const std::size_t end = line.firstByte + line.text.size();
            const std::size_t next = lines[i + 1].firstByte;
            // Has to be an assertion that stops: with `end` past `next`, the unsigned difference
            // below would wrap to a huge length.
            ASSERT_LE(end, next) << c.what << ", line " << i;
            const std::string gap = c.text.substr(end, next - end);
            // A newline breaks a line however much room is left, so the check for the longest
            // possible line does not apply.
            if (gap == "\n")
                continue;
            EXPECT_EQ(gap.find_first_not_of(' '), std::string::npos) << c.what << ", line " << i;
            // Each line is as long as it can be: the next word, or inside a
            // word the next character, would not have fitted.
            const std::string more = next > end
                ? c.text.substr(end, next - end) + lines[i + 1].text.substr(0, lines[i + 1].text.find(' '))
                : clusterAt(c.text, next);
            // A gap means the break was between words, so the spaces and the next line's first
            // word are added. No gap means it was inside a word, where one more character with its
            // marks must already be too wide.
            EXPECT_GT(widthOf(line.text + more, c.size), room) << c.what << ", line " << i;
        }
    }
}

TEST_F(TextTest, TextsOverTheDisplayLimitAreShownCutAndKeptWhole)
{
    // The limit counts characters, not bytes, and the ellipsis comes on top of it: of seven
    // two-byte "é", five stay and "…" follows.
    scene.setTextDisplayLimit(5);
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"at the limit", "Brisk", "Brisk"},
        {"one over", "Brisket", "Brisk\u2026"},
        {"two-byte characters", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"},
        {"characters outside the first plane", "\U0001F525\U0001F525\U0001F525\U0001F525\U0001F525\U0001F525",
         "\U0001F525\U0001F525\U0001F525\U0001F525\U0001F525\u2026"},
    };
    for (const Case& c : cases) {
        Text& text = label(c.text, 1000);
        ASSERT_EQ(text.lineCount(), 1) << c.what;
        EXPECT_EQ(text.lines()[0].text, c.shown) << c.what;
        // Only the laid-out line is cut; text() still returns the full string.
        EXPECT_EQ(text.text(), c.text) << c.what;
    }

    // A changed limit lays the text out again; a text field's view never cuts,
    // since its caret counts in the whole text.
    Text& text = label("Pulled pork", 1000);
    // label() has already laid this text out under the limit of 5, so the new limit must replace a
    // finished layout, turning "Pulle…" into "Pulled…".
    scene.setTextDisplayLimit(6);
    scene.layout();
    EXPECT_EQ(text.lines()[0].text, "Pulled\u2026");
    text.setShowsWholeText(true);
    scene.layout();
    EXPECT_EQ(text.lines()[0].text, "Pulled pork");
}

TEST_F(TextTest, WithoutWrappingOnlyNewlinesBreak)
{
    SceneObject& object = box(canvas, "Label", 0, 0, 50, 100);
    Text& text = object.addComponent<Text>();
    text.setWrapping(false);
    text.setText("a long line that does not fit\nsecond");
    scene.layout();
    // The first line has 29 characters, the newline is byte 29, and "second" starts at 30.
    EXPECT_EQ(starts(text.lines()), (std::vector<std::size_t>{0, 30}));
    // The width is the real extent of the line, even where it runs past the 50 units of its box.
    EXPECT_GT(text.lines()[0].width, 50);
}

TEST_F(TextTest, TabsDrawAsSpaces)
{
    Text& text = label("Onion\n\tdiced", 1000);
    ASSERT_EQ(text.lineCount(), 2);
    // One tab byte becomes four spaces in the line's text, so on such a line offsets into the
    // shown text do not match offsets into the source.
    EXPECT_EQ(text.lines()[1].text, "    diced");
    EXPECT_FLOAT_EQ(text.lines()[1].width, widthOf("    diced"));
}

TEST_F(TextTest, LineSpacingAndAlignmentPlaceTheLines)
{
    SceneObject& object = box(canvas, "Label", 0, 0, 1000, 500);
    Text& text = object.addComponent<Text>();
    text.setText("one\ntwo");
    text.setLineSpacing(1.5f);
    text.setAlignment(Alignment::LowerRight);
    scene.layout();

    float height = text.lineHeight();
    // Spacing applies from one line to the next and the last line adds only its own height: 1.5 +
    // 1 = 2.5 line heights.
    EXPECT_FLOAT_EQ(text.preferredHeight(), height * 2.5f);
    // Lower-right: the block sits on the bottom edge, lines flush right.
    EXPECT_FLOAT_EQ(text.lines()[0].origin.y, height * 2.5f);
    EXPECT_FLOAT_EQ(text.lines()[1].origin.y, height);
    EXPECT_FLOAT_EQ(text.lines()[1].origin.x, 1000 - text.lines()[1].width);

    text.setAlignment(Alignment::UpperLeft);
    scene.layout();
    // Aligned to the top, the first line starts at the box's full height of 500.
    EXPECT_FLOAT_EQ(text.lines()[0].origin.y, 500);
    EXPECT_FLOAT_EQ(text.lines()[0].origin.x, 0);
}

TEST_F(TextTest, MeasuresAgainOnlyWhenSomethingThatMattersChanged)
{
    SceneObject& object = box(canvas, "Label", 0, 0, 300, 100);
    Text& text = object.addComponent<Text>();
    text.setText("Smoked beef short ribs");
    scene.layout();
    auto measured = text.measureCount();

    scene.layout();
    frame();
    text.setText("Smoked beef short ribs"); // the same string
    // Colour affects drawing but no width, so it must not cause a new measurement.
    text.setColor(Color::white());
    scene.layout();
    EXPECT_EQ(text.measureCount(), measured);

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"text", [&] { text.setText("Smoked beef ribs"); }},
        {"size", [&] { text.setFontSize(30); }},
        {"style", [&] { text.setFontStyle(FontStyle::Bold); }},
        {"width", [&] { object.setOffsetMax({200, 100}); }},
        {"wrapping", [&] { text.setWrapping(false); }},
    };
    for (const Change& change : changes) {
        // The changes pile up on the same text, so the count is read again before each one and
        // must rise for that change alone.
        auto before = text.measureCount();
        change.apply();
        scene.layout();
        EXPECT_GT(text.measureCount(), before) << change.name;
    }
}

TEST_F(TextTest, AShortTextComesBackBrokenWithoutMeasuringItAgain)
{
    const std::string title = "Smoked beef short ribs with a sticky glaze";
    LineBreakCache& kept = scene.fonts().lineBreaks();
    Text& first = label(title, 300);
    const std::vector<std::size_t> lines = starts(first.lines());
    ASSERT_GT(lines.size(), 1u);
    // Read after the first layout, so that only later lookups count.
    const std::size_t hits = kept.hits();

    // Emptied and filled again, as a pooled cell is, and the same title elsewhere.
    first.setText("");
    // This layout makes the text really give up its lines; refilling it then has to fetch them
    // again.
    scene.layout();
    first.setText(title);
    scene.layout();
    EXPECT_EQ(starts(first.lines()), lines);
    Text& second = label(title, 300);
    EXPECT_EQ(starts(second.lines()), lines);
    // One hit is for the refilled text and one for the second label; the empty text adds none.
    EXPECT_EQ(kept.hits(), hits + 2);

    // Another width or font size is broken anew.
    EXPECT_NE(starts(label(title, 150).lines()), lines);
    // The same title at the same width, so only the font size can tell this entry from the first.
    label(title, 300, 30);
    EXPECT_EQ(kept.hits(), hits + 2);

    // A long text is not kept.
    const std::size_t size = kept.size();
    // One character over the longest kept length, the shortest text that has to stay out.
    label(std::string(LineBreakCache::longestText + 1, 'x'), 300);
    EXPECT_EQ(kept.size(), size);
}

TEST_F(TextTest, AStepCanForceALayoutAndBreakAtTheSecondLine)
{
    // What an ingredient list does: set a long line, lay out at once, then
    // put the continuation on its own indented line.
    class Ingredients : public SceneComponent {
    public:
        void start() override
        {
            // Needs a Text on the object by the time the first frame runs start; the test adds it
            // before this component.
            Text& line = *object()->getComponent<Text>();
            line.setText("2 tbsp smoked paprika, sweet or hot as you like");
            // Layout normally comes after the steps in a frame. Without this call, the line count
            // read next would not yet reflect the new string.
            scene()->layout();
            if (line.lineCount() > 1) {
                std::string text = line.text();
                // firstByte counts in the source string, so the newline goes right before the word
                // that opened the second line, and the tab indents that word.
                text.insert(line.lines()[1].firstByte, "\n\t");
                line.setText(text);
            }
            // Lays out the edited string, so the two fields record the final lines for the checks
            // after the frame.
            scene()->layout();
            linesAfter = line.lineCount();
            secondLine = line.lines().size() > 1 ? line.lines()[1].text : "";
        }
        int linesAfter = 0;
        std::string secondLine;
    };
    SceneObject& object = box(canvas, "Ingredient", 0, 0, 700, 100);
    object.addComponent<Text>();
    auto& ingredients = object.addComponent<Ingredients>();

    frame();

    // The indented rest may wrap again, so more than two lines are fine.
    EXPECT_GE(ingredients.linesAfter, 2);
    // rfind with position 0 can match only at the very start, so this tests for a prefix: the four
    // spaces drawn for the tab.
    EXPECT_EQ(ingredients.secondLine.rfind("    ", 0), 0u) << ingredients.secondLine;
}

} // namespace
} // namespace platform::ui::testing
