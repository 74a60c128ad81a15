#pragma once
// TPghPropertyDialog: the properties of one category, article or attachment ("属性"). Shows the
// name, type, address (the "pagehoard://" visit and path forms, selectable), size or contents,
// created and modified times, for an article its original address and attachment count, the
// comment, and the colour and icon of the resources that have them. Name, comment, colour and
// icon can be changed; OK stores the changes through the resource's own setters (so the
// library reports them to its views) and closes; Cancel stores nothing.
//
// A name that is refused (empty, or refused by the library) is reported through OnError and
// the dialog stays open with everything as the user left it; what was stored before the
// refusal is not undone, and nothing after it is stored.
//
// Holds a reference to the resource while it lives. Thread: the user-interface thread.

#include <QDialog>
#include <functional>

#include "runtime/model/resource_interfaces.h"
#include "runtime/views/image_list.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pgh {

class TPghPropertyDialog : public QDialog {
  public:
    explicit TPghPropertyDialog(IPghBaseResource* Res, QWidget* Parent = nullptr);
    ~TPghPropertyDialog() override;
    TPghPropertyDialog(const TPghPropertyDialog&) = delete;
    TPghPropertyDialog& operator=(const TPghPropertyDialog&) = delete;

    // Stores the changes; closes only when every one was stored.
    void accept() override;

    // The colour and icon the dialog will store (they change through the dialog's buttons).
    TColor Color() const { return color_; }
    void SetColor(TColor Color);
    std::int32_t IconID() const { return icon_id_; }
    void SetIconID(std::int32_t IconID);

    // How a refusal reaches the user; a message box over the dialog unless replaced.
    std::function<void(const QString& Message)> OnError;

  private:
    bool HasColorAndIcon() const;
    bool Store();
    void Fail(const QString& Message);
    void ChooseColor();
    void ChooseIcon();

    TPghResPtr res_;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QPushButton* color_button_ = nullptr;
    QLabel* icon_label_ = nullptr;
    TPghImageList icons_;  // the library's icons, for the icon row
    TColor color_ = 0;
    std::int32_t icon_id_ = 0;
};

}  // namespace pgh
