#pragma once
// TVelmWinPanel (alias TPghWinPanel): a panel with a title strip that collapses to the strip
// and opens again, optionally sliding. A click in the strip, or Space or Enter while it has the
// focus, closes an open panel (|Height - TitleHeight| > 4) and opens a closed one. Closing
// slides a snapshot of the content under the strip instead of repainting the children at each
// step. Owned by its Qt parent. Thread: the user-interface thread; each slide step lets events
// run (Delay).

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>

namespace pgh {

enum TPanelStatus : std::int32_t { dtOpened, dtClosed };

class TVelmWinPanel : public QWidget {
  public:
    explicit TVelmWinPanel(QWidget* Parent = nullptr);

    QString Caption;
    int TitleHeight() const { return title_height_; }
    void SetTitleHeight(int Value);
    // The height of the open panel; raised to TitleHeight + 20 on the next resize when smaller.
    int ContentHeight() const { return content_height_; }
    void SetContentHeight(int Value) { content_height_ = Value; }
    int ScrollDelay = 0;         // ms between slide steps
    bool AinmateEffect = false;  // slide when opening and closing
    int AroundBorder = 1;        // frame width around the content area; 0 for none
    QColor TitleColor{0, 102, 204};
    QFont TitleFont;  // white, bold
    QColor TitleFontColor{Qt::white};
    QPixmap TitleImageOpened, TitleImageClosed, ContentImage;
    bool TitlePanel = false;  // the second family of chevron pictures
    void SetContentColor(const QColor& Color);
    void SetContentFont(const QFont& Font) { setFont(Font); }

    TPanelStatus PanelStatus() const { return status_; }
    // Assigning a value different from the stored one opens or closes the panel. A user's
    // toggle leaves the stored value as it was.
    void SetPanelStatus(TPanelStatus Value);
    bool Closed() const { return closed_; }
    bool Sliding() const { return sliding_; }

    void ContentPanelOutIn(TPanelStatus Status);
    // Waits Ms milliseconds with events running; returns the time waited.
    int Delay(int Ms);

    // The chevron picture's name for the panel's state ("ICONUP", "ICONTITLEMDOWN", ...).
    QString ChevronName() const;

    std::function<void(QObject* Sender, TPanelStatus ScrollDirection)> OnPanelOpenedClosed;

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

  private:
    void Toggle();
    void Close();
    void Open();
    void RememberChildren();
    void RestoreChildren();
    void PaintTitle(QPainter& Painter);
    // Copies what the parent paints behind the title strip into Strip (clipped to the parent).
    void PaintParentBehind(QPixmap& Strip);

    int title_height_ = 20;
    int content_height_ = 40;
    TPanelStatus status_ = dtOpened;
    bool closed_ = false;
    bool sliding_ = false;
    bool pointer_in_title_ = false;
    QPixmap snapshot_;                  // the content area as it was when closing began
    std::map<QWidget*, bool> visible_;  // each child's visibility before an open or close
};

using TPghWinPanel = TVelmWinPanel;

// The chevron pictures of the panels (18 by 18), by name.
QPixmap PanelChevron(const QString& Name);

}  // namespace pgh
