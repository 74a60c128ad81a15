/*
 * Shows a small picture of a rendered HTML page: the text or file is loaded into a child web view
 * placed outside the panel at screen size, and each paint copies a snapshot of that view into the
 * panel. PreviewHtml and PreviewFile clear loaded_ and start a load. The view's loadFinished sets
 * loaded_ and asks for a repaint, then asks again 200 ms later. paintEvent draws only while
 * loaded_ is set. TSilentPage drops the previewed page's dialogs and console messages.
 */
#include "runtime/browser/html_thumb.h"

#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace pgh {

namespace {

// A page that never shows the script dialogs (alert, confirm, prompt) of what it previews.
class TSilentPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    // Returning false answers the page's confirm and prompt as if the user had cancelled them.
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

// setHtml refuses content above 2 MB (the limit of the data address it goes through).
constexpr qsizetype kMaxHtmlBytes = 2 * 1024 * 1024;

}  // namespace

TVelmHtmlThumb::TVelmHtmlThumb(QWidget* Parent) : QFrame(Parent) {
    browser_ = new QWebEngineView(this);
    browser_->setPage(new TSilentPage(browser_));
    browser_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    browser_->setFocusPolicy(Qt::NoFocus);
    // The view is laid out at the size of the screen so the page wraps as it would when shown full
    // size before it is shrunk in paint; 1024x768 is used while the panel has no screen.
    const QSize screen_size = screen() ? screen()->size() : QSize(1024, 768);
    browser_->setGeometry(QRect(QPoint(10000, 10000), screen_size));
    QObject::connect(browser_, &QWebEngineView::loadFinished, this, [this](bool) {
        loaded_ = true;
        update();
        // The first frame is drawn a little after the load is reported.
        QTimer::singleShot(200, this, [this] { update(); });
    });
}

bool TVelmHtmlThumb::PreviewHtml(const QString& Html) {
    // The limit counts UTF-8 bytes, not characters, so 1,000,000 CJK characters (3 bytes each,
    // about 3 MB) are refused.
    if (Html.toUtf8().size() > kMaxHtmlBytes) return false;
    loaded_ = false;
    browser_->setHtml(Html);
    return true;
}

bool TVelmHtmlThumb::PreviewFile(const QString& FileName) {
    if (!QFileInfo(FileName).isFile()) return false;
    loaded_ = false;
    browser_->setUrl(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()));
    return true;
}

void TVelmHtmlThumb::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    if (!loaded_) return;
    const QRect target = rect().adjusted(2, 2, -2, -2);
    if (target.isEmpty()) return;
    // A new snapshot is taken on every paint, so later changes to the page appear at the next
    // repaint; a null grab leaves only the frame drawn.
    const QPixmap page = browser_->grab();
    if (page.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, page);
}

}  // namespace pgh
