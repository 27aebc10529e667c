// The small parts of the HTTP layer that need no connection: entity tag
// matching, Host names, the client behind a proxy, request targets.

#include "server/http/ClientAddress.h"
#include "server/http/EntityTag.h"
#include "server/http/HostCheck.h"
#include "server/http/RequestTarget.h"

#include <gtest/gtest.h>

namespace server::http {
namespace {

TEST(EntityTag, IsStrongAndFollowsTheBytes)
{
    std::string tag = EntityTag::of("categories");
    // 34 is 32 characters of tag and the two quotes, which are part of the value.
    EXPECT_EQ(tag.size(), 34u);
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    EXPECT_EQ(EntityTag::of("categories"), tag);
    EXPECT_NE(EntityTag::of("categories!"), tag);
}

// If-None-Match takes a strong tag and its W/ form as the same, and a list matches when one of its
// entries does. The quotes belong to the tag, so a bare abc is no match.
TEST(EntityTag, IfNoneMatchComparesWeakly)
{
    struct Case {
        const char* ifNoneMatch;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{{"\"abc\"", true},
                                           {"W/\"abc\"", true},
                                           {"\"x\", \"abc\"", true},
                                           {" \"x\" ,\t\"abc\" ", true},
                                           {"*", true},
                                           {"\"abcd\"", false},
                                           {"abc", false},
                                           {"", false},
                                           {"\"x\",", false}}) {
        EXPECT_EQ(EntityTag::matches(c.ifNoneMatch, "\"abc\""), c.matches) << c.ifNoneMatch;
    }
    EXPECT_FALSE(EntityTag::matches("*", "")) << "an answer without a tag never matches";
}

TEST(HostCheck, TakesTheNameOutOfAHostValue)
{
    struct Case {
        const char* value;
        const char* name;
    };
    // An empty name means the value is refused. One dot at the end is dropped, but two leave an
    // empty label. A port may be missing after its colon; if it is there it must be digits and at
    // most 65535. An IPv6 address needs its closing bracket.
    for (const Case& c : std::vector<Case>{{"Example.COM", "example.com"},
                                           {"example.com:8080", "example.com"},
                                           {"example.com.", "example.com"},
                                           {"[::1]:8080", "::1"},
                                           {"[::1]", "::1"},
                                           {"127.0.0.1:80", "127.0.0.1"},
                                           {"[::1", ""},
                                           {"a:b:c", ""},
                                           {"bad name", ""},
                                           {"evil.example/path", ""},
                                           {"..", ""},
                                           {"example.com..", ""},
                                           {".example.com", ""},
                                           {"a..b:80", ""},
                                           {"127.0.0.1:abc", ""},
                                           {"example.com:8o", ""},
                                           {"[::1]:x1", ""},
                                           {"example.com:99999", ""},
                                           {"example.com:-1", ""},
                                           {"example.com:", "example.com"},
                                           {"example.com:65535", "example.com"},
                                           {"", ""}}) {
        EXPECT_EQ(HostCheck::nameOf(c.value), c.name) << c.value;
    }
}

TEST(HostCheck, LetsLoopbackAndListedNamesThroughAndStarEveryName)
{
    // The entry is listed in mixed case and must match however either side is spelled.
    HostCheck listed({"Recipes.Example"});
    for (const char* allowed : {"recipes.example", "RECIPES.EXAMPLE:443", "localhost", "127.0.0.1:9", "127.8.9.1",
                                "[::1]:1"})
        EXPECT_TRUE(listed.allows(allowed)) << allowed;
    for (const char* refused : {"attacker.example", "recipes.example.attacker.example", "128.0.0.1", "", "::2"})
        EXPECT_FALSE(listed.allows(refused)) << refused;
    EXPECT_TRUE(HostCheck({"*"}).allows("anything.example"));
}

TEST(ClientAddress, BelievesForwardedForOnlyAsFarAsTrustedProxiesVouch)
{
    ClientAddress clients({"10.0.0.1", "10.0.0.2"});
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    };
    for (const Case& c : std::vector<Case>{
             {"192.0.2.5", "203.0.113.1", "192.0.2.5"},
             {"10.0.0.1", "", "10.0.0.1"},
             {"10.0.0.1", "203.0.113.1", "203.0.113.1"},
             {"10.0.0.1", "198.51.100.7, 203.0.113.1", "203.0.113.1"},
             {"10.0.0.1", "203.0.113.1, 10.0.0.2", "203.0.113.1"},
             {"10.0.0.1", "203.0.113.1, not-an-address", "10.0.0.1"},
             {"::ffff:10.0.0.1", "2001:db8::1", "2001:db8::1"},
             {"::ffff:192.0.2.5", "", "192.0.2.5"},
         }) {
        EXPECT_EQ(clients.of(c.peer, c.forwardedFor), c.client) << c.peer << " / " << c.forwardedFor;
    }
    // With no trusted proxies the header counts for nothing.
    EXPECT_EQ(ClientAddress().of("10.0.0.1", "203.0.113.1"), "10.0.0.1");
}

// One IPv6 host can usually pick its lower 64 bits freely, so counting whole addresses would give
// it a fresh count with each one. The second and third IPv6 cases differ in the fourth group, 2
// against 3, and stay apart.
TEST(ClientAddress, CountsASourceByItsAddressOrItsIpv6Slash64)
{
    struct Case {
        const char* address;
        const char* source;
    };
    for (const Case& c : std::vector<Case>{{"192.0.2.5", "192.0.2.5"},
                                           {"::ffff:192.0.2.5", "192.0.2.5"},
                                           {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
                                           {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
                                           {"2001:db8:1:3::1", "2001:db8:1:3::/64"}})
        EXPECT_EQ(ClientAddress::sourceOf(c.address), c.source) << c.address;
}

TEST(RequestTarget, DecodesThePathAndReadsTheQuery)
{
    std::string path;
    std::string query;
    // The path comes out decoded and the query as sent. Decoding the query here would turn an
    // escaped & or = into a separator before the fields are taken apart.
    RequestTarget::split("/media/a%20b.jpg?x=1&y=two+words", path, query);
    EXPECT_EQ(path, "/media/a b.jpg");
    EXPECT_EQ(query, "x=1&y=two+words");
    // Escapes that are not two hex digits stay as written. The query of the call before must be
    // cleared, not left in place.
    RequestTarget::split("/odd%zz%2", path, query);
    EXPECT_EQ(path, "/odd%zz%2");
    EXPECT_EQ(query, "");
    // In turn: %2B becomes a plus while a bare plus becomes a space, the first oob wins over the
    // second, a value with a broken escape and a field without a name are dropped, and flag
    // without = gets an empty value.
    auto fields = RequestTarget::queryFields("oob=a%2Bb&mode=x+y&oob=second&bad=%zz&=nameless&flag");
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"oob", "a+b"}, {"mode", "x y"}, {"flag", ""}}));
}

} // namespace
} // namespace server::http
