#include "runtime/views/page_control.h"

#include <QStackedWidget>

namespace pgh {

TVelmPageControl::TVelmPageControl(QWidget* Parent) : QTabWidget(Parent) {}

QRect TVelmPageControl::DisplayRect() const {
    auto* stack = findChild<QStackedWidget*>();
    if (!stack) return {};
    return stack->geometry();
}

void TVelmPageControl::PlacePages() {
    auto* stack = findChild<QStackedWidget*>();
    if (!stack) return;
    // Where the tab widget's own layout put the pages, grown over the frame.
    QRect r = stack->geometry();
    if (r.isValid()) stack->setGeometry(r.adjusted(-4, -6, 4, 6));
}

void TVelmPageControl::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    PlacePages();
}

void TVelmPageControl::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    PlacePages();
}

}  // namespace pgh
