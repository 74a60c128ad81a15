/*
 * Draws a clickable text label whose colour follows the pointer and the button through SetCurrent,
 * which repaints only when the colour really changes. The mouse, key and focus handlers set the
 * hover_ and pressed_ flags. PaintFont turns those flags into the underline, and Release decides
 * whether Href is opened. ApplyAutoSize runs after every text, font or bitmap change while auto
 * size is on.
 */
#include "runtime/views/link_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyleOptionFocusRect>

#include "runtime/network/web_access.h"

namespace pgh {

TVelmLinkLabel::TVelmLinkLabel(QWidget* Parent) : QWidget(Parent) {
    resize(55, 14);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TVelmLinkLabel::SetText(const QString& Text) {
    text_ = Text;
    ApplyAutoSize();
    update();
}

void TVelmLinkLabel::SetLabelFont(const QFont& Font) {
    setFont(Font);
    ApplyAutoSize();
    update();
}

void TVelmLinkLabel::SetBitmap(const QPixmap& Bitmap) {
    bitmap_ = Bitmap;
    ApplyAutoSize();
    update();
}

void TVelmLinkLabel::SetAutoSize(bool Value) {
    auto_size_ = Value;
    ApplyAutoSize();
}

void TVelmLinkLabel::SetFontColor(const QColor& Color) {
    // While hovered or pressed, the colour is only shown, not stored, so the next leave or release
    // brings back the earlier rest colour.
    if (!hover_ && !pressed_) NotPressedColor = Color;
    SetCurrent(Color);
}

void TVelmLinkLabel::SetCurrent(const QColor& Color) {
    if (current_ == Color) return;
    current_ = Color;
    update();
}

void TVelmLinkLabel::ApplyAutoSize() {
    if (!auto_size_) return;
    const QFont f = font();
    QString measured = text_;
    // Italic fonts other than that family get one comma's advance added to the measured width.
    if (f.italic() && f.family() != "MS Sans Serif") measured += ",";
    const QFontMetrics metrics(f);
    constexpr int kBorder = 1;  // the system's border width and height
    int w = metrics.horizontalAdvance(measured) + kBorder;
    int h = metrics.height() + kBorder;
    // Example: text 40 wide, font height 13 and a 16 by 16 bitmap give a width of 40 + 1 + 16 + 2
    // = 59 and a height of max(14, 18) = 18.
    if (!bitmap_.isNull()) {
        w += bitmap_.width() + 2;
        if (bitmap_.height() + 2 > h) h = bitmap_.height() + 2;
    }
    resize(w, h);
}

QFont TVelmLinkLabel::PaintFont() const {
    QFont f = font();
    const bool active = hover_ || pressed_;
    if (UnderLineType == ultAddUnderLine) f.setUnderline(active);
    if (UnderLineType == ultRemoveUnderLine) f.setUnderline(!active);
    return f;
}

void TVelmLinkLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Painting order: the background unless Transparent, then the OnPaint hook, then the focus
    // frame, then the text on top of them all.
    if (!Transparent) p.fillRect(rect(), Color);
    if (OnPaint) OnPaint(this, p);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
    p.setFont(PaintFont());
    p.setPen(current_);
    int x = 1;
    if (!bitmap_.isNull()) {
        p.drawPixmap(1, (height() - bitmap_.height()) / 2, bitmap_);
        x = bitmap_.width() + 2;
    }
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void TVelmLinkLabel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    pressed_ = true;
    SetCurrent(PressedColor);
}

void TVelmLinkLabel::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (Event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) {
        // While the left or middle button is held, the colour tracks whether the pointer is still
        // inside: dragging out shows the rest colour, and dragging back shows the pressed one.
        SetCurrent(rect().contains(pos) ? PressedColor : NotPressedColor);
    } else {
        hover_ = true;
        SetCurrent(OverColor);
    }
    if (StatusBar && pos.x() <= width() && pos.y() <= height()) StatusBar->showMessage(Href);
}

void TVelmLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    Release(Event->button(), Event->position().toPoint());
}

void TVelmLinkLabel::Release(Qt::MouseButton Button, QPoint Pos) {
    pressed_ = false;
    SetCurrent(NotPressedColor);
    // repaint draws the rest colour at once, and processEvents lets pending events run before the
    // page is opened.
    repaint();
    QApplication::processEvents();
    // The edge row and column count as inside. A release after dragging out opens nothing.
    const bool inside = Pos.x() >= 0 && Pos.x() <= width() && Pos.y() >= 0 && Pos.y() <= height();
    if (Button == Qt::LeftButton && inside && !Href.isEmpty()) VisitWebpage(Href.toStdString());
}

void TVelmLinkLabel::leaveEvent(QEvent*) {
    hover_ = false;
    // A disabled label keeps whatever colour it had.
    if (isEnabled()) SetCurrent(NotPressedColor);
}

void TVelmLinkLabel::keyPressEvent(QKeyEvent* Event) {
    // Enter passes the point (1, 1), which is always inside, so it opens Href whenever Href is not
    // empty.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        Release(Qt::LeftButton, QPoint(1, 1));
    else
        QWidget::keyPressEvent(Event);
}

void TVelmLinkLabel::focusInEvent(QFocusEvent*) {
    if (StatusBar) {
        saved_status_ = StatusBar->currentMessage();
        StatusBar->showMessage(Href);
    }
    if (OnEnter) OnEnter(this);
    update();
}

void TVelmLinkLabel::focusOutEvent(QFocusEvent*) {
    // The saved text comes back only if the bar still shows Href, so a message set in the meantime
    // is kept.
    if (StatusBar && StatusBar->currentMessage() == Href) StatusBar->showMessage(saved_status_);
    hover_ = pressed_ = false;
    SetCurrent(NotPressedColor);
    if (OnExit) OnExit(this);
    update();
}

}  // namespace pgh
