/*
 * Paints and drives a collapsible panel. paintEvent draws a title strip (colour, optional picture,
 * chevron, caption) above a content area. Toggle, reached by a click in the strip or by Space or
 * Enter, picks Close or Open from the current height. Close and Open record each direct child's
 * visibility, hide the children while resizing, optionally slide step by step with Delay between
 * steps, set the final height, call OnPanelOpenedClosed and restore the recorded visibility. While
 * closing slides, the snapshot taken at the start is painted in place of the children.
 */
#include "runtime/views/win_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionFocusRect>
#include <cstdlib>

namespace pgh {

QPixmap PanelChevron(const QString& Name) {
    // Up or down; brighter while the pointer is in the strip ("MOVE"/"M"); the title family
    // ("TITLE") is drawn on a round badge.
    const bool down = Name.endsWith("DOWN");
    const bool title = Name.startsWith("ICONTITLE");
    const bool hot = Name.contains("MOVE") || Name.startsWith("ICONTITLEM");
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (title) {
        p.setPen(Qt::NoPen);
        p.setBrush(hot ? QColor(255, 255, 255) : QColor(225, 235, 250));
        p.drawEllipse(QRectF(0.5, 0.5, 17, 17));
    }
    const QColor ink = title ? QColor(0, 70, 160) : (hot ? QColor(255, 230, 120) : Qt::white);
    p.setPen(QPen(ink, 2));
    // Two chevrons at rows 5 and 9, each 4 pixels tall; for a down chevron at row 5 the tip is at
    // 9 and the ends at 5.
    for (int y : {5, 9}) {
        const int tip = down ? y + 4 : y;
        const int base = down ? y : y + 4;
        p.drawPolyline(QPolygon({QPoint(5, base), QPoint(9, tip), QPoint(13, base)}));
    }
    return pixmap;
}

TVelmWinPanel::TVelmWinPanel(QWidget* Parent) : QWidget(Parent) {
    // Strong focus lets Space and Enter reach keyPressEvent; mouse tracking delivers moves without
    // a pressed button, so the chevron can light up.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    TitleFont.setBold(true);
    setAutoFillBackground(false);
}

void TVelmWinPanel::SetTitleHeight(int Value) {
    title_height_ = Value;
    update();
}

void TVelmWinPanel::SetContentColor(const QColor& Color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Color);
    setPalette(pal);
}

void TVelmWinPanel::SetPanelStatus(TPanelStatus Value) {
    if (Value == status_) return;
    status_ = Value;
    ContentPanelOutIn(Value);
}

void TVelmWinPanel::ContentPanelOutIn(TPanelStatus Status) {
    if (Status == dtClosed)
        Close();
    else
        Open();
}

// Pumps events in slices of at most 5 ms until Ms has passed. The body runs at least once, so
// Delay(0) still lets events run, and the returned time can exceed Ms.
int TVelmWinPanel::Delay(int Ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < Ms);
    return static_cast<int>(timer.elapsed());
}

void TVelmWinPanel::Toggle() {
    if (sliding_) return;
    // A height more than 4 pixels from the title height counts as open. This calls
    // ContentPanelOutIn directly, so status_ keeps its value, and a request during a slide is
    // ignored.
    ContentPanelOutIn(std::abs(height() - title_height_) > 4 ? dtClosed : dtOpened);
}

void TVelmWinPanel::RememberChildren() {
    visible_.clear();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        visible_[child] = !child->isHidden();
}

void TVelmWinPanel::RestoreChildren() {
    // Only widgets that are still direct children are touched, since events run during a slide can
    // remove a child.
    for (auto [child, visible] : visible_)
        if (findChildren<QWidget*>(Qt::FindDirectChildrenOnly).contains(child))
            child->setVisible(visible);
}

void TVelmWinPanel::Close() {
    RememberChildren();
    // The snapshot covers the content below the strip and is taken before the children are hidden,
    // so the slide shows them as they were.
    snapshot_ = grab(QRect(0, title_height_, width(), std::max(0, height() - title_height_)));
    for (auto [child, visible] : visible_) child->hide();
    if (AinmateEffect) {
        sliding_ = true;
        // Each step shrinks 1 pixel more than the last. With title height 20 and height 60 the
        // steps give 50, 39 and 27; then 17 < 21 ends the loop, and the final resize sets 21.
        for (int i = 0;; ++i) {
            resize(width(), height() - 10 - i);
            repaint();
            Delay(ScrollDelay);
            if (!(height() - 10 >= title_height_ + 1 && height() > title_height_)) break;
        }
        sliding_ = false;
    }
    resize(width(), title_height_ + 1);
    closed_ = true;
    if (OnPanelOpenedClosed) OnPanelOpenedClosed(this, dtClosed);
    RestoreChildren();
    update();
}

