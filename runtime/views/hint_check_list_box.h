#pragma once
// TVelmHintCheckListBox: a check list box that shows the full text of an item in place, in a
// hint window over the item, when the item is clipped by the list's width. Owned by its Qt
// parent. Thread: the user-interface thread.

#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>

class QLabel;

namespace pgh {

class TVelmHintCheckListBox : public QListWidget {
  public:
    using TShowHintEvent = std::function<void(QObject* Sender, QString& Hint, bool& DoShow)>;

    explicit TVelmHintCheckListBox(QWidget* Parent = nullptr);
    ~TVelmHintCheckListBox() override;

    // Adds a checkable item.
    QListWidgetItem* AddItem(const QString& Text, bool Checked = false);

    int HorizontalExtent() const { return horizontal_extent_; }
    // 0, or more than the client width; anything else raises std::invalid_argument with the
    // component's message and keeps the old value.
    void SetHorizontalExtent(int Value);
    bool ShowItemHint() const { return show_item_hint_; }
    void SetShowItemHint(bool Value);

    std::uint16_t ItemHintPause = 800;
    std::uint16_t ItemHintHidePause = 3000;
    TShowHintEvent OnShowHint;

    // The hint window (null while item hints are off) and whether it is shown.
    QLabel* HintWindow() const { return hint_; }
    bool HintVisible() const;
    int HintItem() const { return hint_item_; }

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void PointerAt(const QPoint& pos);
    void ShowHint();
    void HideHint();
    void HideOnInput();
    int ScrollOffset() const;
    void ApplyExtent();
    void MakeHintWindow();

    int horizontal_extent_ = 0;
    bool show_item_hint_ = true;
    QLabel* hint_ = nullptr;
    QTimer show_timer_;
    QTimer hide_timer_;
    int hint_item_ = -1;  // the item under the pointer
    QPoint pointer_;      // the pointer's last position in the viewport
    bool clipped_ = false;
    bool by_right_button_ = false;
};

class TPghCheckListBox : public TVelmHintCheckListBox {
    using TVelmHintCheckListBox::TVelmHintCheckListBox;
};

}  // namespace pgh
