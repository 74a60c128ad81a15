// A fetched page's charset and its conversion to the system code page.
#include "downloader/page_charset.h"

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"

namespace pgh::testing {
namespace {

using downloader::CharsetOfContentType;
using downloader::CharsetOfMeta;
using downloader::DecodePage;
using downloader::ToSystemWithReferences;

TEST(PageCharsetTest, TheHeaderWinsOverTheMetaTagAndAnUnknownLabelFallsBackWithoutLoss) {
    EXPECT_EQ(CharsetOfContentType("text/html; charset=\"GBK\""), "GBK");
    EXPECT_EQ(CharsetOfContentType("text/html"), "");
    EXPECT_EQ(CharsetOfMeta("<head><META HTTP-EQUIV=Content-Type CONTENT='text/html; "
                            "charset=gb2312'></head>"),
              "gb2312");
    EXPECT_EQ(CharsetOfMeta("<meta charset=\"windows-1252\">"), "windows-1252");

    const std::string gbk = Utf16ToCodePage(kCodePageGbk, u"<meta charset=gbk>夜行列车");
    const struct {
        std::string bytes;
        const char* content_type;
        std::u16string text;
        const char* charset;
        const char* unknown;
    } cases[] = {
        {gbk, "", u"<meta charset=gbk>夜行列车", "gbk", ""},
        {gbk, "text/html; charset=GB18030", u"<meta charset=gbk>夜行列车", "GB18030", ""},
        // A wrong header label the system does not know: the meta tag is used.
        {gbk, "text/html; charset=x-no-such", u"<meta charset=gbk>夜行列车", "gbk", "x-no-such"},
        {"<meta charset=bogus>caf\xc3\xa9", "", u"<meta charset=bogus>café", "UTF-8", "bogus"},
        {"<meta charset=bogus>caf\xe9", "", u"<meta charset=bogus>café", "ISO-8859-1", "bogus"},
        {"plain caf\xc3\xa9", "", u"plain café", "UTF-8", ""},
        // Bytes that the declared charset does not define become replacement characters.
        {"a\xff\xfe"
         "b",
         "text/html; charset=UTF-8", u"a\uFFFD\uFFFDb", "UTF-8", ""},
    };
    for (const auto& c : cases) {
        const downloader::TDecodedPage page = DecodePage(c.bytes, c.content_type);
        EXPECT_EQ(page.Text, c.text) << c.content_type << " " << c.bytes;
        EXPECT_EQ(page.Charset, c.charset) << c.bytes;
        EXPECT_EQ(page.UnknownLabel, c.unknown) << c.bytes;
    }
}

TEST(PageCharsetTest, CharactersTheSystemCodePageLacksBecomeNumericReferences) {
    std::string system;
    {
        ScopedEnv code_page(kCodePageEnvVariable, "936");
        ReloadSystemCodePage();
        system = ToSystemWithReferences(u"夜行 caf\u00E9 \U0001F600 \u0E01 <b>");
        EXPECT_EQ(SystemToUtf16(system), u"夜行 caf\u00E9 &#128512; &#3585; <b>");
    }
    ReloadSystemCodePage();
    // In UTF-8 every character is kept as it is.
    EXPECT_EQ(ToSystemWithReferences(u"夜 \U0001F600"), "夜 \xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace pgh::testing
