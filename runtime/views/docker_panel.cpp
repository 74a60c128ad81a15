/*
 * Hosts docked child widgets in one edge panel. It draws a caption band with a close button before
 * each widget and shares the panel's length among them in zones. TVelmDockerPanel owns the list of
 * docked controls and the zone sizes, and lays the controls out in Realign. TVelmDockTree, one per
 * panel, paints the bands and turns the panel's mouse events into closing, floating, zone sizing
 * or a drag. On each move, a drag (TVelmDockDrag) asks the registered panels in turn through
 * GetSiteInfo and DockOver, and shows a rubber-band preview; Drop then undocks the control from
 * its old panel and either docks it into the new one or leaves it floating. Docked controls are
 * watched through an event filter, so showing or hiding one lays the panel out again.
 */
#include "runtime/views/docker_panel.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace pgh {
namespace {

// Holds every live panel in order of construction. The constructor adds the panel and the
// destructor removes it, and drags search this list for a target.
std::vector<TVelmDockerPanel*>& Dockers() {
    static std::vector<TVelmDockerPanel*> dockers;
    return dockers;
}

// A zone keeps this much room past its band while its splitter is dragged.
constexpr int kZoneMinimum = 6;

}  // namespace

// ---- TVelmDockTree ----

TVelmDockTree::TVelmDockTree(TVelmDockerPanel* Docker)
    : docker_(Docker),
      start_(Docker->palette().color(QPalette::Button)),
      end_(Docker->palette().color(QPalette::Button)) {}

TVelmDockTree::~TVelmDockTree() = default;

void TVelmDockTree::SetCaptionStartColor(const QColor& Color) {
    start_ = Color;
    Refresh();
}
void TVelmDockTree::SetCaptionEndColor(const QColor& Color) {
    end_ = Color;
    Refresh();
}
void TVelmDockTree::SetTransparentButton(bool Value) {
    transparent_button_ = Value;
    Refresh();
}
void TVelmDockTree::SetCaptionFont(const QFont& Font) {
    font_ = Font;
    Refresh();
}

int TVelmDockTree::GrabberSize() const {
    const int h = QFontMetrics(font_).boundingRect("Wg").height();
    // Band thickness follows the caption font: a text height of 14 gives 21 pixels. Below a height
    // of 4, a fixed 11 is used.
    return h < 4 ? 11 : h + 7;
}

bool TVelmDockTree::HorizontalBands() const {
    return docker_->DockDirection() == ddLeft || docker_->DockDirection() == ddRight;
}

QRect TVelmDockTree::BandRect(QWidget* Control) const {
    const QRect c = Control->geometry();
    const int g = GrabberSize();
    // For left and right panels, the band is the g pixels above the control; for top and bottom
    // panels, it is the g pixels to the control's left. Realign must leave that room before each
    // control.
    return HorizontalBands() ? QRect(c.left(), c.top() - g, c.width(), g)
                             : QRect(c.left() - g, c.top(), g, c.height());
}

QRect TVelmDockTree::CloseButtonRect(const QRect& Band) const {
    // Edges as left, top, right, bottom with the right and bottom edges outside the button.
    const int c = GrabberSize() - 4;
    int left, top, right, bottom;
    if (HorizontalBands()) {
        const int band_right = Band.left() + Band.width();
        // The button sits at the band's right end, but its left edge never goes further left than
        // 3 pixels inside the band's left edge.
        left = std::max(band_right - c - 6, Band.left() + 3);
        top = Band.top() + 3;
        right = band_right - 3;
        bottom = Band.top() + c + 1;
    } else {
        left = Band.left() + 4;
        top = Band.top() + 3;
        right = Band.left() + c + 1;
        // In an upright band the button sits at the top, with its bottom kept 3 pixels inside a
        // short band.
        bottom = std::min(Band.top() + c, Band.top() + Band.height() - 3);
    }
    return QRect(left, top, right - left, bottom - top);
}

