/*
 * Reads JSON text into the test records and writes them back, checking the values, the error
 * messages and the exact output. Most tests run a table whose rows pair a text with the record,
 * number or piece of error message expected from it. For single fields, a variant in the row
 * decides whether the read should succeed, and failures go to expectError. The last tests close
 * the circle by reading back what writeRecord produced and by comparing its text.
 */
#include "platform/json/JsonRecord.h"
#include "tests/platform/json/TestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

using platform::readRecord;
using platform::writeRecord;

namespace {

// The read failed, and its message holds every one of the fragments.
void expectError(const platform::Result<Numbers>& result, const std::string& text,
    std::initializer_list<std::string> fragments)
{
    // A failed ASSERT leaves just this helper, so the calling test goes on with its next row. The
    // text is used for messages alone, which is why callers may pass a short label instead of the
    // JSON.
    ASSERT_FALSE(result.ok()) << text;
    for (const auto& fragment : fragments)
        EXPECT_NE(result.errorText().find(fragment), std::string::npos) << text << " gave: " << result.errorText();
}

} // namespace

TEST(JsonRecord, ReadsFieldsAndNestedListsOfRecords)
{
    // The numbers written as strings, "45", "4" and "0.25", must arrive as numbers. The key plural
    // has no counterpart in the expected ingredient and is skipped.
    auto details = readRecord<RecipeDetails>(R"({
        "id": 17, "name": "Smoked Brisket", "prep_time": "45", "desc": "Rub.<br>Smoke.",
        "video": "abc123",
        "items": [
            {"heading": "Rub", "item": 3, "value": 1.5, "name": "salt"},
            {"heading": "", "item": "4", "value": "0.25", "name": "pepper", "plural": "peppers"}
        ],
        "recipelinks": [{"recipename": "Burnt Ends"}]
    })");
    ASSERT_TRUE(details.ok()) << details.errorText();
    EXPECT_EQ(*details, (RecipeDetails{17, "Smoked Brisket", 45, "Rub.<br>Smoke.", "abc123",
                            std::vector<Ingredient>{{"Rub", 3, 1.5f, "salt"}, {"", 4, 0.25f, "pepper"}},
                            std::vector<LinkedRecipe>{{"Burnt Ends"}}}));
}

