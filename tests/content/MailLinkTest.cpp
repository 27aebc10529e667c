// Mail links: the encoding of subject and body, and the addresses refused.

#include "content/MailLink.h"

#include <gtest/gtest.h>

namespace brazzly {
namespace {

// A plus sign comes out as %2B, because a form decoder may read a bare "+" as a space. An accented
// letter is escaped byte by byte: "è" is the two UTF-8 bytes C3 A8 and becomes %C3%A8.
TEST(MailLink, SubjectAndBodyAreFormEncodedWithSpacesAsPercentTwenty)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"Contact Brazzly", "Contact%20Brazzly"},
        {"about Brazzly.", "about%20Brazzly."},
        {"salt + pepper", "salt%20%2B%20pepper"},
        {"crème brûlée", "cr%C3%A8me%20br%C3%BBl%C3%A9e"},
        {"a&b=c?d", "a%26b%3Dc%3Fd"},
        {"line\nbreak", "line%0Abreak"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailLink::encode(c.text), c.encoded) << c.text;
}

TEST(MailLink, TheLinkIsTheAddressThenSubjectThenBody)
{
    auto link = MailLink::make("hello@brazzly.example", "Contact Brazzly", "Hi there.");
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(*link, "mailto:hello@brazzly.example?subject=Contact%20Brazzly&body=Hi%20there.");
}

TEST(MailLink, AddressesThatWouldChangeTheLinkAreRefused)
{
    for (const char* address : {"", "a@b.example?cc=c@d.example", "a@b.example#top", "a b@c.example",
                                "a@b.example\n", "a@b.example\t",
                                // The mail app would decode these into a line break and a "?".
                                "a%0Ab@c.example", "a%3Fcc=c@d.example"}) {
        EXPECT_FALSE(MailLink::make(address, "s", "b").ok()) << address;
    }
    // Dots and a plus tag are ordinary in an address, so refusing must not reach this far.
    EXPECT_TRUE(MailLink::make("first.last+tag@b.example", "s", "b").ok());
}

} // namespace
} // namespace brazzly