QString TVelmDockTree::FittedCaption(QWidget* Control) const {
    QString text = Control->toolTip();
    // Dialogs, and controls without a tooltip, are captioned with their window title.
    if (text.isEmpty() || qobject_cast<QDialog*>(Control)) text = Control->windowTitle();
    const QRect band = BandRect(Control);
    // The room is the band's length less one grabber size for the close button, less a margin.
    const int room =
        HorizontalBands() ? band.width() - GrabberSize() - 11 : band.height() - GrabberSize() - 1;
    const QFontMetrics metrics(font_);
    if (metrics.horizontalAdvance(text) <= room) return text;
    // Characters are dropped from the end until the text plus an ellipsis fits. When not even the
    // ellipsis fits, the caption is empty.
    while (!text.isEmpty()) {
        text.chop(1);
        if (metrics.horizontalAdvance(text + "...") <= room) return text + "...";
    }
    return {};
}

void TVelmDockTree::Refresh() {
    docker_->update();
}

void TVelmDockTree::RefreshControl(QWidget* Control) {
    docker_->update(BandRect(Control));
}

void TVelmDockTree::Paint(QPainter& Painter) {
    for (const auto& control : docker_->DockedControls())
        if (control && !control->isHidden()) PaintBand(Painter, control);
}

void TVelmDockTree::PaintBand(QPainter& Painter, QWidget* Control) {
    const QRect band = BandRect(Control);
    const QRect inner = band.adjusted(1, 1, -1, -1);
    const bool across = HorizontalBands();
    const int length = across ? inner.width() : inner.height();
    // 256 stripes from the start colour to the end colour; bottom to top in a vertical band.
    for (int i = 0; i < 256; ++i) {
        auto channel = [i](int from, int to) {
            // Each channel is from + round(i*(to-from)/256); for example, going from 0 to 255,
            // stripe 128 gets 128.
            return from + static_cast<int>(std::lround(i * (to - from) / 256.0));
        };
        const QColor stripe(channel(start_.red(), end_.red()),
                            channel(start_.green(), end_.green()),
                            channel(start_.blue(), end_.blue()));
        // Stripe edges come from integer division. In a band of 100 pixels, stripes 0 and 1 both
        // run from 0 to 0 and are skipped, and stripe 2 covers pixel 0.
        const int a = i * length / 256, b = (i + 1) * length / 256;
        if (b <= a) continue;
        const QRect r = across ? QRect(inner.left() + a, inner.top(), b - a, inner.height())
                               : QRect(inner.left(), inner.bottom() - b + 1, inner.width(), b - a);
        Painter.fillRect(r, stripe);
    }
    Painter.setFont(font_);
    Painter.setPen(docker_->palette().color(QPalette::ButtonText));
    const QString caption = FittedCaption(Control);
    const QFontMetrics metrics(font_);
    if (across) {
        Painter.drawText(band.left() + 5, band.top() + 4 + metrics.ascent(), caption);
    } else {
        Painter.save();
        // Upright captions are drawn turned a quarter turn, reading from the band's bottom upward.
        Painter.translate(band.left() + 3 + metrics.ascent(), band.bottom() - 5);
        Painter.rotate(-90);
        Painter.drawText(0, 0, caption);
        Painter.restore();
    }
    const QRect button = CloseButtonRect(band);
    const bool pressed = pressed_close_ == Control;
    const bool hot = hot_close_ == Control;
    // Without transparency, the style draws a push-button bevel. With transparency, a frame is
    // drawn only while the button is hot or pressed, and its light and dark edges swap when
    // pressed.
    if (!transparent_button_) {
        QStyleOptionButton option;
        option.initFrom(docker_);
        option.rect = button;
        option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        docker_->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &Painter, docker_);
    } else {
        const QColor light = docker_->palette().color(QPalette::Light);
        const QColor dark = docker_->palette().color(QPalette::Dark);
        if (pressed || hot) {
            Painter.setPen(pressed ? dark : light);
            Painter.drawLine(button.topLeft(), button.topRight());
            Painter.drawLine(button.topLeft(), button.bottomLeft());
            Painter.setPen(pressed ? light : dark);
            Painter.drawLine(button.bottomLeft(), button.bottomRight());
            Painter.drawLine(button.topRight(), button.bottomRight());
        } else {
            Painter.setPen(docker_->palette().color(QPalette::Button));
            Painter.drawRect(button.adjusted(0, 0, -1, -1));
        }
    }
    Painter.setPen(QPen(docker_->palette().color(QPalette::ButtonText), 1));
    const QRect glyph = button.adjusted(3, 3, -3, -3);
    Painter.drawLine(glyph.topLeft(), glyph.bottomRight());
    Painter.drawLine(glyph.topRight(), glyph.bottomLeft());
    Painter.setPen(docker_->palette().color(QPalette::Mid));
    Painter.drawRect(band.adjusted(0, 0, -1, -1));  // the etched edge
}

