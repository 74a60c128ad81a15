/*
 * Tests the address helpers used when saving pages. GetFileFullSrcName resolves a reference from a
 * page against that page's folder (base) and host root (host). GetUrlBaseName, GetUrlBaseHostName
 * and GetUrlFileName cut an address into folder, root and file name, and GetUrlInformation splits
 * it into host and path pieces. DecodeUrl turns &amp; into &, and GetTagParamValue splits one tag
 * attribute into name, value and quote.
 */
#include "runtime/services/url_names.h"

#include <gtest/gtest.h>

namespace pgh {
namespace {

TEST(UrlNames, ResolvesReferencesAgainstThePage) {
    // base is the page's folder with a trailing slash, and host is the scheme and host with a
    // slash.
    const std::string base = "http://h.com/a/b/";
    const std::string host = "http://h.com/";
    struct Case {
        const char* src;
        const char* full;
    } cases[] = {
        {"", ""},
        {"x.gif", "http://h.com/a/b/x.gif"},
        {"img\\x.gif", "http://h.com/a/b/img/x.gif"},
        {"/x.gif", "http://h.com/x.gif"},
        {"./x.gif", "http://h.com/a/b/x.gif"},
        {"../x.gif", "http://h.com/a/x.gif"},
        // Only one step up is resolved.
        {"../../x.gif", "http://h.com/a/../x.gif"},
        // Absolute addresses in any letter case stay as written (backslashes too).
        {"HTTP://other.org/x.gif", "HTTP://other.org/x.gif"},
        {"http://o.org\\x.gif", "http://o.org\\x.gif"},
        {"https://o.org/x.gif", "https://o.org/x.gif"},
        {"//cdn.org/x.js", "http://cdn.org/x.js"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileFullSrcName(c.src, base, host), c.full) << c.src;

    // One step up from a folder right under the host lands on the host.
    EXPECT_EQ(GetFileFullSrcName("../x.gif", "http://h.com/a/", host), "http://h.com/x.gif");
    EXPECT_EQ(GetFileFullSrcName("../x.gif", "http://h.com/", host), "http://h.com/x.gif");
    // With an empty base and host the reference comes back unchanged.
    EXPECT_EQ(GetFileFullSrcName("b/x.gif", "", ""), "b/x.gif");
    // Pages opened from disk; a reference that already holds the page's folder is kept.
    EXPECT_EQ(GetFileFullSrcName("img/x.gif", "file:///home/u/", "file:///"),
              "file:///home/u/img/x.gif");
    // The reference already starts with the page's folder, so it is not joined a second time.
    EXPECT_EQ(GetFileFullSrcName("file:///home/u/x.gif", "file:///home/u/", "file:///"),
              "file:///home/u/x.gif");
    EXPECT_EQ(GetFileFullSrcName("//cdn.org/x.js", "https://h.com/", "https://h.com/"),
              "https://cdn.org/x.js");
}

TEST(UrlNames, CutsAddressesIntoFolderHostAndFile) {
    EXPECT_EQ(GetUrlBaseName("http://h.com/a/b.html"), "http://h.com/a/");
    EXPECT_EQ(GetUrlBaseName("C:\\d\\p.htm"), "C:\\d\\");
    EXPECT_EQ(GetUrlBaseName("p.htm"), "");

    EXPECT_EQ(GetUrlBaseHostName("http://h.com/a/b.html"), "http://h.com/");
    EXPECT_EQ(GetUrlBaseHostName("http://h.com"), "http://h.com");
    EXPECT_EQ(GetUrlBaseHostName("https://h.com/a/b.html"), "https://h.com/");
    EXPECT_EQ(GetUrlBaseHostName("file:///home/u/p.html"), "file:///");
    EXPECT_EQ(GetUrlBaseHostName("ftp://h.com/a"), "ftp:/");

    EXPECT_EQ(GetUrlFileName("http://h.com/a/b.gif?x=1"), "b.gif?x=1");
    EXPECT_EQ(GetUrlFileName("http://h.com/a/"), "");
    EXPECT_EQ(GetUrlFileName("a\\b.gif"), "b.gif");
    EXPECT_EQ(GetUrlFileName("b.gif"), "b.gif");

    // parts starts non-empty, which shows that it is replaced, not appended to. An address without
    // a scheme leaves it empty.
    std::vector<std::string> parts{"stale"};
    GetUrlInformation("http://h.com/a/b.html", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"h.com", "a", "b.html"}));
    GetUrlInformation("no scheme/a", parts);
    EXPECT_TRUE(parts.empty());
}

TEST(UrlNames, DecodesAmpersandEntitiesInAnyCase) {
    // "&amp;" in any letter case becomes "&". "&am;" is not that entity and stays.
    EXPECT_EQ(DecodeUrl("a.php?x=1&amp;y=2&AMP;z=3&Amp;&am;"), "a.php?x=1&y=2&z=3&&am;");
}

TEST(UrlNames, SplitsOneAttribute) {
    struct Case {
        const char* param;
        const char* name;
        const char* value;
        const char* quote;
    } cases[] = {
        {"src=a.gif", "src", "a.gif", ""},
        {"src = \"a.gif\"", "src", "a.gif", "\""},
        {"src='a.gif'", "src", "a.gif", "'"},
        {"src='a.gif\"", "src", "a.gif", "'"},  // either quote closes
        {"src=\"a b\" ", "src", "a b", "\""},
        {"src=\"\"", "src", "", "\""},
        {"src=", "src", "", ""},
        {"checked", "checked", "", ""},
        {"href=a=b", "href", "a=b", ""},
    };
    for (const Case& c : cases) {
        // All three outputs start as "x", so each case proves they are overwritten, with empty
        // strings too.
        std::string name = "x", value = "x", quote = "x";
        GetTagParamValue(c.param, name, value, quote);
        EXPECT_EQ(name, c.name) << c.param;
        EXPECT_EQ(value, c.value) << c.param;
        EXPECT_EQ(quote, c.quote) << c.param;
    }
}

}  // namespace
}  // namespace pgh
