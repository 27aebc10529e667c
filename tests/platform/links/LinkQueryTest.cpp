#include "platform/links/LinkQuery.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Query = std::map<std::string, std::string>;

struct QueryCase {
    const char* link;
    Query query;
};

TEST(LinkQuery, ReadsTheQueryOfALink)
{
    const QueryCase cases[] = {
        {"https://links.example.org/Social/Brazzly?id=34", {{"id", "34"}}},
        {"brazzly://recipe?id=34&source=share", {{"id", "34"}, {"source", "share"}}},
        {"https://links.example.org/Social/Brazzly", {}},
        {"https://links.example.org/Social/Brazzly?", {}},
        // Decoding: "+" is a space, %XX a byte, %2B a real plus, UTF-8 survives.
        {"x://r?name=Smoked+Brisket", {{"name", "Smoked Brisket"}}},
        {"x://r?name=Mac%20%26%20Cheese", {{"name", "Mac & Cheese"}}},
        {"x://r?sum=1%2B1", {{"sum", "1+1"}}},
        {"x://r?dish=cr%C3%A8me%20br%C3%BBl%C3%A9e", {{"dish", "crème brûlée"}}},
        {"x://r?lower=%c3%a9", {{"lower", "é"}}},
        {"x://r?my%20key=v", {{"my key", "v"}}},
        // A stray "%" stays as it is.
        {"x://r?pct=100%&bad=%zz&short=%4", {{"pct", "100%"}, {"bad", "%zz"}, {"short", "%4"}}},
        // Repeated names: the last one wins.
        {"x://r?id=1&id=2&id=3", {{"id", "3"}}},
        // Empty parameters and empty names are skipped; a bare name is an empty value.
        {"x://r?&&id=34&&", {{"id", "34"}}},
        {"x://r?=orphan&id=34", {{"id", "34"}}},
        {"x://r?flag&id=", {{"flag", ""}, {"id", ""}}},
        // Only the first "=" splits.
        {"x://r?token=a=b=c", {{"token", "a=b=c"}}},
        // The fragment is not part of the query, nor is a "?" inside it.
        {"x://r?id=34#section", {{"id", "34"}}},
        {"x://r#top?id=34", {}},
        // A second "?" belongs to the query.
        {"x://r?q=what?&id=7", {{"q", "what?"}, {"id", "7"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLinkQuery(c.link), c.query) << c.link;
}

TEST(LinkQuery, DecodesBytesThatAreNotText)
{
    EXPECT_EQ(decodeQueryComponent("%00%FF"), std::string("\0\xff", 2));
    EXPECT_EQ(decodeQueryComponent("%"), "%");
    EXPECT_EQ(decodeQueryComponent("+%2b+"), " + ");
}

} // namespace
} // namespace platform
