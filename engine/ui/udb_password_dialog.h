#pragma once
// TUdbPasswordDialog: the modal "Database Login" window. Three edit fields of at most 40
// characters with their labels, "Database Password:" (hidden input), "User name:" and
// "User Password:" (hidden input), and the buttons "&OK" and "Cancel". Only the fields asked for
// are enabled; disabled ones are shown in the menu colour. The focus starts in the master key
// field when it is enabled, otherwise in the password field. Owned by its caller; GUI thread.

#include <QDialog>

#include "engine/crypto/login_dialog.h"

class QLineEdit;
class QPushButton;

namespace pgh {

// Installs this dialog as the engine's login dialog (SetUdbLoginDialogHook) and returns the hook
// it replaces. A program with a user interface calls it once, on its GUI thread; the dialog is
// shown only while a QApplication exists and only on its thread (otherwise the connect is
// cancelled, as without a user interface).
TUdbLoginDialogHook InstallUdbLoginDialog();

class TUdbPasswordDialog : public QDialog {
  public:
    // ask: TLoginAsk bits. Texts are in the system code page.
    TUdbPasswordDialog(const std::string& database_name, unsigned ask,
                       const std::string& master_key, const std::string& password,
                       const std::string& user_name, QWidget* parent = nullptr);

    std::string MasterKey() const;
    std::string Password() const;
    std::string UserName() const;

    QLineEdit* MasterKeyEdit() const { return master_key_; }
    QLineEdit* UserNameEdit() const { return user_name_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

  private:
    QLineEdit* master_key_;
    QLineEdit* user_name_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace pgh
