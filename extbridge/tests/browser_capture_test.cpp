// Capturing from a real browser: Chromium under a virtual display with our extension, a page of
// the shared corpus served on loopback, the context-menu entry chosen with the mouse and keys,
// and the native host and PghFFExt started by the browser. A stand-in import server records what
// arrives.
#include "extbridge/tests/browser/browser_session.h"

namespace pgh::testing {
namespace {

TEST_F(BrowserEndToEndTest, TheRenderedPageReachesTheImportDialog) {
    ASSERT_TRUE(browser_->Open(page_, kPageTitle));
    ASSERT_TRUE(CaptureUntil([&] { return !Calls().empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return !Calls().empty(); }, 30000));
    const std::vector<TImportCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].Doc);
    EXPECT_FALSE(calls[0].Range);
    EXPECT_EQ(calls[0].Url, page_);
    EXPECT_EQ(calls[0].Title, kPageTitle);
    // The document as the browser holds it, its lines joined with CR LF.
    const std::string& html = calls[0].Src;
    EXPECT_EQ(html.rfind("<!DOCTYPE", 0), 0u) << html.substr(0, 200);
    // The whole document, as parsed to its end (the page is long).
    const std::string tail = html.substr(html.size() > 600 ? html.size() - 600 : 0);
    EXPECT_NE(html.find("<img src=\"processing.gif\""), std::string::npos) << tail;
    EXPECT_NE(html.find("mailto:daniel@veillard.com\">Daniel Veillard</a></p>"), std::string::npos)
        << html.size() << " bytes, ending: " << tail;
    EXPECT_EQ(html.substr(html.size() - 9), "</html>\r\n");
    for (std::size_t at = html.find('\n'); at != std::string::npos; at = html.find('\n', at + 1))
        ASSERT_EQ(html[at - 1], '\r') << "a line break without CR at " << at;
    EXPECT_FALSE(HandedOver());
}

}  // namespace
}  // namespace pgh::testing
