#include "runtime/views/docker_panel.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <cmath>

namespace pgh {

// ---- TVelmDockTree ----

TVelmDockTree::TVelmDockTree(TVelmDockerPanel* Docker)
    : docker_(Docker),
      start_(Docker->palette().color(QPalette::Button)),
      end_(Docker->palette().color(QPalette::Button)) {}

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
    return h < 4 ? 11 : h + 7;
}

bool TVelmDockTree::HorizontalBands() const {
    return docker_->DockDirection() == ddLeft || docker_->DockDirection() == ddRight;
}

QRect TVelmDockTree::BandRect(QWidget* Control) const {
    const QRect c = Control->geometry();
    const int g = GrabberSize();
    return HorizontalBands() ? QRect(c.left(), c.top() - g, c.width(), g)
                             : QRect(c.left() - g, c.top(), g, c.height());
}

QRect TVelmDockTree::CloseButtonRect(const QRect& Band) const {
    // Edges as left, top, right, bottom with the right and bottom edges outside the button.
    const int c = GrabberSize() - 4;
    int left, top, right, bottom;
    if (HorizontalBands()) {
        const int band_right = Band.left() + Band.width();
        left = std::max(band_right - c - 6, Band.left() + 3);
        top = Band.top() + 3;
        right = band_right - 3;
        bottom = Band.top() + c + 1;
    } else {
        left = Band.left() + 4;
        top = Band.top() + 3;
        right = Band.left() + c + 1;
        bottom = std::min(Band.top() + c, Band.top() + Band.height() - 3);
    }
    return QRect(left, top, right - left, bottom - top);
}

QString TVelmDockTree::FittedCaption(QWidget* Control) const {
    QString text = Control->toolTip();
    if (text.isEmpty() || qobject_cast<QDialog*>(Control)) text = Control->windowTitle();
    const QRect band = BandRect(Control);
    const int room =
        HorizontalBands() ? band.width() - GrabberSize() - 11 : band.height() - GrabberSize() - 1;
    const QFontMetrics metrics(font_);
    if (metrics.horizontalAdvance(text) <= room) return text;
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
            return from + static_cast<int>(std::lround(i * (to - from) / 256.0));
        };
        const QColor stripe(channel(start_.red(), end_.red()),
                            channel(start_.green(), end_.green()),
                            channel(start_.blue(), end_.blue()));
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
        Painter.translate(band.left() + 3 + metrics.ascent(), band.bottom() - 5);
        Painter.rotate(-90);
        Painter.drawText(0, 0, caption);
        Painter.restore();
    }
    const QRect button = CloseButtonRect(band);
    const bool pressed = pressed_close_ == Control;
    const bool hot = hot_close_ == Control;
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
    if (!control) return false;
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
    return true;
}

bool TVelmDockTree::MouseRelease(QPoint Pos) {
    QWidget* control = pressed_close_;
    pressed_close_ = nullptr;
    if (!control) return false;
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
    QWidget* control = ControlAtBand(Pos);
    QWidget* over = control && CloseButtonRect(BandRect(control)).contains(Pos) ? control : nullptr;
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
    setMouseTracking(true);
}

TVelmDockerPanel::~TVelmDockerPanel() = default;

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
    if (!Show && VisibleDockCount() > 1) return;
    const QSize parent_size = parentWidget() ? parentWidget()->contentsRect().size() : size();
    if (Horizontal()) {
        if (!Show)
            resize(0, height());
        else if (width() < 1)
            resize(parent_size.width() / 3, height());
    } else {
        if (!Show)
            resize(width(), 0);
        else if (height() < 1)
            resize(width(), parent_size.height() / 3);
    }
    setVisible(Show);
    if (Show && Control) Control->show();
}

void TVelmDockerPanel::AdjustAssociatedSplitter(TVelmDockType Action) {
    if (!AutoAdjustSplitter || !splitter_) return;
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
    UpdateDockedControls(Action);
    if (Action == dtUnDock) {
        if (std::find(docked_.begin(), docked_.end(), Control) != docked_.end()) Float(Control);
        return;
    }
    bool can_dock = true;
    if (OnClientDockMoved) OnClientDockMoved(this, Control, can_dock);
    if (!can_dock) return;
    if (VisibleDockCount() == 0) ShowDockPanel(true, nullptr);
    Control->setParent(this);
    Control->installEventFilter(this);
    docked_.emplace_back(Control);
    last_docked_ = Control;
    Control->show();
    if (OnClientDocked) OnClientDocked(this, Control);
    Realign();
}

void TVelmDockerPanel::Undock(QWidget* Control) {
    Control->removeEventFilter(this);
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
    if (direction_ == ddRight) at.rx() -= size.width();
    if (direction_ == ddBottom) at.ry() -= size.height();
    Undock(Control);
    Control->setParent(nullptr, Qt::Tool);
    Control->setGeometry(QRect(at, size));
    Control->show();
    Realign();
}

void TVelmDockerPanel::Realign() {
    std::erase_if(docked_, [](const QPointer<QWidget>& c) { return c.isNull(); });
    std::vector<QWidget*> visible;
    for (const auto& control : docked_)
        if (!control->isHidden()) visible.push_back(control);
    if (visible.empty()) {
        if (!isHidden()) ShowDockPanel(false, nullptr);
        AdjustAssociatedSplitter(dtUnDock);
        return;
    }
    if (isHidden()) ShowDockPanel(true, nullptr);
    const int g = tree_->GrabberSize();
    const int n = static_cast<int>(visible.size());
    for (int i = 0; i < n; ++i) {
        if (Horizontal()) {
            const int top = i * height() / n, bottom = (i + 1) * height() / n;
            visible[i]->setGeometry(0, top + g, width(), std::max(0, bottom - top - g));
        } else {
            const int left = i * width() / n, right = (i + 1) * width() / n;
            visible[i]->setGeometry(left + g, 0, std::max(0, right - left - g), height());
        }
    }
    AdjustAssociatedSplitter(dtDock);
    update();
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
    QWidget::mouseMoveEvent(Event);
}

void TVelmDockerPanel::leaveEvent(QEvent* Event) {
    tree_->MouseLeave();
    QWidget::leaveEvent(Event);
}

bool TVelmDockerPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent) Realign();
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace pgh
