/*
 * Checks that the HTML thumbnail widget draws a page into its own panel. It loads an article's
 * HTML, waits first for the load flag and then for the rendered colour to appear in a grab of the
 * widget, and checks the border pixels. It then previews a missing file, a real file and an
 * oversized string.
 */
#include "runtime/browser/html_thumb.h"
#include "runtime/tests/browser/browser_fixture.h"

namespace pgh::testing {
namespace {

bool IsGreen(const QColor& c) {
    return c.green() > 150 && c.red() < 60 && c.blue() < 60;
}

TEST_F(BrowserTest, TheThumbnailDrawsAnArticleIntoThePanel) {
    OpenWork();
    TPghResPtr article = AddArticle(root_.Get(), u"Green",
                                    u"<html><body style=\"margin:0;background:#00c000\">"
                                    u"<p>缩略图</p></body></html>");
    QWidget form;
    form.resize(320, 240);
    TVelmHtmlThumb thumb(&form);
    thumb.setGeometry(10, 10, 200, 150);
    form.show();
    // The embedded browser is expected at 10000,10000, far outside the 320x240 form, so the colour
    // checks below go through grab() of the thumbnail rather than through a visible child.
    EXPECT_EQ(thumb.Browser()->pos(), QPoint(10000, 10000));

    ASSERT_TRUE(thumb.PreviewHtml(QString::fromStdU16String(article->GetContent().ToWide())));
    ASSERT_TRUE(WaitFor([&] { return thumb.Loaded(); }, 20000));
    // The page is drawn inside a 2-pixel margin once its first frame is ready.
    QImage shot;
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = thumb.grab().toImage();
            // The point 100,75 is the centre of the 200x150 panel. The loop grabs again until the
            // first frame shows there, so a slow render does not fail the test.
            return IsGreen(shot.pixelColor(100, 75));
        },
        10000));
    // Pixels 0 and 1 fall inside the 2-pixel margin; pixel 5 is already inside the page.
    EXPECT_FALSE(IsGreen(shot.pixelColor(0, 0)));
    EXPECT_FALSE(IsGreen(shot.pixelColor(1, 1)));
    EXPECT_TRUE(IsGreen(shot.pixelColor(5, 5)));

    EXPECT_FALSE(thumb.PreviewFile(QString::fromStdString(dir_.file("missing.html"))));
    // A refused file preview leaves the earlier loaded state untouched.
    EXPECT_TRUE(thumb.Loaded());  // nothing happened
    WriteFile(dir_.file("page.html"), "<body style='background:#0000c0'>x</body>");
    EXPECT_TRUE(thumb.PreviewFile(QString::fromStdString(dir_.file("page.html"))));
    EXPECT_TRUE(WaitFor([&] { return thumb.Loaded(); }, 20000));
    // An HTML string of 3 * 1024 * 1024 characters is expected to be refused.
    EXPECT_FALSE(thumb.PreviewHtml(QString(3 * 1024 * 1024, QChar('x'))));
}

}  // namespace
}  // namespace pgh::testing
