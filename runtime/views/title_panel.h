#pragma once
// TVelmTitlePanel: the header band of a dialog or wizard page: a bold title, a description
// under it, the application's icon (or Graphic) on the right and a bevel line at the bottom.
// Owned by its Qt parent. Thread: the user-interface thread.

#include <QWidget>

class QFrame;
class QLabel;

namespace pgh {

class TVelmTitlePanel : public QWidget {
  public:
    explicit TVelmTitlePanel(QWidget* Parent = nullptr);

    QString Title() const;
    void SetTitle(const QString& Text);
    QString Description() const;
    void SetDescription(const QString& Text);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& Font);
    QFont DescriptionFont() const;
    void SetDescriptionFont(const QFont& Font);
    // A picture in place of the application's icon; a null pixmap restores the icon.
    void SetGraphic(const QPixmap& Graphic);
    bool TransparentImage = false;

    QLabel* TitleLabel() const { return title_; }
    QLabel* DescriptionLabel() const { return description_; }
    QLabel* Picture() const { return picture_; }
    QFrame* Bevel() const { return bevel_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Arrange();

    QLabel* title_;
    QLabel* description_;
    QLabel* picture_;
    QFrame* bevel_;
};

class TPghTitlePanel : public TVelmTitlePanel {
    using TVelmTitlePanel::TVelmTitlePanel;
};

}  // namespace pgh
