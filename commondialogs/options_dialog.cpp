/*
 * Builds the options dialog: a page list on the left switches a stack of two pages, general and
 * mail server, above OK and Cancel. Each setting is bound through an app-settings object to a
 * control named by the path "PghOptionsDialog.<control>.<property>", read at construction and
 * written on accept under HKEY_LOCAL_MACHINE at the root key path. The pages are built before
 * ReadSettings runs, so the named controls exist by then. The SMTP password is outside that
 * binding: it is loaded into its edit at construction and saved separately on accept.
 */
#include "commondialogs/options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "commondialogs/dialog_texts.h"
#include "platform/text/code_page.h"
#include "runtime/services/common_dialog_server.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/smtp_password.h"
#include "runtime/widgets/app_settings.h"
#include "runtime/widgets/window_helpers.h"

namespace pgh {

namespace {

using namespace dialog_texts;

// Subkeys under the root key path, with backslash separators.
constexpr const char16_t* kGeneral = u"Settings\\General";
constexpr const char16_t* kBaseData = u"Settings\\BaseData";
constexpr const char16_t* kSmtp = u"Settings\\Smtp";

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// For example, Bound("SmtpPortSpin", "value") gives u"PghOptionsDialog.SmtpPortSpin.value"; the
// first part matches the dialog's object name and the second an object name set on a control.
std::u16string Bound(const char* control, const char* property) {
    return u"PghOptionsDialog." + QString::fromLatin1(control).toStdU16String() + u"." +
           QString::fromLatin1(property).toStdU16String();
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

}  // namespace

TPghOptionsDialog::TPghOptionsDialog(QWidget* parent)
    : QDialog(parent), settings_(new TVelmAppSettings(this)) {
    // Settings entries find their controls from this name (see the Bound paths).
    setObjectName("PghOptionsDialog");
    setWindowTitle(Text(kOptionsTitle));

    page_list_ = new QListWidget(this);
    page_list_->setObjectName("PageList");
    page_list_->setFixedWidth(120);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("Pages");
    // Row i of the list and index i of the stack are the same page, because AddPage adds to both
    // in the same order; currentRowChanged keeps them in step.
    AddPage(QString::fromStdU16String(kPghOptionsPageGeneral), MakeGeneralPage());
    AddPage(QString::fromStdU16String(kPghOptionsPageMailServer), MakeMailServerPage());
    connect(page_list_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("Buttons");
    buttons->button(QDialogButtonBox::Ok)->setText(Text(kOk));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OkButton");
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(kCancel));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(page_list_);
    body->addWidget(pages_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    resize(560, 340);

    // KeyPath ends in a backslash, so subkeys such as Settings\General can be appended to it.
    settings_->RootKey = HKEY_LOCAL_MACHINE;
    settings_->KeyPath = std::string(kPghRootKey) + "\\";
    // Each entry uses the same name for the setting and for its value name in the key, with def as
    // its default.
    auto add = [this](const char16_t* name, Variant def, const char* control, const char* prop,
                      const char16_t* key) {
        settings_->AddSettings(name, def, Bound(control, prop), key, name);
    };
    add(u"SearchPath", Variant(u""), "SearchPathEdit", "text", kGeneral);
    add(u"CurrentLibrary", Variant(u""), "CurrentLibraryEdit", "text", kGeneral);
    add(u"DownloadAttas", Variant(false), "DownloadAttasCheck", "checked", kGeneral);
    add(u"AttaList", Variant(u""), "AttaListEdit", "text", kGeneral);
    add(u"HtmlTags", Variant(u""), "HtmlTagsEdit", "text", kBaseData);
    add(u"Server", Variant(u""), "SmtpServerEdit", "text", kSmtp);
    add(u"Port", Variant(0), "SmtpPortSpin", "value", kSmtp);
    add(u"NeedLogin", Variant(true), "NeedLoginCheck", "checked", kSmtp);
    add(u"UserName", Variant(u""), "SmtpUserNameEdit", "text", kSmtp);
    add(u"SelfEmail", Variant(u""), "SelfEmailEdit", "text", kSmtp);
    settings_->ReadSettings(true, true);
    // password_ was set by MakeMailServerPage, so this line depends on the pages being built
    // first.
    password_->setText(QString::fromStdU16String(SystemToUtf16(GetSmtpPassword())));
    // An empty name matches no page, so the first row, the general page, is selected.
    SelectPage({});
}

TPghOptionsDialog::~TPghOptionsDialog() = default;

void TPghOptionsDialog::AddPage(const QString& name, QWidget* page) {
    page_list_->addItem(name);
    pages_->addWidget(page);
}

QWidget* TPghOptionsDialog::MakeGeneralPage() {
    auto* page = new QWidget(this);
    page->setObjectName("GeneralPage");
    auto* form = new QFormLayout(page);
    auto* search = NewEdit(page, "SearchPathEdit");
    search->setPlaceholderText(Text(kSearchPathHint));
    auto* add_folder = new QPushButton(Text(kAddFolder), page);
    add_folder->setObjectName("AddFolderButton");
    // Appends the chosen folder, adding a ';' unless the text is empty or already ends with one:
    // "C:\a" plus "D:\b" gives "C:\a;D:\b", and an empty field gives "D:\b". Cancelling the picker
    // leaves the text unchanged.
    connect(add_folder, &QPushButton::clicked, this, [this, search] {
        std::string folder;
        if (!SelectDirectoryEx(this, folder, Utf8ToSystem(kChooseFolder), 0, {})) return;
        QString path = search->text().trimmed();
        if (!path.isEmpty() && !path.endsWith(u';')) path += u';';
        search->setText(path + QString::fromStdU16String(SystemToUtf16(folder)));
    });
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(search, 1);
    search_row->addWidget(add_folder);
    form->addRow(Text(kSearchPath), search_row);
    form->addRow(Text(kCurrentLibrary), NewEdit(page, "CurrentLibraryEdit"));
    auto* download = new QCheckBox(Text(kDownloadAttas), page);
    download->setObjectName("DownloadAttasCheck");
    form->addRow(download);
    form->addRow(Text(kAttaList), NewEdit(page, "AttaListEdit"));
    form->addRow(Text(kHtmlTags), NewEdit(page, "HtmlTagsEdit"));
    return page;
}

QWidget* TPghOptionsDialog::MakeMailServerPage() {
    auto* page = new QWidget(this);
    page->setObjectName("MailServerPage");
    auto* form = new QFormLayout(page);
    form->addRow(Text(kSmtpServer), NewEdit(page, "SmtpServerEdit"));
    auto* port = new QSpinBox(page);
    port->setObjectName("SmtpPortSpin");
    // 0 to 65535 covers every TCP port number; the bound setting defaults to 0.
    port->setRange(0, 65535);
    form->addRow(Text(kSmtpPort), port);
    auto* login = new QCheckBox(Text(kNeedLogin), page);
    login->setObjectName("NeedLoginCheck");
    form->addRow(login);
    auto* user = NewEdit(page, "SmtpUserNameEdit");
    form->addRow(Text(kUserName), user);
    password_ = NewEdit(page, "SmtpPasswordEdit");
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(Text(kPassword), password_);
    form->addRow(Text(kSelfEmail), NewEdit(page, "SelfEmailEdit"));
    // The user name and password edits follow the login box each time it toggles.
    connect(login, &QCheckBox::toggled, user, &QWidget::setEnabled);
    connect(login, &QCheckBox::toggled, password_, &QWidget::setEnabled);
    return page;
}

void TPghOptionsDialog::SelectPage(const QString& name) {
    // The last row whose text matches wins; with no match, row 0 is used.
    int row = 0;
    for (int i = 0; i < page_list_->count(); ++i)
        if (page_list_->item(i)->text() == name) row = i;
    page_list_->setCurrentRow(row);
}

QString TPghOptionsDialog::CurrentPage() const {
    QListWidgetItem* item = page_list_->currentItem();
    // Gives an empty string when no row is current.
    return item ? item->text() : QString();
}

void TPghOptionsDialog::accept() {
    // The bound settings are saved first, then the password, and only then does QDialog::accept
    // close the dialog; Cancel goes to reject and saves nothing.
    settings_->SaveSettings(true, true);
    // Stored enciphered; without a usable key the stored password stays as it was.
    SaveSmtpPassword(Utf16ToSystem(password_->text().toStdU16String()));
    QDialog::accept();
}

}  // namespace pgh