void TVelmWinPanel::Open() {
    RememberChildren();
    if (AinmateEffect) {
        for (auto [child, visible] : visible_) child->hide();
        sliding_ = true;
        // Each step grows 1 pixel more than the last. From 21 toward a content height of 60 the
        // steps give 31, 42 and 56; 56 + 10 exceeds 60, so the loop stops without overshooting,
        // and the resize sets 60.
        for (int i = 0;; ++i) {
            resize(width(), height() + 10 + i);
            repaint();
            Delay(ScrollDelay);
            if (content_height_ < height() + 10 || height() >= content_height_) break;
        }
        sliding_ = false;
    }
    resize(width(), content_height_);
    closed_ = false;
    if (OnPanelOpenedClosed) OnPanelOpenedClosed(this, dtOpened);
    RestoreChildren();
    update();
}

QString TVelmWinPanel::ChevronName() const {
    const bool open = std::abs(height() - title_height_) > 4;
    QString name = TitlePanel ? "ICONTITLE" : "ICON";
    if (pointer_in_title_) name += TitlePanel ? "M" : "MOVE";
    return name + (open ? "UP" : "DOWN");
}

void TVelmWinPanel::PaintTitle(QPainter& Painter) {
    QPixmap strip(width(), title_height_);
    strip.fill(TitleColor);
    // The parent is painted into the strip only when a title picture exists, so the picture's
    // transparent parts show what lies behind the panel.
    if (!TitleImageOpened.isNull() || !TitleImageClosed.isNull()) PaintParentBehind(strip);
    {
        QPainter p(&strip);
        const QPixmap& image = closed_ ? TitleImageClosed : TitleImageOpened;
        if (!image.isNull()) p.drawPixmap(strip.rect(), image);
        const QPixmap chevron = PanelChevron(ChevronName());
        p.drawPixmap(width() - chevron.width() * 4 / 3, (title_height_ - chevron.height()) / 2,
                     chevron);
        p.setFont(TitleFont);
        p.setPen(TitleFontColor);
        p.drawText(QRect(1, 0, width() - 1, title_height_), Qt::AlignVCenter | Qt::AlignLeft,
                   Caption);
    }
    Painter.drawPixmap(0, 0, strip);
}

void TVelmWinPanel::PaintParentBehind(QPixmap& Strip) {
    QWidget* parent = parentWidget();
    // A parent that paints a panel (or paints it again while it is painted) would recurse.
    static bool painting = false;
    if (!parent || painting) return;
    const QRect behind = QRect(pos(), Strip.size()) & parent->rect();
    if (behind.isEmpty()) return;
    painting = true;
    parent->render(&Strip, behind.topLeft() - pos(), QRegion(behind),
                   QWidget::DrawWindowBackground);
    painting = false;
}

void TVelmWinPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintTitle(p);
    const QRect content(0, title_height_, width(), height() - title_height_);
    p.fillRect(content, palette().color(QPalette::Window));
    if (AroundBorder > 0) {
        p.setPen(QPen(TitleColor, AroundBorder));
        p.setBrush(Qt::NoBrush);
        p.drawRect(content.adjusted(0, 0, -AroundBorder, -AroundBorder));
    }
    const QRect inner = content.adjusted(AroundBorder, AroundBorder, -AroundBorder, -AroundBorder);
    if (sliding_ && !snapshot_.isNull()) {
        // The snapshot's source row grows as the panel shrinks. Content height 60, border 1 and
        // height 39 give row 22, so the lower content stays visible and the top slides under the
        // strip.
        const int from = content_height_ + AroundBorder - height();
        p.drawPixmap(inner.topLeft(), snapshot_,
                     QRect(AroundBorder, std::max(0, from), inner.width(), inner.height()));
    } else if (!ContentImage.isNull()) {
        p.drawPixmap(inner, ContentImage);
    }
    if (hasFocus() && !sliding_) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = QRect(1, 1, width() - 2, title_height_ - 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void TVelmWinPanel::resizeEvent(QResizeEvent* Event) {
    // Keeps the open height at least 20 pixels above the title height, so Open always has content
    // to show.
    if (content_height_ < title_height_ + 20) content_height_ = title_height_ + 20;
    QWidget::resizeEvent(Event);
}

void TVelmWinPanel::mousePressEvent(QMouseEvent* Event) {
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && QRect(0, 0, width(), title_height_).contains(pos))
        Toggle();
}

void TVelmWinPanel::mouseMoveEvent(QMouseEvent* Event) {
    const bool in_title = Event->position().y() < title_height_;
    setCursor(in_title ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (in_title != pointer_in_title_) {
        pointer_in_title_ = in_title;
        update(0, 0, width(), title_height_);
    }
}

void TVelmWinPanel::leaveEvent(QEvent*) {
    unsetCursor();
    if (pointer_in_title_) {
        pointer_in_title_ = false;
        update(0, 0, width(), title_height_);
    }
}

void TVelmWinPanel::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Space || Event->key() == Qt::Key_Return ||
        Event->key() == Qt::Key_Enter)
        Toggle();
    else
        QWidget::keyPressEvent(Event);
}

void TVelmWinPanel::focusInEvent(QFocusEvent*) {
    update(0, 0, width(), title_height_);
}
void TVelmWinPanel::focusOutEvent(QFocusEvent*) {
    update(0, 0, width(), title_height_);
}

}  // namespace pgh