QWidget* TVelmDockTree::ControlAtBand(QPoint Pos) const {
    for (const auto& control : docker_->DockedControls())
        if (control && !control->isHidden() && BandRect(control).contains(Pos)) return control;
    return nullptr;
}

bool TVelmDockTree::MousePress(QPoint Pos, bool DoubleClick) {
    QWidget* control = ControlAtBand(Pos);
    if (!control) {
        // Off any band, a single press may start sizing a zone; a double click there is not
        // handled.
        const int zone = DoubleClick ? -1 : docker_->ZoneSplitterAt(Pos);
        if (zone < 0) return false;
        sizing_zone_ = zone;
        sizing_start_ = Pos;
        return true;
    }
    if (DoubleClick) {
        docker_->Float(control);
        return true;
    }
    if (CloseButtonRect(BandRect(control)).contains(Pos)) {
        pressed_close_ = control;
        RefreshControl(control);
        return true;
    }
    control->setFocus(Qt::MouseFocusReason);
    // Only controls with the drag property set can be dragged, and the drag itself starts in
    // MouseMove.
    if (control->property(kDockDragAutomaticProperty).toBool()) {
        drag_candidate_ = control;
        drag_start_ = Pos;
    }
    return true;
}

bool TVelmDockTree::MouseRelease(QPoint Pos) {
    if (sizing_zone_ >= 0) {
        const bool across = HorizontalBands();
        const int along = across ? Pos.y() : Pos.x();
        docker_->MoveZoneSplitter(sizing_zone_, along);
        sizing_zone_ = -1;
        return true;
    }
    drag_candidate_ = nullptr;
    if (drag_) {
        // The drag is moved out of the member before Drop, so drag_ is already empty while the
        // docking handlers run.
        std::unique_ptr<TVelmDockDrag> drag = std::move(drag_);
        drag->Drop(docker_->mapToGlobal(Pos));
        return true;
    }
    QWidget* control = pressed_close_;
    pressed_close_ = nullptr;
    if (!control) return false;
    // A close happens only when the release lands on the button of the control where the press
    // began. Windows and dialogs are closed and other controls hidden, and the event filter
    // answers a hide with a new layout.
    if (CloseButtonRect(BandRect(control)).contains(Pos)) {
        if (control->isWindow() || qobject_cast<QDialog*>(control))
            control->close();
        else
            control->hide();
    }
    Refresh();
    return true;
}

void TVelmDockTree::MouseMove(QPoint Pos) {
    if (sizing_zone_ >= 0) {
        docker_->MoveZoneSplitter(sizing_zone_, HorizontalBands() ? Pos.y() : Pos.x());
        return;
    }
    if (drag_candidate_ && !drag_ &&
        (Pos - drag_start_).manhattanLength() >= QApplication::startDragDistance())
        drag_ = std::make_unique<TVelmDockDrag>(drag_candidate_);
    if (drag_) {
        drag_->MoveTo(docker_->mapToGlobal(Pos));
        return;
    }
    QWidget* control = ControlAtBand(Pos);
    QWidget* over = control && CloseButtonRect(BandRect(control)).contains(Pos) ? control : nullptr;
    // Hover changes repaint only the old and new bands. Moving off every button also drops a
    // pending press.
    if (over == hot_close_) return;
    if (hot_close_) RefreshControl(hot_close_);
    if (!over) pressed_close_ = nullptr;
    hot_close_ = over;
    if (over) RefreshControl(over);
}

