#pragma once
// TPghAboutBox: the suite's about box (product, version, this system). Modal, freed by whoever
// shows it. Thread: the user-interface thread.

#include <QDialog>

namespace pgh {

class TPghAboutBox : public QDialog {
  public:
    explicit TPghAboutBox(QWidget* parent = nullptr);
};

}  // namespace pgh
