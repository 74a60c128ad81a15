#pragma once
// TVelmDockerPanel (alias TPghPanelDocker): a dock site along one side of a form. Docked
// controls are stacked in it, each under (or, for a panel along the top or bottom, beside) a
// caption band painted by its TVelmDockTree: a colour gradient, the control's hint or window
// title, and a close button. The panel is hidden (width or height 0) while no docked control is
// visible and takes a third of its parent when it shows again; an associated splitter follows
// its inner edge. Zones share the panel's length in proportions the user sets by dragging the
// splitter between two zones; docking or undocking a control shares it out equally again.
// Owned by its Qt parent. Thread: the user-interface thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace pgh {

enum TVelmDockDirection : std::int32_t { ddLeft, ddRight, ddTop, ddBottom };
enum TVelmDockType : std::int32_t { dtDock, dtUnDock };

class TVelmDockerPanel;
class TVelmDockDrag;

// The widget property that makes a control drag-dock automatically: a press on its band in a
// docker starts dragging it (the drag kind "dock" with the drag mode "automatic").
inline constexpr const char* kDockDragAutomaticProperty = "DockDragAutomatic";
// The splitter between two zones, in pixels.
inline constexpr int kZoneSplitterSize = 4;

// The captions of a docker's zones and their mouse handling.
class TVelmDockTree {
  public:
    explicit TVelmDockTree(TVelmDockerPanel* Docker);
    ~TVelmDockTree();
    TVelmDockTree(const TVelmDockTree&) = delete;
    TVelmDockTree& operator=(const TVelmDockTree&) = delete;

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
    bool ZoneSizing() const { return sizing_zone_ >= 0; }

  private:
    QWidget* ControlAtBand(QPoint Pos) const;
    void PaintBand(QPainter& Painter, QWidget* Control);

    TVelmDockerPanel* docker_;
    QColor start_, end_;
    bool transparent_button_ = true;
    QFont font_{"Arial", 8};
    QPointer<QWidget> hot_close_;      // the control whose close button is under the pointer
    QPointer<QWidget> pressed_close_;  // the control whose close button is held down
    int sizing_zone_ = -1;             // the zone above (or left of) the splitter being dragged
    QPoint sizing_start_;
    QPointer<QWidget> drag_candidate_;  // pressed on its band; dragged once the pointer moves
    QPoint drag_start_;
    std::unique_ptr<TVelmDockDrag> drag_;
};

// Dragging a control to dock it: the docker under the pointer that takes the control (its site
// query and OnClientDockMoved agree) shows where it would dock with a preview rectangle; a drop
// there docks it, a drop elsewhere floats it at the drop point. Thread: the user-interface
// thread.
class TVelmDockDrag {
  public:
    explicit TVelmDockDrag(QWidget* Control);
    ~TVelmDockDrag();
    TVelmDockDrag(const TVelmDockDrag&) = delete;
    TVelmDockDrag& operator=(const TVelmDockDrag&) = delete;

    // The pointer is at ScreenPos: finds the docker that takes the control and shows its preview.
    void MoveTo(QPoint ScreenPos);
    // Ends the drag at ScreenPos; true when the control docked.
    bool Drop(QPoint ScreenPos);
    TVelmDockerPanel* Target() const { return target_; }
    // The preview shown, in screen coordinates (empty without a target).
    QRect PreviewRect() const;

  private:
    QPointer<QWidget> control_;
    QPointer<TVelmDockerPanel> target_;
    std::unique_ptr<QWidget> preview_;  // a frameless top-level rectangle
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

    // The site query of a control dragged to dock at MousePos (screen coordinates):
    // InfluenceRect starts as the panel's screen rectangle grown by 10 pixels on each side (so a
    // hidden panel still has a strip to drop on) and CanDock as true; OnClientGetSiteInfo may
    // change both. True when the control may dock and MousePos lies in the rectangle.
    bool GetSiteInfo(QWidget* DockClient, QRect& InfluenceRect, QPoint MousePos);
    // A control dragged over the panel: OnClientDockMoved may refuse; accepted, Preview is
    // DockPreviewRect().
    bool DockOver(QWidget* Client, QRect& Preview);
    // Where a control would dock, in screen coordinates: the third of the parent's client area
    // along the panel's side.
    QRect DockPreviewRect() const;

    // The zones of the visible docked controls along the panel's length, each with the splitter
    // that follows it (none after the last).
    const std::vector<int>& ZoneSizes() const { return zone_sizes_; }
    // The zone whose trailing splitter lies under Pos, or -1.
    int ZoneSplitterAt(QPoint Pos) const;
    // Moves the splitter after zone Index to the position Along (along the panel's length),
    // kept 6 pixels past the band of either neighbour.
    void MoveZoneSplitter(int Index, int Along);

    std::function<void(QObject* Sender, QWidget* Client)> OnClientDocked;
    std::function<void(QObject* Sender, QWidget* Client)> OnClientUnDocked;
    std::function<void(QObject* Sender, QWidget* Client, bool& CanDock)> OnClientDockMoved;
    std::function<void(QObject* Sender, QWidget* DockClient, QRect& InfluenceRect, QPoint MousePos,
                       bool& CanDock)>
        OnClientGetSiteInfo;

    // The dockers that exist now, in order of creation.
    static const std::vector<TVelmDockerPanel*>& AllDockers();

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
    std::vector<QWidget*> VisibleControls() const;
    // Zone sizes for n zones over the panel's length: shared equally when the count changed,
    // else scaled to the length.
    void FitZones(int Count);
    int Length() const { return Horizontal() ? height() : width(); }

    TVelmDockDirection direction_ = ddLeft;
    QPointer<QWidget> splitter_;
    std::vector<QPointer<QWidget>> docked_;
    QPointer<QWidget> last_docked_;
    std::unique_ptr<TVelmDockTree> tree_;
    std::vector<int> zone_sizes_;  // pixels; their sum is Length()
};

using TPghPanelDocker = TVelmDockerPanel;

}  // namespace pgh
