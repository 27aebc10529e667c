/*
 * Checks the parser for URL-encoded form bodies, from the raw text to the typed lookups. Tables of
 * bodies show which ones are accepted, with their decoded fields, and which are refused. Parsing
 * gives a result that must be tested before the form in it is used; lookups on the form then
 * report a missing field without failing. Number reading is also tested on its own, through the
 * static toInteger.
 */
#include "server/FormFields.h"

#include <gtest/gtest.h>

namespace {

using server::FormFields;

struct ParseCase {
    const char* body;
    // A list of pairs and not a map, because order and repeated names are part of what is
    // compared.
    std::vector<std::pair<std::string, std::string>> fields;
};

class FormParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(FormParsing, KeepsFieldsInOrderAndDecodesThem)
{
    auto form = FormFields::parse(GetParam().body);
    ASSERT_TRUE(form.ok()) << form.errorText();
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : form->fields())
        fields.emplace_back(field.name, field.value);
    EXPECT_EQ(fields, GetParam().fields);
}

// Empty pieces between ampersands are skipped, so "a=1&&b=2&" has two fields. A piece is split at
// its first equals sign, so "raw=a=b" has the value "a=b", and a name without one gets an empty
// value.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FormParsing,
    testing::Values(ParseCase{"", {}}, ParseCase{"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
                    ParseCase{"b=2&a=1", {{"b", "2"}, {"a", "1"}}},
                    ParseCase{"items%5B%5D=7&items%5B%5D=3&items%5B%5D=99",
                              {{"items[]", "7"}, {"items[]", "3"}, {"items[]", "99"}}},
                    ParseCase{"name=Salt+%26+Pepper+Pork", {{"name", "Salt & Pepper Pork"}}},
                    ParseCase{"name=Nana%27s%20Ribs", {{"name", "Nana's Ribs"}}},
                    ParseCase{"q=p%C3%A2t%C3%A9", {{"q", "p\xC3\xA2t\xC3\xA9"}}},
                    ParseCase{"flag&empty=", {{"flag", ""}, {"empty", ""}}},
                    ParseCase{"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
                    ParseCase{"eq=a%3Db%3Dc", {{"eq", "a=b=c"}}},
                    ParseCase{"raw=a=b", {{"raw", "a=b"}}}));

class MalformedForm : public testing::TestWithParam<const char*> {};

TEST_P(MalformedForm, IsRefusedWhole)
{
    EXPECT_FALSE(FormFields::parse(GetParam()).ok());
}

// One bad field refuses the whole body: "a=1&=2" fails for its empty second name although the
// first field is good. Decoded bytes must also form valid UTF-8 and may not include a zero byte.
INSTANTIATE_TEST_SUITE_P(Bodies, MalformedForm,
                         testing::Values("a=%", "a=%4", "a=%zz", "%G1=x", "=value", "a=1&=2", "a=%00",
                                         "a=%C3%28",       // broken two-byte sequence
                                         "a=%C0%AF",       // overlong "/"
                                         "a=%ED%A0%80",    // surrogate half
                                         "a=%F4%90%80%80", // beyond U+10FFFF
                                         "a=%E2%82"));     // cut short

TEST(FormFields, LooksUpTheFirstValueAndAllValues)
{
    auto form = FormFields::parse("id=4&items[]=1&id=9&items[]=2");
    ASSERT_TRUE(form.ok());
    // "id" occurs twice, as 4 and 9, and the single lookups take the first.
    EXPECT_EQ(form->text("id"), "4");
    EXPECT_EQ(form->integer("id"), 4);
    EXPECT_EQ(form->all("items[]"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(form->names(), (std::vector<std::string>{"id", "items[]", "id", "items[]"}));
    EXPECT_FALSE(form->has("key"));
    EXPECT_EQ(form->text("key"), "");
    // A missing number is nullopt, which a caller can tell from a field that holds 0.
    EXPECT_EQ(form->integer("key"), std::nullopt);
}

struct IntegerCase {
    const char* text;
    std::optional<int> value;
};

class IntegerText : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerText, ReadsOnlyWholeDecimalNumbers)
{
    EXPECT_EQ(FormFields::toInteger(GetParam().text), GetParam().value);
}

// Blanks around the number and a single sign are accepted, but anything left over after the digits
// is not. The last text is larger than an int can hold (2147483647) and gives nullopt instead of a
// wrapped value.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerText,
                         testing::Values(IntegerCase{"12", 12}, IntegerCase{" 12\n", 12}, IntegerCase{"-3", -3},
                                         IntegerCase{"+7", 7}, IntegerCase{"0", 0}, IntegerCase{"", std::nullopt},
                                         IntegerCase{"  ", std::nullopt}, IntegerCase{"12a", std::nullopt},
                                         IntegerCase{"1.5", std::nullopt}, IntegerCase{"+-5", std::nullopt},
                                         IntegerCase{"0x10", std::nullopt},
                                         IntegerCase{"99999999999", std::nullopt}));

} // namespace