void TVelmDockTree::MouseLeave() {
    hot_close_ = nullptr;
    pressed_close_ = nullptr;
    Refresh();
}

// ---- TVelmDockerPanel ----

TVelmDockerPanel::TVelmDockerPanel(QWidget* Parent)
    : QWidget(Parent), tree_(std::make_unique<TVelmDockTree>(this)) {
    // Mouse tracking lets hover over close buttons be seen with no mouse button held.
    setMouseTracking(true);
    Dockers().push_back(this);
}

TVelmDockerPanel::~TVelmDockerPanel() {
    std::erase(Dockers(), this);
}

const std::vector<TVelmDockerPanel*>& TVelmDockerPanel::AllDockers() {
    return Dockers();
}

void TVelmDockerPanel::SetDockDirection(TVelmDockDirection Value) {
    direction_ = Value;
    Realign();
}

void TVelmDockerPanel::SetAssociatedSplitter(QWidget* Splitter) {
    splitter_ = Splitter;  // a QPointer: a splitter that is destroyed is forgotten
    AdjustAssociatedSplitter(VisibleDockCount() > 0 ? dtDock : dtUnDock);
}

int TVelmDockerPanel::VisibleDockCount() const {
    int n = 0;
    for (const auto& control : docked_)
        if (control && !control->isHidden()) ++n;
    return n;
}

void TVelmDockerPanel::ShowDockPanel(bool Show, QWidget* Control) {
    // Hiding is refused while more than one docked control is visible.
    if (!Show && VisibleDockCount() > 1) return;
    const QSize parent_size = parentWidget() ? parentWidget()->contentsRect().size() : size();
    QSize next = size();
    if (Horizontal()) {
        if (!Show)
            next.setWidth(0);
        else if (width() < 1)
            next.setWidth(parent_size.width() / 3);
    } else {
        if (!Show)
            next.setHeight(0);
        else if (height() < 1)
            next.setHeight(parent_size.height() / 3);
    }
    // A panel aligned right or bottom keeps its outer edge where it is.
    const QRect g = geometry();
    // Example: a right panel at left 600 with width 300, hidden to width 0, moves to left 900.
    const QPoint at(direction_ == ddRight ? g.left() + g.width() - next.width() : g.left(),
                    direction_ == ddBottom ? g.top() + g.height() - next.height() : g.top());
    setGeometry(QRect(at, next));
    setVisible(Show);
    if (Show && Control) Control->show();
}

void TVelmDockerPanel::AdjustAssociatedSplitter(TVelmDockType Action) {
    if (!AutoAdjustSplitter || !splitter_) return;
    // The splitter is placed 2 pixels past the panel's inner edge, and is shown only while a
    // docked control is visible.
    if (Action == dtDock) {
        const QRect g = geometry();
        switch (direction_) {
            case ddTop:
                splitter_->move(splitter_->x(), g.top() + g.height() + 2);
                break;
            case ddBottom:
                splitter_->move(splitter_->x(), g.top() - 2);
                break;
            case ddLeft:
                splitter_->move(g.left() + g.width() + 2, splitter_->y());
                break;
            case ddRight:
                splitter_->move(g.left() - 2, splitter_->y());
                break;
        }
    }
    splitter_->setVisible(VisibleDockCount() > 0);
}

void TVelmDockerPanel::UpdateDockedControls(TVelmDockType Action) {
    ShowDockPanel(Action == dtDock, nullptr);
    AdjustAssociatedSplitter(Action);
}

