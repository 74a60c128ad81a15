// Reading a drop on the capture assistant's window: the page's HTML, address and title from the
// clipboard HTML description and the text, and the decoding of the dropped HTML.
#include <gtest/gtest.h>

#include <QWidget>

#include "assistant/dropped_page.h"
#include "runtime/views/drop_target.h"

namespace pgh::assistant {
namespace {

TEST(DroppedPageTest, Utf8Decoding) {
    struct TCase {
        const char* what;
        std::string bytes;
        std::u16string decoded;
    } cases[] = {
        {"ASCII", "<p>a</p>", u"<p>a</p>"},
        {"two- and three-byte sequences", "\xC3\xA9\xE4\xB8\xAD", u"é中"},
        {"an emoji becomes a surrogate pair", "x\xF0\x9F\x98\x80y", u"x\U0001F600y"},
        {"a rare CJK character (plane 2)", "\xF0\xA0\x80\x8B", u"\U0002000B"},
        {"a sequence cut off ends the decoding", "ab\xE4\xB8", u"ab"},
        {"a cut-off four-byte sequence", "ab\xF0\x9F\x98", u"ab"},
        {"stray continuation bytes stand for themselves",
         "\x80"
         "a",
         u"\u0080a"},
        {"a lead byte no sequence starts with", "\xF8z", u"\uFFFDz"},
    };
    for (const TCase& c : cases) EXPECT_EQ(DecodeDroppedHtml(c.bytes), c.decoded) << c.what;
}

TEST(DroppedPageTest, NothingWithoutEitherFormat) {
    EXPECT_FALSE(ReadDroppedPage(std::nullopt, std::nullopt));
}

TEST(DroppedPageTest, PlainTextIsWrappedInPre) {
    // The trailing "\n" stays in Src because the whole text is wrapped, but the title is trimmed
    // to "First line".
    const auto page = ReadDroppedPage(std::nullopt, std::string("  First line \r\nsecond <b>\n"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Src, u"<pre>  First line \r\nsecond <b>\n</pre>");
    EXPECT_EQ(page->Url, u"");
    EXPECT_EQ(page->Title, u"First line");
}

// Each description is built by BuildHtmlClipboardDescription, so these cases check that the reader
// matches that writer's layout.
TEST(DroppedPageTest, HtmlDescription) {
    struct TCase {
        const char* what;
        std::string html, url;
        std::u16string src, expected_url;
    } cases[] = {
        {"a page on the web", "<b>\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80</b>",
         "https://example.com/a?b=1",
         u"<!--StartFragment--><b>你好 \U0001F600</b><!--EndFragment-->\r\n</body>\r\n</html>",
         u"https://example.com/a?b=1"},
        {"a page served from localhost", "<i>x</i>", "http://localhost:8080/p.html",
         u"<!--StartFragment--><i>x</i><!--EndFragment-->\r\n</body>\r\n</html>", u"localhost://"},
        {"no source address", "<i>y</i>", "",
         u"<!--StartFragment--><i>y</i><!--EndFragment-->\r\n</body>\r\n</html>", u""},
    };
    for (const TCase& c : cases) {
        const auto page =
            ReadDroppedPage(BuildHtmlClipboardDescription(c.html, c.url), std::string("Title\nx"));
        ASSERT_TRUE(page) << c.what;
        EXPECT_EQ(page->Src, c.src) << c.what;
        EXPECT_EQ(page->Url, c.expected_url) << c.what;
        EXPECT_EQ(page->Title, u"Title") << c.what;
    }
}

TEST(DroppedPageTest, TheDescriptionsOffsetsPointAtItsParts) {
    const std::string html = "<p>\xE4\xB8\xAD</p>";
    const std::string d = BuildHtmlClipboardDescription(html, "http://a/");
    // Reads the number after "key:"; the ten characters taken are parsed by stoul, which stops at
    // the first non-digit.
    auto offset = [&](const std::string& key) {
        const std::size_t at = d.find(key + ":");
        return std::stoul(d.substr(at + key.size() + 1, 10));
    };
    EXPECT_EQ(d.substr(offset("StartHTML"), 6), "<html>");
    // The fragment is multibyte UTF-8, so this only matches if the offsets count bytes.
    EXPECT_EQ(d.substr(offset("StartFragment"), offset("EndFragment") - offset("StartFragment")),
              html);
    // EndHTML is the full size, so the description ends with the HTML and has nothing after it.
    EXPECT_EQ(offset("EndHTML"), d.size());
}

TEST(DroppedPageTest, ShortDescriptionsLeaveNoPageText) {
    // Fewer than nine lines: nothing of it remains as page text; the address line is read when
    // there is one.
    const std::string eight =
        "Version:0.9\r\nA:1\r\nB:2\r\nC:3\r\nD:4\r\nE:5\r\nF:6\r\nSourceURL:u:v";
    // Eight lines reach index 7, so the address is read, but there is no index 9, so Src stays
    // empty.
    const auto page = ReadDroppedPage(eight, std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Src, u"");
    EXPECT_EQ(page->Url, u"u:v");
    EXPECT_EQ(page->Title, u"");
    // A single line has no address line either, so Url is empty too.
    const auto tiny = ReadDroppedPage(std::string("<b>x</b>"), std::string("x"));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->Src, u"");
    EXPECT_EQ(tiny->Url, u"");
}

}  // namespace
}  // namespace pgh::assistant
