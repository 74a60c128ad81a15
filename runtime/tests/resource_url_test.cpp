/*
 * Checks how pagehoard addresses are split into the parts after the scheme, and the address built
 * for a library file.
 */
#include "runtime/model/resource_url.h"

#include <gtest/gtest.h>

namespace pgh {
namespace {

// A single trailing slash adds no empty part, but an empty segment between two slashes is kept.
// Text with no "://" at all yields no parts.
TEST(ParseUrlTest, SplitsWhatFollowsTheSchemeAtEachSlash) {
    struct Case {
        const char* url;
        std::vector<std::string> parts;
    } cases[] = {
        {"pagehoard://Work.pgl/", {"Work.pgl"}},
        {"pagehoard://Work.pgl", {"Work.pgl"}},
        {"pagehoard://Work.pgl/Article=7/", {"Work.pgl", "Article=7"}},
        {"pagehoard://Work.pgl/Attachment=3", {"Work.pgl", "Attachment=3"}},
        {"pagehoard://Work.pgl/News//Today/", {"Work.pgl", "News", "", "Today"}},
        {"pagehoard://Work.pgl/Article=7/a.gif", {"Work.pgl", "Article=7", "a.gif"}},
        {"pagehoard://", {}},
        {"x://a/b://c", {"a", "b:", "", "c"}},  // only the first "://" counts
        {"Work.pgl/News/", {}},                 // no scheme: nothing
        {"", {}},
    };
    // Seeding a stale entry and reusing the vector shows that ParseUrl replaces its contents on
    // every call, and clears it when there is nothing to split.
    std::vector<std::string> parts{"stale"};
    for (const Case& c : cases) {
        ParseUrl(c.url, parts);
        EXPECT_EQ(parts, c.parts) << c.url;
    }
}

TEST(ParseUrlTest, LibraryAddressUsesTheFileNamePartOnly) {
    // Only the last path component is kept, with a trailing slash added.
    EXPECT_EQ(LibraryVisitUrl(u"/home/u/docs/Work.pgl"), u"pagehoard://Work.pgl/");
    EXPECT_EQ(LibraryVisitUrl(u"Work.pgl"), u"pagehoard://Work.pgl/");
}

}  // namespace
}  // namespace pgh
