/*
 * Builds a modal dialog that shows one icon-mode list item per image in the list, each labelled
 * with its 1-based number, and ShowSelctResIconDialog runs it. The selected item's row plus 1 is
 * the icon identifier, so row 0 is icon 1 and 0 is left to mean no choice. OK, or a double-click
 * on a selected item, accepts the dialog, and only then is the caller's identifier written.
 */
#include "runtime/views/select_icon_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "runtime/views/image_list.h"

namespace pgh {

TForm_SelectIcon::TForm_SelectIcon(const TPghImageList& Images, QWidget* Owner)
    : QDialog(Owner), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("选择图标"));
    resize(401, 263);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("选择图标"), this);
    caption->setAutoFillBackground(true);
    layout->addWidget(caption);
    list_->setViewMode(QListView::IconMode);
    list_->setMovement(QListView::Static);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setToolTip(QStringLiteral("Index"));
    // Item i shows image i with the text i + 1, so the fourth image reads "4".
    for (std::size_t i = 0; i < Images.Images.size(); ++i)
        new QListWidgetItem(QIcon(QPixmap::fromImage(Images.Images[i])),
                            QString::asprintf("%d", int(i) + 1), list_);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts only when the item is also selected, which is the same condition
    // IconID checks.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && item->isSelected()) accept();
    });
    layout->addWidget(buttons);
}

std::int32_t TForm_SelectIcon::IconID() const {
    QListWidgetItem* item = list_->currentItem();
    return item && item->isSelected() ? list_->row(item) + 1 : 0;
}

int ShowSelctResIconDialog(const TPghImageList& Images, std::int32_t& IconID) {
    TForm_SelectIcon dialog(Images, QApplication::activeWindow());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->geometry().center() - dialog.rect().center());
    const int result = dialog.exec();
    // On Cancel or close, IconID keeps the caller's value; OK with nothing selected stores 0.
    if (result == QDialog::Accepted) IconID = dialog.IconID();
    return result;
}

}  // namespace pgh
