#pragma once
// TVelmLinkLabel (alias TPghLinkLabel): a hyperlink label. Its text is NotPressedColor at rest,
// OverColor under the pointer and PressedColor while the left button is held on it; releasing
// the left button inside it (or Enter) opens Href in the user's browser. While hovered or
// focused a status bar shows Href. Owned by its Qt parent. Thread: the user-interface thread.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStatusBar;

namespace pgh {

enum TVelmUnderLineType : std::int32_t { ultAddUnderLine, ultRemoveUnderLine, ultDoNothing };

class TVelmLinkLabel : public QWidget {
  public:
    explicit TVelmLinkLabel(QWidget* Parent = nullptr);

    QString Text() const { return text_; }
    void SetText(const QString& Text);
    void SetLabelFont(const QFont& Font);
    void SetBitmap(const QPixmap& Bitmap);
    QPixmap Bitmap() const { return bitmap_; }
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool Value);
    // A font colour set while at rest becomes NotPressedColor.
    void SetFontColor(const QColor& Color);
    // The colour the text is drawn in now.
    QColor CurrentColor() const { return current_; }

    QString Href;
    QColor NotPressedColor{Qt::blue};
    QColor OverColor{Qt::green};
    QColor PressedColor{Qt::red};
    TVelmUnderLineType UnderLineType = ultAddUnderLine;
    bool Transparent = true;
    QColor Color{Qt::white};
    QPointer<QStatusBar> StatusBar;  // shows Href while hovered or focused; none by default
    int StatusPanelNo = 0;

    std::function<void(QObject* Sender, QPainter& Painter)> OnPaint;
    std::function<void(QObject* Sender)> OnEnter;
    std::function<void(QObject* Sender)> OnExit;

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

  private:
    void SetCurrent(const QColor& Color);
    void Release(Qt::MouseButton Button, QPoint Pos);
    void ApplyAutoSize();
    QFont PaintFont() const;

    QString text_;
    QPixmap bitmap_;
    bool auto_size_ = true;
    QColor current_{Qt::blue};
    bool hover_ = false;
    bool pressed_ = false;
    QString saved_status_;  // the status text replaced on focus entry
};

using TPghLinkLabel = TVelmLinkLabel;

}  // namespace pgh
