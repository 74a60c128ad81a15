#pragma once
// TForm_SelectIcon: the modal dialog that picks one icon of a library's icon list. Icon
// identifiers count from 1, image indices from 0. Thread: the user-interface thread.

#include <QDialog>
#include <cstdint>

class QListWidget;

namespace pgh {

struct TPghImageList;

class TForm_SelectIcon : public QDialog {
  public:
    TForm_SelectIcon(const TPghImageList& Images, QWidget* Owner);

    QListWidget* List() const { return list_; }
    // The chosen icon identifier: the selected index plus 1, 0 without a selection.
    std::int32_t IconID() const;

  private:
    QListWidget* list_;
};

// Shows the dialog over the active window; on OK stores the chosen identifier in IconID.
int ShowSelctResIconDialog(const TPghImageList& Images, std::int32_t& IconID);

}  // namespace pgh