void TVelmDockerPanel::DoDockAction(QWidget* Control, TVelmDockType Action, TVelmDockDirection) {
    if (!Control) return;
    // The panel is shown or hidden for the action before the control is looked at. The direction
    // argument is not used.
    UpdateDockedControls(Action);
    if (Action == dtUnDock) {
        if (std::find(docked_.begin(), docked_.end(), Control) != docked_.end()) Float(Control);
        return;
    }
    if (std::find(docked_.begin(), docked_.end(), Control) != docked_.end()) {
        Realign();
        return;
    }
    bool can_dock = true;
    // OnClientDockMoved may set can_dock to false to refuse the control.
    if (OnClientDockMoved) OnClientDockMoved(this, Control, can_dock);
    if (!can_dock) return;
    if (VisibleDockCount() == 0) ShowDockPanel(true, nullptr);
    Control->setParent(this);
    // The filter lets the control's show and hide events reach eventFilter, which realigns the
    // panel.
    Control->installEventFilter(this);
    docked_.emplace_back(Control);
    last_docked_ = Control;
    Control->show();
    if (OnClientDocked) OnClientDocked(this, Control);
    Realign();
}

void TVelmDockerPanel::Undock(QWidget* Control) {
    Control->removeEventFilter(this);
    // Whether this is the last visible control is decided before it leaves the list.
    const bool only = VisibleDockCount() == 1 && !Control->isHidden();
    std::erase(docked_, Control);
    if (OnClientUnDocked) OnClientUnDocked(this, Control);
    if (only) {
        ShowDockPanel(false, nullptr);
        last_docked_ = nullptr;
        AdjustAssociatedSplitter(dtUnDock);
    }
}

void TVelmDockerPanel::Float(QWidget* Control) {
    const QSize size = Control->size();
    QPoint at = Control->mapToGlobal(QPoint(0, 0));
    // For right and bottom panels, the floating window is moved left or up by its own size, so it
    // ends at the control's old left or top edge.
    if (direction_ == ddRight) at.rx() -= size.width();
    if (direction_ == ddBottom) at.ry() -= size.height();
    Undock(Control);
    // The docker's window must not keep a focus child inside the control that leaves it: once
    // the control is freed, that pointer would dangle (and the docker's own end read it).
    if (QWidget* focus = window()->focusWidget();
        focus && (focus == Control || Control->isAncestorOf(focus)))
        focus->clearFocus();
    // Qt::Tool with no parent makes the control a top-level tool window.
    Control->setParent(nullptr, Qt::Tool);
    Control->setGeometry(QRect(at, size));
    Control->show();
    Realign();
}

std::vector<QWidget*> TVelmDockerPanel::VisibleControls() const {
    std::vector<QWidget*> visible;
    for (const auto& control : docked_)
        if (control && !control->isHidden()) visible.push_back(control);
    return visible;
}

void TVelmDockerPanel::FitZones(int Count) {
    const int length = std::max(0, Length());
    if (Count <= 0) {
        zone_sizes_.clear();
        return;
    }
    const int sum = std::accumulate(zone_sizes_.begin(), zone_sizes_.end(), 0);
    // With a new count, or no stored sizes, the length is split evenly with remainders going to
    // later zones: 100 in three gives 33, 33, 34.
    if (static_cast<int>(zone_sizes_.size()) != Count || sum <= 0) {
        zone_sizes_.assign(Count, 0);
        for (int i = 0; i < Count; ++i)
            zone_sizes_[i] = (i + 1) * length / Count - i * length / Count;
        return;
    }
    if (sum == length) return;
    int placed = 0, before = 0;
    // Otherwise the stored sizes are scaled to the new length by their running sums, and the last
    // zone takes what is left: 50 and 50 scaled to 150 give 75 and 75.
    for (int i = 0; i < Count; ++i) {
        before += zone_sizes_[i];
        const int end = i + 1 == Count
                            ? length
                            : static_cast<int>(static_cast<long long>(before) * length / sum);
        zone_sizes_[i] = end - placed;
        placed = end;
    }
}

