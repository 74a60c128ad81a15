/*
 * Lays out the header band by hand instead of with a layout. Arrange places the title,
 * description, picture and bevel at fixed offsets. Every setter and every resize calls Arrange
 * again, because a label's size follows its text and font. The band takes the palette's highlight
 * colours, so the labels draw in highlighted text on a highlight background.
 */
#include "runtime/views/title_panel.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace pgh {

TVelmTitlePanel::TVelmTitlePanel(QWidget* Parent)
    : QWidget(Parent),
      title_(new QLabel(QStringLiteral("Application Module Title"), this)),
      description_(new QLabel(QStringLiteral("Module Description"), this)),
      picture_(new QLabel(this)),
      bevel_(new QFrame(this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    setPalette(pal);
    QFont bold = font();
    bold.setPointSize(12);
    bold.setBold(true);
    title_->setFont(bold);
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Sunken);
    // Puts the application's window icon in the picture before the first Arrange.
    SetGraphic({});
    setMinimumHeight(60);
    Arrange();
}

QString TVelmTitlePanel::Title() const {
    return title_->text();
}
void TVelmTitlePanel::SetTitle(const QString& Text) {
    title_->setText(Text);
    Arrange();
}
QString TVelmTitlePanel::Description() const {
    return description_->text();
}
void TVelmTitlePanel::SetDescription(const QString& Text) {
    description_->setText(Text);
    Arrange();
}
QFont TVelmTitlePanel::TitleFont() const {
    return title_->font();
}
void TVelmTitlePanel::SetTitleFont(const QFont& Font) {
    title_->setFont(Font);
    Arrange();
}
QFont TVelmTitlePanel::DescriptionFont() const {
    return description_->font();
}
void TVelmTitlePanel::SetDescriptionFont(const QFont& Font) {
    description_->setFont(Font);
    Arrange();
}

void TVelmTitlePanel::SetGraphic(const QPixmap& Graphic) {
    QPixmap shown = Graphic;
    // A null Graphic falls back to the window icon at 32 by 32; if that is null too, the label
    // shrinks to 0 by 0 and takes no room on the right.
    if (shown.isNull()) shown = QApplication::windowIcon().pixmap(32, 32);
    picture_->setPixmap(shown);
    picture_->resize(shown.isNull() ? QSize(0, 0) : shown.size());
    Arrange();
}

void TVelmTitlePanel::Arrange() {
    title_->adjustSize();
    description_->adjustSize();
    title_->move(16, 8);
    // The description goes 8 pixels below the title: a title at y 8 with height 20 has bottom 27,
    // so the description moves to y 36, indented to x 24.
    description_->move(24, title_->geometry().bottom() + 1 + 8);
    // The picture keeps a 16-pixel right margin and is centred vertically; the bevel below fills
    // the last 2 rows.
    picture_->move(width() - 16 - picture_->width(), (height() - picture_->height()) / 2);
    bevel_->setGeometry(0, height() - 2, width(), 2);
}

void TVelmTitlePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

}  // namespace pgh
