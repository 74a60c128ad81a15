#pragma once
// TForm_EmailArticle: the e-mail dialog. The user types recipients, a subject and a short
// message, may add files, and "发送" sends the message text, a blank line and the article's
// HTML through the SMTP server of the settings ("Settings\Smtp"; the password from its
// protected value). With no article, the message text alone is sent.
//
// The SMTP settings are read when the dialog is made, after "邮件设置" and again at every send.
// "发送" is enabled while the server is set, the port is above 0, the user name is set and the
// To box holds "@" after its first character; "删除附件" while an attachment is selected.
//
// Owned by its parent (or the caller); holds a reference to the article for its lifetime.
// Thread: the user-interface thread.

#include <QDialog>

#include "platform/com/com_ptr.h"
#include "runtime/model/resource_interfaces.h"
#include "runtime/network/send_email.h"
#include "runtime/network/smtp_settings.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace pgh {

class TForm_EmailArticle : public QDialog {
  public:
    // Article may be null.
    TForm_EmailArticle(IPghArticle* Article, QWidget* parent = nullptr);
    ~TForm_EmailArticle() override;
    TForm_EmailArticle(const TForm_EmailArticle&) = delete;
    TForm_EmailArticle& operator=(const TForm_EmailArticle&) = delete;

    // The records "发送" would send now (from the settings last read and the controls).
    TPghSmtp SmtpRecord() const;
    TPghMail MailRecord() const;

  private:
    void ReadSmtpSettings();
    void UpdateActions();
    void AddAttachment();
    void DeleteAttachments();
    void OpenMailSettings();
    void Send();

    ComPtr<IPghArticle> article_;
    TPghSmtpSettings settings_;  // as last read
    QLineEdit* to_;
    QLineEdit* cc_;
    QLineEdit* subject_;
    QPlainTextEdit* message_;
    QListWidget* attachments_;
    QCheckBox* html_format_;
    QAction* send_;
    QAction* add_attachment_;
    QAction* delete_attachment_;
    QAction* settings_action_;
};

using TPghForm_EmailArticle = TForm_EmailArticle;

}  // namespace pgh