int TVelmDockerPanel::ZoneSplitterAt(QPoint Pos) const {
    const int along = Horizontal() ? Pos.y() : Pos.x();
    int end = 0;
    // The splitter of each zone except the last is that zone's final kZoneSplitterSize pixels.
    for (std::size_t i = 0; i + 1 < zone_sizes_.size(); ++i) {
        end += zone_sizes_[i];
        if (along >= end - kZoneSplitterSize && along < end) return static_cast<int>(i);
    }
    return -1;
}

void TVelmDockerPanel::MoveZoneSplitter(int Index, int Along) {
    if (Index < 0 || Index + 1 >= static_cast<int>(zone_sizes_.size())) return;
    int start = 0;
    for (int i = 0; i < Index; ++i) start += zone_sizes_[i];
    const int pair = zone_sizes_[Index] + zone_sizes_[Index + 1];
    const int g = tree_->GrabberSize();
    // The splitter's leading edge: past the first zone's band and clear of the second's.
    const int low = start + g + kZoneMinimum;
    const int high = start + pair - g - kZoneMinimum - kZoneSplitterSize;
    if (low > high) return;
    // The edge is clamped and the two zones keep their combined size; when no edge fits, nothing
    // changes. With a grabber size of 18 and the pair starting at 0, the edge can come no closer
    // to the start than 24.
    const int edge = std::clamp(Along, low, high);
    zone_sizes_[Index] = edge + kZoneSplitterSize - start;
    zone_sizes_[Index + 1] = pair - zone_sizes_[Index];
    Realign();
}

void TVelmDockerPanel::Realign() {
    // Controls destroyed while docked are dropped first, as the list holds QPointers.
    std::erase_if(docked_, [](const QPointer<QWidget>& c) { return c.isNull(); });
    const std::vector<QWidget*> visible = VisibleControls();
    if (visible.empty()) {
        zone_sizes_.clear();
        if (!isHidden()) ShowDockPanel(false, nullptr);
        AdjustAssociatedSplitter(dtUnDock);
        return;
    }
    if (isHidden()) ShowDockPanel(true, nullptr);
    const int g = tree_->GrabberSize();
    const int n = static_cast<int>(visible.size());
    FitZones(n);
    int start = 0;
    for (int i = 0; i < n; ++i) {
        // Each zone except the last gives up its final kZoneSplitterSize pixels. Each control
        // starts g pixels into its zone, below or to the right of its band.
        const int end = start + zone_sizes_[i] - (i + 1 < n ? kZoneSplitterSize : 0);
        if (Horizontal())
            visible[i]->setGeometry(0, start + g, width(), std::max(0, end - start - g));
        else
            visible[i]->setGeometry(start + g, 0, std::max(0, end - start - g), height());
        start += zone_sizes_[i];
    }
    AdjustAssociatedSplitter(dtDock);
    update();
}

// ---- docking by drag ----

bool TVelmDockerPanel::GetSiteInfo(QWidget* DockClient, QRect& InfluenceRect, QPoint MousePos) {
    // The influence rectangle is the panel's screen rectangle grown by 10 pixels on every side.
    // OnClientGetSiteInfo may change it or refuse the control.
    InfluenceRect = QRect(mapToGlobal(QPoint(0, 0)), size()).adjusted(-10, -10, 10, 10);
    bool can_dock = true;
    if (OnClientGetSiteInfo)
        OnClientGetSiteInfo(this, DockClient, InfluenceRect, MousePos, can_dock);
    return can_dock && InfluenceRect.contains(MousePos);
}

bool TVelmDockerPanel::DockOver(QWidget* Client, QRect& Preview) {
    bool can_dock = true;
    if (OnClientDockMoved) OnClientDockMoved(this, Client, can_dock);
    if (!can_dock) return false;
    Preview = DockPreviewRect();
    return true;
}

