#pragma once
// TPghOptionsDialog: the suite's options, one page per group of settings:
//   "常规"        Settings\General "SearchPath", "CurrentLibrary", "DownloadAttas", "AttaList";
//                 Settings\BaseData "HtmlTags"
//   "邮件服务器"  Settings\Smtp "Server", "Port", "NeedLogin", "UserName", "Password",
//                 "SelfEmail"
// The values are read from the settings tree when the dialog is made and written back when it
// is accepted (through TVelmAppSettings; the password enciphered, see smtp_password.h). A
// cancelled dialog writes nothing. Thread: the user-interface thread.

#include <QDialog>

class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace pgh {

class TVelmAppSettings;

class TPghOptionsDialog : public QDialog {
  public:
    explicit TPghOptionsDialog(QWidget* parent = nullptr);
    ~TPghOptionsDialog() override;

    // Shows the page of that name; an empty or unknown name shows the first page, "常规".
    void SelectPage(const QString& name);
    QString CurrentPage() const;

    void accept() override;

  private:
    QWidget* MakeGeneralPage();
    QWidget* MakeMailServerPage();
    void AddPage(const QString& name, QWidget* page);

    QListWidget* page_list_;
    QStackedWidget* pages_;
    QLineEdit* password_ = nullptr;
    TVelmAppSettings* settings_;  // child of the dialog
};

}  // namespace pgh