TEST(JsonRecord, KeysMatchExactlyAndAbsentOrNullKeysKeepDefaults)
{
    struct Case {
        const char* text;
        RecipeDetails expected;
    };
    // A null leaves the field as if the key were absent, while an empty string is a value:
    // "video": "" gives a present, empty text. When a key appears twice, the last one counts.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"ID": 5, "Name": "upper case keys are other keys", "name ": "so is a trailing blank"})", {}},
        {R"({"id": 5, "unknown": {"deep": [1, 2, {"x": null}]}, "extra": "ignored"})", {5, "", 0, "", std::nullopt, std::nullopt, std::nullopt}},
        {R"({"id": null, "name": null, "video": null, "items": null})", {}},
        {R"({"video": ""})", {0, "", 0, "", std::string(""), std::nullopt, std::nullopt}},
        {R"({"name": "first", "name": "last"})", {0, "last", 0, "", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto details = readRecord<RecipeDetails>(c.text);
        ASSERT_TRUE(details.ok()) << c.text << ": " << details.errorText();
        EXPECT_EQ(*details, c.expected) << c.text;
    }
}

TEST(JsonRecord, AnAbsentListDiffersFromAnEmptyOne)
{
    auto absent = readRecord<RecipeDetails>(R"({"id": 1})");
    auto empty = readRecord<RecipeDetails>(R"({"id": 1, "items": []})");
    ASSERT_TRUE(absent.ok());
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(absent->items.has_value());
    // The optional must hold a list before the next line looks inside it.
    ASSERT_TRUE(empty->items.has_value());
    EXPECT_TRUE(empty->items->empty());
}

TEST(JsonRecord, IntegerFieldsTakeIntegersAndDecimalIntegerStrings)
{
    struct Case {
        const char* value;
        std::variant<int, const char*> expected; // the number, or part of the error
    };
    // A number counts as an integer by its value, not its spelling, so 3.0 and 1e2 pass and 2.5
    // does not. Strings are stricter and take just a sign and decimal digits: "1.5", " 12" and
    // "0x1F" fail. 4e9 is whole but above 2147483647, so it is reported as out of range and not as
    // the wrong kind.
    const Case cases[] = {
        {"12", 12},
        {"-3", -3},
        {"\"12\"", 12},
        {"\"-2147483648\"", std::numeric_limits<int>::min()},
        {"2147483647", 2147483647},
        {"3.0", 3},
        {"1e2", 100},
        {"2.5", "expected an integer, got number 2.5"},
        {"2147483648", "out of range"},
        {"-2147483649", "out of range"},
        {"\"99999999999\"", "out of range"},
        {"4e9", "out of range"},
        {"\"12abc\"", "expected an integer, got string \"12abc\""},
        {"\"1.5\"", "expected an integer"},
        {"\"\"", "expected an integer"},
        {"\" 12\"", "expected an integer"},
        {"\"0x1F\"", "expected an integer"},
        {"true", "expected an integer, got boolean true"},
        {"{}", "expected an integer, got object"},
        {"[1]", "expected an integer, got array"},
    };
    for (const auto& c : cases) {
        // The value is pasted in as it stands, so rows that mean a JSON string bring their own
        // quotes.
        std::string text = std::string(R"({"count": )") + c.value + "}";
        auto numbers = readRecord<Numbers>(text);
        if (std::holds_alternative<int>(c.expected)) {
            ASSERT_TRUE(numbers.ok()) << text << ": " << numbers.errorText();
            EXPECT_EQ(numbers->count, std::get<int>(c.expected)) << text;
        } else {
            expectError(numbers, text, {"field \"count\": ", std::get<const char*>(c.expected)});
        }
    }
}

TEST(JsonRecord, SixtyFourBitIntegersKeepTheirFullRange)
{
    // This is 2^63 - 1, which a double cannot hold: passing through one would round it up to 2^63.
    // The digits must therefore be read as an integer.
    auto numbers = readRecord<Numbers>(R"({"big": 9223372036854775807})");
    ASSERT_TRUE(numbers.ok()) << numbers.errorText();
    EXPECT_EQ(numbers->big, INT64_MAX);

    auto fromText = readRecord<Numbers>(R"({"big": "-9223372036854775808"})");
    ASSERT_TRUE(fromText.ok()) << fromText.errorText();
    EXPECT_EQ(fromText->big, INT64_MIN);

    // 2^63 is one more than the largest value. 9.3e18 is written as a floating-point number and
    // must be caught by its size as well.
    expectError(readRecord<Numbers>(R"({"big": 9223372036854775808})"), "2^63", {"out of range"});
    expectError(readRecord<Numbers>(R"({"big": 9.3e18})"), "9.3e18", {"out of range"});
}

TEST(JsonRecord, FloatFieldsTakeNumbersAndNumericStrings)
{
    struct Case {
        const char* value;
        std::variant<float, const char*> expected;
    };
    // Results are compared exactly, so 0.1 must give the same float whether it comes as a number
    // or a string. 1e39 fits a double but exceeds the largest float, about 3.4e38. "inf" and
    // "nan", which the C conversion functions accept, are refused here.
    const Case cases[] = {
        {"1.5", 1.5f},
        {"2", 2.0f},
        {"-0.125", -0.125f},
        {"\"0.1\"", 0.1f},
        {"\"2\"", 2.0f},
        {"\"1e3\"", 1000.0f},
        {"0.1", 0.1f},
        {"\"abc\"", "expected a number, got string \"abc\""},
        {"\"1,5\"", "expected a number"},
        {"\"inf\"", "expected a number"},
        {"\"nan\"", "expected a number"},
        {"\"\"", "expected a number"},
        {"1e39", "out of range"},
        {"\"1e39\"", "out of range"},
        {"false", "expected a number, got boolean false"},
        {"[]", "expected a number, got array"},
    };
    for (const auto& c : cases) {
        std::string text = std::string(R"({"amount": )") + c.value + "}";
        auto numbers = readRecord<Numbers>(text);
        if (std::holds_alternative<float>(c.expected)) {
            ASSERT_TRUE(numbers.ok()) << text << ": " << numbers.errorText();
            EXPECT_EQ(numbers->amount, std::get<float>(c.expected)) << text;
        } else {
            expectError(numbers, text, {"field \"amount\": ", std::get<const char*>(c.expected)});
        }
    }
}

TEST(JsonRecord, TextFieldsTakeOnlyStrings)
{
    auto text = readRecord<Numbers>(R"({"label": "it's \"quoted\"\n\u2019 \ud83d\udd25"})");
    ASSERT_TRUE(text.ok()) << text.errorText();
    EXPECT_EQ(text->label, "it's \"quoted\"\n\xE2\x80\x99 \xF0\x9F\x94\xA5");

    // The conversion goes one way: strings may stand for numbers, but a number is not turned into
    // text.
    for (const char* value : {"12", "true", "{}", "[\"a\"]"}) {
        std::string json = std::string(R"({"label": )") + value + "}";
        expectError(readRecord<Numbers>(json), json, {"field \"label\": expected a string"});
    }
}

TEST(JsonRecord, ListsMustBeArraysOfObjectsAndErrorsNameTheFieldsPath)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // Indexes in the path count from 0, so an error in the second item reads items[1], and a dot
    // leads on to the field inside it. A single object is not accepted as a list of one.
    const Case cases[] = {
        {R"({"items": "salt"})", "field \"items\": expected an array of objects, got string \"salt\""},
        {R"({"items": {"item": 1}})", "field \"items\": expected an array of objects, got object"},
        {R"({"items": [{"item": 1}, 2]})", "field \"items[1]\": expected a JSON object, got number 2"},
        {R"({"items": [{"item": 1}, {"value": "lots"}]})",
            "field \"items[1].value\": expected a number, got string \"lots\""},
        {R"({"items": [{}], "recipelinks": [{"recipename": 7}]})",
            "field \"recipelinks[0].recipename\": expected a string, got number 7"},
    };
    for (const auto& c : cases) {
        auto details = readRecord<RecipeDetails>(c.text);
        ASSERT_FALSE(details.ok()) << c.text;
        EXPECT_NE(details.errorText().find(c.reason), std::string::npos) << c.text << " gave: " << details.errorText();
    }
}

TEST(JsonRecord, OnlyOneJsonObjectCanBeRead)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // The message separates three situations: no text at all, text that is not JSON, and valid
    // JSON of another kind, which is named. Anything but white space after the object makes the
    // whole text invalid, so a second object is not silently dropped.
    const Case cases[] = {
        {"", "empty text"},
        {"   ", "not valid JSON"},
        {"[]", "expected a JSON object, got array"},
        {R"([{"id": 1}])", "expected a JSON object, got array"},
        {"42", "expected a JSON object, got number 42"},
        {R"("text")", "expected a JSON object, got string"},
        {"null", "expected a JSON object, got null"},
        {"true", "expected a JSON object"},
        {"{", "not valid JSON"},
        {R"({"id": })", "not valid JSON"},
        {R"({"id": 1} {"id": 2})", "not valid JSON"},
        {R"({"id": 1}x)", "not valid JSON"},
        {R"({'id': 1})", "not valid JSON"},
        {"success", "not valid JSON"},
    };
    for (const auto& c : cases) {
        auto details = readRecord<RecipeDetails>(c.text);
        // The brackets make an empty or blank text visible in the message.
        ASSERT_FALSE(details.ok()) << "[" << c.text << "]";
        EXPECT_NE(details.errorText().find(c.reason), std::string::npos)
            << "[" << c.text << "] gave: " << details.errorText();
    }

    // White space around the object is part of JSON and reads fine.
    auto spaced = readRecord<RecipeDetails>(" \n\t{\"id\": 3}\r\n ");
    ASSERT_TRUE(spaced.ok()) << spaced.errorText();
    EXPECT_EQ(spaced->id, 3);
}