QRect TVelmDockerPanel::DockPreviewRect() const {
    QWidget* parent = parentWidget();
    if (!parent) return QRect(mapToGlobal(QPoint(0, 0)), size());
    const QSize client = parent->rect().size();
    const QRect panel = geometry();
    // Two corner points, the second one just outside the rectangle.
    QPoint a, b;
    // The preview covers a third of the parent's client area on the panel's side. The two corners
    // are put in order below, before the rectangle is made and mapped to the screen.
    switch (direction_) {
        case ddLeft:
            a = QPoint(0, 0), b = QPoint(client.width() / 3, panel.height());
            break;
        case ddTop:
            a = panel.topLeft(), b = QPoint(panel.width(), client.height() / 3);
            break;
        case ddBottom:
            a = QPoint(panel.left(), client.height() * 2 / 3);
            b = QPoint(rect().width(), client.height());
            break;
        case ddRight:
            // The right-hand third, from the points that mirror the left-hand docker's.
            a = QPoint(client.width() * 2 / 3, panel.height()), b = panel.topLeft();
            break;
    }
    const QPoint from(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    const QPoint to(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    return QRect(parent->mapToGlobal(from), QSize(to.x() - from.x(), to.y() - from.y()));
}

TVelmDockDrag::TVelmDockDrag(QWidget* Control)
    : control_(Control), preview_(std::make_unique<QRubberBand>(QRubberBand::Rectangle)) {}

TVelmDockDrag::~TVelmDockDrag() = default;

void TVelmDockDrag::MoveTo(QPoint ScreenPos) {
    target_ = nullptr;
    if (control_) {
        // The first panel whose window is visible and that accepts the control becomes the target,
        // and the preview follows it. With no target, the preview is hidden.
        for (TVelmDockerPanel* docker : TVelmDockerPanel::AllDockers()) {
            if (!docker->window()->isVisible()) continue;
            QRect influence, preview;
            if (docker->GetSiteInfo(control_, influence, ScreenPos) &&
                docker->DockOver(control_, preview)) {
                target_ = docker;
                preview_->setGeometry(preview);
                break;
            }
        }
    }
    preview_->setVisible(target_ != nullptr);
}

QRect TVelmDockDrag::PreviewRect() const {
    return target_ && preview_->isVisible() ? preview_->geometry() : QRect();
}

bool TVelmDockDrag::Drop(QPoint ScreenPos) {
    MoveTo(ScreenPos);
    preview_->hide();
    if (!control_) return false;
    auto* from = dynamic_cast<TVelmDockerPanel*>(control_->parentWidget());
    // Dropping on the panel that already holds the control changes nothing.
    if (target_ && from == target_) return true;
    if (from) from->DoDockAction(control_, dtUnDock, from->DockDirection());
    if (target_) {
        target_->DoDockAction(control_, dtDock, target_->DockDirection());
        return true;
    }
    // With no target, the control is undocked, left at the drop position, and false is returned.
    control_->move(ScreenPos);
    return false;
}

void TVelmDockerPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    tree_->Paint(p);
}

void TVelmDockerPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (VisibleDockCount() > 0) Realign();
}

void TVelmDockerPanel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !tree_->MousePress(Event->position().toPoint(), false))
        QWidget::mousePressEvent(Event);
}

void TVelmDockerPanel::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (!tree_->MousePress(Event->position().toPoint(), true))
        QWidget::mouseDoubleClickEvent(Event);
}

void TVelmDockerPanel::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !tree_->MouseRelease(Event->position().toPoint()))
        QWidget::mouseReleaseEvent(Event);
}

void TVelmDockerPanel::mouseMoveEvent(QMouseEvent* Event) {
    tree_->MouseMove(Event->position().toPoint());
    // The tree sees every move, with or without a button held, for hover, sizing and dragging.
    QWidget::mouseMoveEvent(Event);
}

void TVelmDockerPanel::leaveEvent(QEvent* Event) {
    tree_->MouseLeave();
    QWidget::leaveEvent(Event);
}

bool TVelmDockerPanel::eventFilter(QObject* Watched, QEvent* Event) {
    // Showing or hiding a docked control lays the panel out again; the event still goes on to the
    // base filter.
    if (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent) Realign();
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace pgh
