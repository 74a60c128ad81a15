#pragma once
// TVelmPageControl: a tab control whose pages cover its border: the page area is enlarged by 4
// pixels on the left and right and 6 at the top and bottom. Owned by its Qt parent.

#include <QTabWidget>

namespace pgh {

class TVelmPageControl : public QTabWidget {
  public:
    explicit TVelmPageControl(QWidget* Parent = nullptr);

    // The page area the control computes for its current size, enlarged as above.
    QRect DisplayRect() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void PlacePages();
};

class TPghPageControl : public TVelmPageControl {
    using TVelmPageControl::TVelmPageControl;
};

}  // namespace pgh
