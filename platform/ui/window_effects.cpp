#include "platform/ui/window_effects.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

namespace pgh::ui {

void SetWindowOpacityLevel(QWidget* window, int alpha) {
    if (window == nullptr) return;
    window->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

void AnimateWindow(QWidget* window, int duration_ms, unsigned flags) {
    if (window == nullptr) return;
    const bool hide = (flags & kAnimateHide) != 0;
    if (!(flags & kAnimateBlend) || duration_ms <= 0) {
        window->setVisible(!hide);
        return;
    }
    const qreal target = window->windowOpacity() > 0 ? window->windowOpacity() : 1.0;
    auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(duration_ms);
    fade->setStartValue(hide ? target : 0.0);
    fade->setEndValue(hide ? 0.0 : target);
    if (hide) {
        QObject::connect(fade, &QPropertyAnimation::finished, window, [window, target] {
            window->hide();
            window->setWindowOpacity(target);
        });
    } else {
        window->setWindowOpacity(0.0);
        window->show();
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool BringToForeground(QWidget* window) {
    if (window == nullptr) return false;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::processEvents();
    return window->isActiveWindow();
}

}  // namespace pgh::ui
