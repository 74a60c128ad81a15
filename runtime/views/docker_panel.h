#pragma once
// TVelmDockerPanel (alias TPghPanelDocker): a dock site along one side of a form. Docked
// controls are stacked in it, each under (or, for a panel along the top or bottom, beside) a
// caption band painted by its TVelmDockTree: a colour gradient, the control's hint or window
// title, and a close button. The panel is hidden (width or height 0) while no docked control is
// visible and takes a third of its parent when it shows again; an associated splitter follows
// its inner edge. Owned by its Qt parent. Thread: the user-interface thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace pgh {

enum TVelmDockDirection : std::int32_t { ddLeft, ddRight, ddTop, ddBottom };
enum TVelmDockType : std::int32_t { dtDock, dtUnDock };

class TVelmDockerPanel;

// The captions of a docker's zones and their mouse handling.
class TVelmDockTree {
  public:
    explicit TVelmDockTree(TVelmDockerPanel* Docker);

    QColor CaptionStartColor() const { return start_; }
    void SetCaptionStartColor(const QColor& Color);
    QColor CaptionEndColor() const { return end_; }
    void SetCaptionEndColor(const QColor& Color);
    bool TransparentButton() const { return transparent_button_; }
    void SetTransparentButton(bool Value);
    QFont CaptionFont() const { return font_; }
    void SetCaptionFont(const QFont& Font);
    // The thickness of a band: the height of "Wg" in the caption font + 7 (11 when the measured
    // height is below 4).
    int GrabberSize() const;
    // Bands run across the top of each control unless the docker lies along the top or bottom.
    bool HorizontalBands() const;

    QRect BandRect(QWidget* Control) const;
    QRect CloseButtonRect(const QRect& Band) const;
    // The caption drawn in a band: cut at its end, with "...", to fit.
    QString FittedCaption(QWidget* Control) const;

    void Refresh();
    void RefreshControl(QWidget* Control);
    void Paint(QPainter& Painter);
    // Mouse handling over the docker; true when the event was consumed.
    bool MousePress(QPoint Pos, bool DoubleClick);
    bool MouseRelease(QPoint Pos);
    void MouseMove(QPoint Pos);
    void MouseLeave();

  private:
    QWidget* ControlAtBand(QPoint Pos) const;
    void PaintBand(QPainter& Painter, QWidget* Control);

    TVelmDockerPanel* docker_;
    QColor start_, end_;
    bool transparent_button_ = true;
    QFont font_{"Arial", 8};
    QPointer<QWidget> hot_close_;      // the control whose close button is under the pointer
    QPointer<QWidget> pressed_close_;  // the control whose close button is held down
};

class TVelmDockerPanel : public QWidget {
  public:
    explicit TVelmDockerPanel(QWidget* Parent = nullptr);
    ~TVelmDockerPanel() override;

    TVelmDockDirection DockDirection() const { return direction_; }
    void SetDockDirection(TVelmDockDirection Value);
    QWidget* AssociatedSplitter() const { return splitter_; }
    void SetAssociatedSplitter(QWidget* Splitter);
    bool AutoAdjustSplitter = true;
    TVelmDockTree& DockTree() { return *tree_; }

    const std::vector<QPointer<QWidget>>& DockedControls() const { return docked_; }
    int VisibleDockCount() const;
    QWidget* LastDocked() const { return last_docked_; }

    void ShowDockPanel(bool Show, QWidget* Control);
    void DoDockAction(QWidget* Control, TVelmDockType Action, TVelmDockDirection Side);
    void UpdateDockedControls(TVelmDockType Action);
    void AdjustAssociatedSplitter(TVelmDockType Action);
    // Floats a docked control at its place on the screen.
    void Float(QWidget* Control);
    // Places the docked controls under their bands and shows or hides the panel.
    void Realign();

    std::function<void(QObject* Sender, QWidget* Client)> OnClientDocked;
    std::function<void(QObject* Sender, QWidget* Client)> OnClientUnDocked;
    std::function<void(QObject* Sender, QWidget* Client, bool& CanDock)> OnClientDockMoved;

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    bool Horizontal() const { return direction_ == ddLeft || direction_ == ddRight; }
    void Undock(QWidget* Control);

    TVelmDockDirection direction_ = ddLeft;
    QPointer<QWidget> splitter_;
    std::vector<QPointer<QWidget>> docked_;
    QPointer<QWidget> last_docked_;
    std::unique_ptr<TVelmDockTree> tree_;
};

using TPghPanelDocker = TVelmDockerPanel;

}  // namespace pgh