TEST(JsonRecord, DeeplyNestedUnknownValuesDoNotExhaustTheStack)
{
    // A parser that called itself for each level would need 100000 nested calls here. The value
    // belongs to an unknown key, yet it must be parsed to its end before it can be skipped.
    constexpr int depth = 100000;
    std::string text = R"({"id": 9, "junk": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    auto details = readRecord<RecipeDetails>(text);
    ASSERT_TRUE(details.ok()) << details.errorText();
    EXPECT_EQ(details->id, 9);
}

TEST(JsonRecord, WrittenRecordsReadBackTheSame)
{
    // The records include quotes, a backslash, control characters and UTF-8, which need escaping
    // or must pass unchanged. They also set an empty list and an empty text beside absent ones,
    // which must not turn into each other on the way.
    const RecipeDetails records[] = {
        {},
        {1, "Nan's \"Best\" Ribs\\\n\t\xE2\x80\x99", -5, "<br>", std::nullopt, std::vector<Ingredient>{}, std::nullopt},
        {2, "Brisket", 45, "", std::string(""),
            std::vector<Ingredient>{{"Rub", 3, 0.1f, "salt"}, {"", -1, 1.0f / 3.0f, "pepper"}},
            std::vector<LinkedRecipe>{{"Burnt Ends"}, {""}}},
        // Of every float, only these two have a shortest text that, read as
        // a double and then made a float, comes back as their neighbour.
        {3, "", 0, "", std::nullopt, std::vector<Ingredient>{{"", 1, 7.03853069e-26f, ""}, {"", 2, -7.03853069e-26f, ""}},
            std::nullopt},
    };
    for (const auto& record : records) {
        std::string text = writeRecord(record);
        auto back = readRecord<RecipeDetails>(text);
        ASSERT_TRUE(back.ok()) << text << ": " << back.errorText();
        // Floats are compared exactly, so a value such as 1.0f / 3.0f must be written with enough
        // digits to come back as the same float.
        EXPECT_EQ(*back, record) << text;
    }
}

TEST(JsonRecord, WriterKeepsFieldOrderAndLeavesOutWhatIsAbsent)
{
    // The absent video and recipelinks are left out altogether and not written as null, while
    // prep_time and desc appear although they hold 0 and an empty text. 0.1f is written as 0.1,
    // not with the extra digits it would show as a double.
    RecipeDetails record{7, "Ribs", 0, "", std::nullopt, std::vector<Ingredient>{{"", 2, 0.1f, "salt"}}, std::nullopt};
    EXPECT_EQ(writeRecord(record),
        R"({"id":7,"name":"Ribs","prep_time":0,"desc":"","items":[{"heading":"","item":2,"value":0.1,"name":"salt"}]})");

    // Bytes that are not UTF-8 cannot go into JSON; they are replaced, not thrown.
    Numbers broken;
    broken.label = "bad \xFF byte";
    // The byte 0xFF becomes EF BF BD, the UTF-8 form of the replacement character U+FFFD, and the
    // text around it stays. Floating-point fields keep a ".0" even when they are whole.
    EXPECT_EQ(writeRecord(broken), "{\"count\":0,\"amount\":0.0,\"big\":0,\"precise\":0.0,\"label\":\"bad \xEF\xBF\xBD byte\"}");
}
