#pragma once
// TBalloonTip: the balloon tip window of ShowBalloonTip (window_helpers.h). A child of its
// control (a separate top-level tool-tip window on screen), freed with it.

#include <QWidget>

#include "runtime/services/msg_dlg_types.h"

class QLabel;
class QTimer;

namespace pgh {

class TBalloonTip : public QWidget {
  public:
    TBalloonTip(QWidget* control, TPghMsgType type, const QString& title, const QString& text);

    void SetColors(const QColor& back, const QColor& text);
    void SetDelays(int auto_pop_ms, int initial_ms);
    // Shows at a global position now (tracking), or arms showing while the mouse is over the
    // control.
    void TrackAt(QPoint global_position);
    void FollowControl();

    QString Title() const;
    QString Text() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Appear(QPoint global_position);

    QWidget* control_;
    QLabel* title_;
    QLabel* text_;
    QTimer* show_timer_;
    QTimer* pop_timer_;
    int auto_pop_ms_ = 0;
    int initial_ms_ = 0;
};

}  // namespace pgh
