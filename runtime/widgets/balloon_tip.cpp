/*
 * Builds a frameless tool-tip window owned by its control, with an optional standard icon and a
 * bold title on the top row and wrapped, centred text below. Two single-shot timers drive it.
 * pop_timer_ hides the window once the auto-pop delay has passed after it appears. show_timer_,
 * wired only by FollowControl, shows the window centred on the control once the initial delay has
 * passed after the mouse enters. TrackAt shows it at once at a given point, while the enter and
 * leave handling exists only after FollowControl has been called.
 */
#include "runtime/widgets/balloon_tip.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

namespace pgh {

// The labels and timers are children of this window and are freed with it, and the window is freed
// with control.
TBalloonTip::TBalloonTip(QWidget* control, TPghMsgType type, const QString& title,
                         const QString& text)
    : QWidget(control, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      control_(control),
      title_(new QLabel(title, this)),
      text_(new QLabel(text, this)),
      show_timer_(new QTimer(this)),
      pop_timer_(new QTimer(this)) {
    setObjectName("BalloonTip");
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window takes no mouse input, so mouse events reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    title_->setObjectName("Title");
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    text_->setObjectName("Text");
    text_->setTextFormat(Qt::PlainText);  // no prefix or markup processing
    text_->setWordWrap(true);

    auto* layout = new QGridLayout(this);
    // -1 means no icon: pghConfirmation keeps it, so a confirmation tip shows only title and text,
    // while mtCustom borrows the information icon.
    int icon_kind = -1;
    switch (type) {
        case pghInformation:
        case mtCustom:
            icon_kind = QStyle::SP_MessageBoxInformation;
            break;
        case pghWarning:
            icon_kind = QStyle::SP_MessageBoxWarning;
            break;
        case pghError:
            icon_kind = QStyle::SP_MessageBoxCritical;
            break;
        case pghConfirmation:
            break;
    }
    if (icon_kind >= 0) {
        auto* icon = new QLabel(this);
        icon->setObjectName("Icon");
        const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
        icon->setPixmap(style()->standardIcon(QStyle::StandardPixmap(icon_kind)).pixmap(size));
        layout->addWidget(icon, 0, 0);
    }
    layout->addWidget(title_, 0, 1);
    // The text spans both columns of the second row, under the icon and the title.
    layout->addWidget(text_, 1, 0, 1, 2);
    text_->setAlignment(Qt::AlignCenter);

    show_timer_->setSingleShot(true);
    pop_timer_->setSingleShot(true);
    // Only pop_timer_ gets a handler here; show_timer_ is connected in FollowControl.
    connect(pop_timer_, &QTimer::timeout, this, &QWidget::hide);
}

void TBalloonTip::SetColors(const QColor& back, const QColor& text) {
    QPalette p = palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, text);
    setPalette(p);
}

void TBalloonTip::SetDelays(int auto_pop_ms, int initial_ms) {
    // Negative delays become 0, and an auto-pop of 0 leaves the tip on screen until something
    // hides it.
    auto_pop_ms_ = auto_pop_ms > 0 ? auto_pop_ms : 0;
    initial_ms_ = initial_ms > 0 ? initial_ms : 0;
}

void TBalloonTip::Appear(QPoint global_position) {
    // The size is fitted before moving, so global_position becomes the top-left corner of the
    // fitted window.
    adjustSize();
    move(global_position);
    show();
    raise();
    // Starting the timer again restarts the countdown, so each Appear gives the full auto-pop
    // time.
    if (auto_pop_ms_ > 0) pop_timer_->start(auto_pop_ms_);
}

void TBalloonTip::TrackAt(QPoint global_position) {
    Appear(global_position);
}

void TBalloonTip::FollowControl() {
    control_->installEventFilter(this);
    // The size is fitted first because the offset uses width() and height(): a 200x60 tip over a
    // control centred at (500,300) goes to (400,270).
    connect(show_timer_, &QTimer::timeout, this, [this] {
        adjustSize();
        const QPoint centre = control_->mapToGlobal(control_->rect().center());
        Appear(centre - QPoint(width() / 2, height() / 2));
    });
}

bool TBalloonTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_) {
        if (event->type() == QEvent::Enter) {
            // Enter restarts the initial delay, and Leave cancels a pending show and hides a tip
            // already on screen.
            show_timer_->start(initial_ms_);
        } else if (event->type() == QEvent::Leave) {
            show_timer_->stop();
            hide();
        }
    }
    // The event is passed on, so the control still handles its own enter and leave events.
    return QWidget::eventFilter(watched, event);
}

QString TBalloonTip::Title() const {
    return title_->text();
}

QString TBalloonTip::Text() const {
    return text_->text();
}

}  // namespace pgh
