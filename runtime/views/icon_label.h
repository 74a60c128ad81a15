#pragma once
// TVelmIconLabel (alias TPghIconLabel): a note box: an icon and a text inside a rounded frame.
// The margin is (RoundDegree + 2) / 4, the icon is drawn at its own width (itBigIcon) or half
// of it (itSmallIcon) at (margin + 2, margin + 2), the text to its right. Owned by its Qt
// parent. Thread: the user-interface thread.

#include <QPixmap>
#include <QWidget>

namespace pgh {

enum TVelmSystemIcon : std::int32_t { siCustom, siWarning, siError, siQuestion, siInformation };
enum TVelmIconType : std::int32_t { itBigIcon, itSmallIcon };

class TVelmIconLabel : public QWidget {
  public:
    explicit TVelmIconLabel(QWidget* Parent = nullptr);

    QPixmap Icon() const { return icon_; }
    void SetIcon(const QPixmap& Icon);  // SystemIcon becomes siCustom
    TVelmSystemIcon SystemIcon() const { return system_icon_; }
    void SetSystemIcon(TVelmSystemIcon Value);  // siCustom loads none

    TVelmIconType IconType = itSmallIcon;
    int RoundDegree = 10;
    bool RoundRect = false;  // kept; the frame is always rounded
    QColor BorderColor{Qt::black};
    QColor Color{255, 255, 225};  // the tooltip background
    bool Transparent = false;
    bool WrapText = false;
    // Aligned to a side of its parent (a layout places it): AutoSize stays off.
    bool Aligned = false;
    bool AutoSize() const { return auto_size_ && !Aligned; }
    void SetAutoSize(bool Value) { auto_size_ = Value && !Aligned; }
    QString Caption;

    // The layout of the next paint.
    int Margin() const { return (RoundDegree + 2) / 4; }
    int IconSize() const;
    QRect IconRect() const;
    QRect TextRect() const;

  protected:
    void paintEvent(QPaintEvent* Event) override;

  private:
    QPixmap icon_;
    TVelmSystemIcon system_icon_ = siCustom;
    bool auto_size_ = false;
};

using TPghIconLabel = TVelmIconLabel;

}  // namespace pgh
