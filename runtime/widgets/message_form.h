#pragma once
// TMessageForm: the suite's message dialog. Built completely by its constructor (sizes follow
// the dialog font's average character, see message_form.cpp); shown modally by its owner, which
// frees it. Thread: the user-interface thread.
//
// Each button ends the dialog with its result plus 1000 while the "Do not show this dialog
// again." box is checked. Esc answers with the cancel button (Cancel, else No, else OK) and
// does nothing without one; closing the window answers mrCancel. Ctrl+C copies the dialog's
// text (see GetFormText).

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <string>

#include "runtime/services/msg_dlg_types.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace pgh {

class TMessageForm : public QDialog {
  public:
    TMessageForm(const QString& Msg, const QString& Caption, TPghMsgType DlgType,
                 TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox, const QString& IconName);

    int HelpContext = 0;
    std::string HelpFile;  // empty: the application's help

    // The button of that kind, null when the dialog has none.
    QPushButton* Button(TPghMsgDlgBtn Kind) const { return buttons_[Kind]; }
    QCheckBox* CheckBox() const { return check_; }  // null for cbsNone
    QPushButton* DefaultButton() const { return default_; }
    QPushButton* CancelButton() const { return cancel_; }
    // What a button answers now: its result plus the check box offset.
    int ResultOf(TPghMsgDlgBtn Kind) const;

    // The dialog as text: divider, caption, divider, message, divider, the button captions
    // (without "&", each followed by three blanks), divider; every part ends with a line break.
    QString GetFormText() const;
    // Beeps and puts GetFormText on the clipboard; throws std::runtime_error("Can not open
    // clipboard!") when the clipboard cannot be opened.
    void CopyToClipboard() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void Answer(TPghMsgDlgBtn Kind);

    QString message_;
    std::array<QPushButton*, kPghMsgDlgBtnCount> buttons_{};
    QCheckBox* check_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens help for a dialog's Help button: the application installs it (the help viewer of the
// program); without one the Help button does nothing. Returns the previous handler.
using TMessageHelpHandler = std::function<void(int HelpContext, const std::string& HelpFile)>;
TMessageHelpHandler SetMessageHelpHandler(TMessageHelpHandler Handler);

}  // namespace pgh
