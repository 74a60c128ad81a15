/*
 * Shows a clipped item's full text in a tooltip-style label laid over the item. Pointer moves go
 * through PointerAt, which tracks the item under the pointer, decides whether its text is clipped,
 * and then shows the hint at once, starts the show timer or hides it. ShowHint places the label
 * and starts the hide timer. A right-button press on a clipped item shows the hint without delay
 * and keeps it through other input until that button is released. Wheel, key, focus loss and
 * window deactivation hide any hint the right button did not call up.
 */
#include "runtime/views/hint_check_list_box.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <stdexcept>

namespace pgh {

TVelmHintCheckListBox::TVelmHintCheckListBox(QWidget* Parent) : QListWidget(Parent) {
    setMouseTracking(true);
    show_timer_.setSingleShot(true);
    hide_timer_.setSingleShot(true);
    connect(&show_timer_, &QTimer::timeout, this, &TVelmHintCheckListBox::ShowHint);
    connect(&hide_timer_, &QTimer::timeout, this, &TVelmHintCheckListBox::HideHint);
    MakeHintWindow();
    ApplyExtent();
}

TVelmHintCheckListBox::~TVelmHintCheckListBox() {
    // The hint label is created without a parent as a top-level tooltip window, so the list has to
    // delete it itself.
    delete hint_;
}

QListWidgetItem* TVelmHintCheckListBox::AddItem(const QString& Text, bool Checked) {
    auto* item = new QListWidgetItem(Text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

void TVelmHintCheckListBox::MakeHintWindow() {
    // The label is rebuilt on each switch of ShowItemHint; with hints off hint_ stays null, which
    // makes PointerAt and ShowHint do nothing.
    delete hint_;
    hint_ = nullptr;
    if (!show_item_hint_) return;
    // The hint lies over the item under the pointer: it must take no input and no focus, or
    // the list would see the pointer leave and hide it at once.
    hint_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                    Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setAttribute(Qt::WA_ShowWithoutActivating);
    hint_->setFont(font());
    hint_->setAutoFillBackground(true);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->setForegroundRole(QPalette::ToolTipText);
}

void TVelmHintCheckListBox::SetShowItemHint(bool Value) {
    if (Value == show_item_hint_) return;
    show_item_hint_ = Value;
    show_timer_.stop();
    hide_timer_.stop();
    MakeHintWindow();
}

void TVelmHintCheckListBox::SetHorizontalExtent(int Value) {
    // Example: with a 200-pixel viewport, 0 and 201 are accepted, while 150 and -1 throw before
    // the stored value changes.
    if (Value < 0 || (Value > 0 && Value <= viewport()->width()))
        throw std::invalid_argument(
            "Property HorizontalExtent must be 0 or a value greater than ClientWidth");
    horizontal_extent_ = Value;
    ApplyExtent();
}

void TVelmHintCheckListBox::ApplyExtent() {
    setHorizontalScrollBarPolicy(horizontal_extent_ > 0 ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
    if (horizontal_extent_ > 0)
        horizontalScrollBar()->setRange(0, horizontal_extent_ - viewport()->width());
}

bool TVelmHintCheckListBox::HintVisible() const {
    return hint_ && hint_->isVisible();
}

int TVelmHintCheckListBox::ScrollOffset() const {
    return horizontalScrollBar()->value();
}

void TVelmHintCheckListBox::PointerAt(const QPoint& pos) {
    if (!hint_) return;
    pointer_ = pos;
    QListWidgetItem* item = itemAt(pos);
    const int index = item ? row(item) : -1;
    // Moves within the same item, or over empty space again, change nothing here, so a pending
    // show timer keeps running.
    if (index == hint_item_) return;
    hint_item_ = index;
    show_timer_.stop();
    if (index < 0) {
        clipped_ = false;
        HideHint();
        return;
    }
    const int width = QFontMetrics(hint_->font()).horizontalAdvance(item->text());
    const int scrolled = ScrollOffset();
    // The text counts as fitting when the list is unscrolled and the viewport is at least as wide
    // as the text, or when the text is narrower than the scroll offset. Example: a 250-pixel text
    // in a 200-pixel viewport at offset 0 is clipped; at offset 300 it counts as fitting.
    const bool fits = (scrolled == 0 && viewport()->width() >= width) || width < scrolled;
    clipped_ = !fits;
    if (!clipped_) {
        HideHint();
        return;
    }
    // A hint already shown moves to the new item at once; otherwise a zero ItemHintPause shows it
    // immediately and any other value waits that many milliseconds.
    if (HintVisible()) {
        HideHint();
        ShowHint();
    } else if (ItemHintPause == 0) {
        ShowHint();
    } else {
        show_timer_.start(ItemHintPause);
    }
}

void TVelmHintCheckListBox::ShowHint() {
    // The timer can fire after the items changed, so the stored index is checked against the
    // current count.
    if (!hint_ || hint_item_ < 0 || hint_item_ >= count()) return;
    QListWidgetItem* it = item(hint_item_);
    QString text = it->text();
    bool show = true;
    // OnShowHint may change the text shown or cancel the hint by clearing DoShow.
    if (OnShowHint) OnShowHint(this, text, show);
    if (!show) return;
    QListWidgetItem* under = itemAt(pointer_);
    // The pointer must still be over the same item when a delayed show fires; otherwise nothing is
    // shown.
    if (!under || row(under) != hint_item_) return;
    const QRect r = visualItemRect(it);
    hint_->setText(text);
    const int width = QFontMetrics(hint_->font()).horizontalAdvance(text);
    QPoint top_left = viewport()->mapToGlobal(r.topLeft());
    // The label is moved left by the scroll offset and up one pixel, and is one pixel taller than
    // the item.
    top_left -= QPoint(ScrollOffset(), 1);
    hint_->setGeometry(QRect(top_left, QSize(width, r.height() + 1)));
    hint_->show();
    hide_timer_.stop();
    // A zero ItemHintHidePause leaves the hint up until input or a pointer move hides it.
    if (ItemHintHidePause != 0) hide_timer_.start(ItemHintHidePause);
}

void TVelmHintCheckListBox::HideHint() {
    hide_timer_.stop();
    // Every hide ends a right-button hint, so the next input is handled as usual.
    by_right_button_ = false;
    if (hint_) hint_->hide();
}

void TVelmHintCheckListBox::HideOnInput() {
    if (HintVisible() && !by_right_button_) HideHint();
}

void TVelmHintCheckListBox::mouseMoveEvent(QMouseEvent* event) {
    PointerAt(event->position().toPoint());
    QListWidget::mouseMoveEvent(event);
}

void TVelmHintCheckListBox::mousePressEvent(QMouseEvent* event) {
    // A right press on a clipped item shows its hint at once and is not passed to the list; if the
    // hint is already up or the text fits, the press goes through HideOnInput and on to the list.
    if (event->button() == Qt::RightButton && !HintVisible()) {
        PointerAt(event->position().toPoint());
        if (clipped_) {
            show_timer_.stop();
            ShowHint();
            by_right_button_ = true;
            return;
        }
    }
    HideOnInput();
    QListWidget::mousePressEvent(event);
}

void TVelmHintCheckListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The release that ends a right-button hint hides it and is not passed on, just as its press
    // was not.
    if (event->button() == Qt::RightButton && by_right_button_) {
        HideHint();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void TVelmHintCheckListBox::wheelEvent(QWheelEvent* event) {
    HideOnInput();
    QListWidget::wheelEvent(event);
}

void TVelmHintCheckListBox::keyPressEvent(QKeyEvent* event) {
    HideOnInput();
    QListWidget::keyPressEvent(event);
}

void TVelmHintCheckListBox::leaveEvent(QEvent* event) {
    // Clearing hint_item_ makes the next move into the list treat its item as new, even when it is
    // the item just left.
    hint_item_ = -1;
    show_timer_.stop();
    HideHint();
    QListWidget::leaveEvent(event);
}

void TVelmHintCheckListBox::focusOutEvent(QFocusEvent* event) {
    HideOnInput();
    QListWidget::focusOutEvent(event);
}

void TVelmHintCheckListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && hint_) hint_->setFont(font());
    // The list's window losing the activation hides the hint (gaining it does not).
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) HideOnInput();
    QListWidget::changeEvent(event);
}

}  // namespace pgh
