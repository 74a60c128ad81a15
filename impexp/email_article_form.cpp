/*
 * Builds the e-mail dialog's widgets in the constructor and wires each toolbar action and change
 * signal to a member. The SMTP settings are kept in settings_, and every read of them through
 * ReadSmtpSettings is followed by UpdateActions, which recomputes which actions are enabled.
 * MailRecord assembles the message from the controls and the article at the moment it is called.
 * Send reads the settings again, sends under a wait cursor and reports the result code in a
 * message box.
 */
#include "impexp/email_article_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "impexp/impexp_texts.h"
#include "platform/text/code_page.h"
#include "platform/ui/choosers.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/common_dialog_server.h"
#include "runtime/widgets/message_box.h"

namespace pgh {

namespace {

using namespace impexp_texts;

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::u16string Wide(const QString& s) {
    return s.toStdU16String();
}

// A memo's text has CR LF line ends, as the separator before the article does.
std::u16string MemoText(const QPlainTextEdit* memo) {
    // Existing CR LF pairs are first turned into LF so the second replace does not double them;
    // for example "a\r\nb" becomes "a\nb" and then "a\r\nb" again, while "a\nb" also ends as
    // "a\r\nb".
    QString text = memo->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return Wide(text);
}

}  // namespace

TForm_EmailArticle::TForm_EmailArticle(IPghArticle* Article, QWidget* parent)
    : QDialog(parent), article_(Article) {
    setObjectName("Form_EmailArticle");
    setWindowTitle(Text(kEmailCaption));

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("ToolBar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a text-only toolbar action, names it, connects its triggered signal to the given member
    // slot and returns it, so the constructor can keep the pointer for enabling and disabling.
    auto action = [&](const char* caption, const char* name, void (TForm_EmailArticle::*slot)()) {
        QAction* a = toolbar->addAction(Text(caption));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    send_ = action(kEmailSend, "SendAction", &TForm_EmailArticle::Send);
    add_attachment_ =
        action(kEmailAddAttachment, "AddAttachmentAction", &TForm_EmailArticle::AddAttachment);
    delete_attachment_ = action(kEmailDeleteAttachment, "DeleteAttachmentAction",
                                &TForm_EmailArticle::DeleteAttachments);
    settings_action_ =
        action(kEmailSettings, "MailSettingsAction", &TForm_EmailArticle::OpenMailSettings);

    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    to_ = edit("ToEdit");
    cc_ = edit("CcEdit");
    subject_ = edit("SubjectEdit");
    message_ = new QPlainTextEdit(this);
    message_->setObjectName("MessageMemo");
    attachments_ = new QListWidget(this);
    attachments_->setObjectName("AttachmentList");
    // Extended selection lets several attachments be selected, so one DeleteAttachments call
    // removes them all.
    attachments_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    html_format_ = new QCheckBox(Text(kEmailHtmlFormat), this);
    html_format_->setObjectName("HtmlFormatCheck");
    html_format_->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(Text(kEmailTo), to_);
    form->addRow(Text(kEmailCc), cc_);
    form->addRow(Text(kEmailSubject), subject_);
    form->addRow(Text(kEmailMessage), message_);
    form->addRow(Text(kEmailAttachments), attachments_);
    form->addRow(html_format_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addLayout(form);
    resize(520, 420);

    // The enabled state depends on the To text and on the attachment selection, so both signals
    // run UpdateActions again.
    connect(to_, &QLineEdit::textChanged, this, &TForm_EmailArticle::UpdateActions);
    connect(attachments_, &QListWidget::itemSelectionChanged, this,
            &TForm_EmailArticle::UpdateActions);

    // This runs last because ReadSmtpSettings calls UpdateActions, which touches send_, to_,
    // attachments_ and delete_attachment_; all of them must exist by then.
    ReadSmtpSettings();
}

TForm_EmailArticle::~TForm_EmailArticle() = default;

void TForm_EmailArticle::ReadSmtpSettings() {
    settings_ = ReadPghSmtpSettings();
    UpdateActions();
}

TPghSmtp TForm_EmailArticle::SmtpRecord() const {
    return settings_.Smtp;
}

TPghMail TForm_EmailArticle::MailRecord() const {
    TPghMail mail;
    mail.From = settings_.SelfEmail;
    mail.To = Wide(to_->text());
    mail.CC = Wide(cc_->text());
    mail.Subject = Wide(subject_->text());
    mail.Body = ArticleMailBody(MemoText(message_), article_.Get());
    QStringList paths;
    // The attachment paths are joined with ';' in list order, for example "/a/x.png;/b/y.txt";
    // with no attachments the field is empty.
    for (int i = 0; i < attachments_->count(); ++i) paths << attachments_->item(i)->text();
    mail.Attachments = Wide(paths.join(u';'));
    mail.HtmlFormat = html_format_->isChecked();
    return mail;
}

void TForm_EmailArticle::UpdateActions() {
    const TPghSmtp& smtp = settings_.Smtp;
    // mid(1) skips the first character, so "@x" keeps sending disabled while "a@x" allows it.
    send_->setEnabled(!smtp.Server.empty() && smtp.Port > 0 && !smtp.UserName.empty() &&
                      to_->text().mid(1).contains(u'@'));
    delete_attachment_->setEnabled(!attachments_->selectedItems().isEmpty());
}

void TForm_EmailArticle::AddAttachment() {
    QString file;
    ui::FileChoice choice;
    choice.title = Text(kOpenTitle);
    choice.filter = Text(kAllFilesFilter);
    // A cancelled chooser or an empty choice leaves the list unchanged.
    if (!ui::ChooseFile(this, choice, &file) || file.isEmpty()) return;
    attachments_->addItem(QFileInfo(file).absoluteFilePath());
    UpdateActions();
}

void TForm_EmailArticle::DeleteAttachments() {
    // Deleting a QListWidgetItem also removes it from its list, so the selected rows disappear;
    // UpdateActions then disables the delete action.
    qDeleteAll(attachments_->selectedItems());
    UpdateActions();
}

void TForm_EmailArticle::OpenMailSettings() {
    // A server that is not registered shows nothing; the settings stay as they were.
    ShowPghOptionsDialog(kPghOptionsPageMailServer);
    ReadSmtpSettings();
}

void TForm_EmailArticle::Send() {
    // The settings are read again so that changes made since the last read are used for this send.
    ReadSmtpSettings();
    // The code starts as failed, so only a result of kMailSent is reported as success.
    int code = kMailSendFailed;
    {
        // Sending blocks, so the wait cursor is shown for its duration and is restored before any
        // message box opens.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SendEmail(SmtpRecord(), MailRecord(), nullptr, code);
        QApplication::restoreOverrideCursor();
    }
    if (code == kMailSent)
        PghMessageBox(Utf8ToSystem(kEmailSent), Utf8ToSystem(kInformation), pghInformation,
                      {pghbOK});
    else
        PghMessageBox(Utf8ToSystem(kEmailNotSent), Utf8ToSystem(kError), pghError, {pghbOK});
}

}  // namespace pgh
