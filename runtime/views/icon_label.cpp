/*
 * Paints the note box: a rounded frame filled with Color unless Transparent, the icon at IconRect
 * and the caption in TextRect. SetIcon and SetSystemIcon replace the pixmap and ask for a repaint.
 * When AutoSize is on, each paint first resizes the widget to fit the caption.
 */
#include "runtime/views/icon_label.h"

#include <QPainter>
#include <QStyle>

namespace pgh {

TVelmIconLabel::TVelmIconLabel(QWidget* Parent) : QWidget(Parent) {}

void TVelmIconLabel::SetIcon(const QPixmap& Icon) {
    icon_ = Icon;
    system_icon_ = siCustom;
    update();
}

void TVelmIconLabel::SetSystemIcon(TVelmSystemIcon Value) {
    system_icon_ = Value;
    QStyle::StandardPixmap which;
    switch (Value) {
        case siWarning:
            which = QStyle::SP_MessageBoxWarning;
            break;
        case siError:
            which = QStyle::SP_MessageBoxCritical;
            break;
        case siQuestion:
            which = QStyle::SP_MessageBoxQuestion;
            break;
        case siInformation:
            which = QStyle::SP_MessageBoxInformation;
            break;
        default:
            // siCustom, or any value not handled above, keeps the present pixmap: only
            // system_icon_ changes and no repaint is asked for.
            return;
    }
    icon_ = style()->standardIcon(which, nullptr, this).pixmap(32, 32);
    update();
}

int TVelmIconLabel::IconSize() const {
    // The size follows the pixmap's width: a 32-pixel system icon is drawn at 32 with itBigIcon
    // and at 16 with itSmallIcon.
    return icon_.width() / (IconType == itBigIcon ? 1 : 2);
}

QRect TVelmIconLabel::IconRect() const {
    const int m = Margin();
    return QRect(m + 2, m + 2, IconSize(), IconSize());
}

QRect TVelmIconLabel::TextRect() const {
    const int m = Margin();
    return QRect(QPoint(m + IconSize() + 6, m), QPoint(width() - 2 * m, height() - 2 * m));
}

void TVelmIconLabel::paintEvent(QPaintEvent*) {
    const int m = Margin();
    const int s = IconSize();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (WrapText ? Qt::TextWordWrap : 0);
    if (AutoSize()) {
        QRect text = TextRect();
        const QRect needed = fontMetrics().boundingRect(
            QRect(text.left(), text.top(), WrapText ? text.width() : 100000, 100000), flags,
            Caption);
        const int w = 2 * m + needed.right();
        // The height is the larger of the text bottom plus the margin and the icon's box; example:
        // RoundDegree 10 gives margin 3, so a 16-pixel icon needs at least 22.
        const int h = m + needed.bottom() < 2 * m + s ? 2 * m + s : needed.bottom() + m;
        if (w != width() || h != height()) resize(w, h);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(BorderColor);
    p.setBrush(Transparent ? QBrush(Qt::NoBrush) : QBrush(Color));
    // The half-pixel inset keeps the antialiased one-pixel border inside the widget; the corner
    // radius is half of RoundDegree.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RoundDegree / 2.0,
                      RoundDegree / 2.0);
    if (!icon_.isNull()) p.drawPixmap(IconRect(), icon_);
    p.setPen(palette().color(QPalette::WindowText));
    // TextDontClip lets a caption longer than TextRect draw past it when AutoSize is off.
    p.drawText(TextRect(), flags | Qt::TextDontClip, Caption);
}

}  // namespace pgh
