#pragma once
// TVelmHtmlThumb (alias TPghThumber): a panel that shows a rendered HTML page in small. The
// page is loaded into a browser view that is its child but lies far outside it (at 10000,
// 10000, as large as the screen, no scroll bars, no dialogs); on every paint the panel draws
// that view's picture into its client area inset by 2 pixels. Owned by its Qt parent. Thread:
// the user-interface thread.

#include <QFrame>

class QWebEngineView;

namespace pgh {

class TVelmHtmlThumb : public QFrame {
  public:
    explicit TVelmHtmlThumb(QWidget* Parent = nullptr);

    // Loads the text into the hidden view; false when it cannot be loaded.
    bool PreviewHtml(const QString& Html);
    // Loads a local file; false (and nothing happens) when it does not exist.
    bool PreviewFile(const QString& FileName);
    // Whether the page has finished loading since the last preview.
    bool Loaded() const { return loaded_; }
    QWebEngineView* Browser() const { return browser_; }

  protected:
    void paintEvent(QPaintEvent* Event) override;

  private:
    QWebEngineView* browser_;
    bool loaded_ = false;
};

using TPghThumber = TVelmHtmlThumb;

}  // namespace pgh
