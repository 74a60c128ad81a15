/*
 * Builds the modal "Database Login" window and plugs it into the engine through a hook. The
 * constructor converts the system-code-page texts to QString, creates three fields capped at 40
 * characters, enables only those selected by the ask bits, and wires OK to accept and Cancel to
 * reject. The accessors convert the field texts back to the system code page.
 * InstallUdbLoginDialog's Show hook runs the dialog with exec and copies the three values out only
 * when it is accepted; ShowError shows a critical message box. Both hooks do nothing unless a
 * QApplication exists and the call comes from its thread.
 */
#include "engine/ui/udb_password_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "engine/crypto/login_dialog.h"
#include "platform/text/code_page.h"

namespace pgh {
namespace {

// Applied to all three fields; a 50-character paste keeps its first 40 characters.
constexpr int kMaxFieldLength = 40;

QString FromSystem(const std::string& text) {
    std::u16string wide = SystemToUtf16(text);
    // The length is passed explicitly, so the whole converted text is used without relying on a
    // terminating zero.
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

std::string ToSystem(const QString& text) {
    // QString stores UTF-16 code units, so its buffer is viewed as char16_t with the same element
    // count.
    return Utf16ToSystem(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

QLineEdit* MakeField(QWidget* parent, const std::string& value, bool hidden, bool enabled) {
    // Parented to the dialog, so Qt deletes the field along with the dialog.
    auto* edit = new QLineEdit(FromSystem(value), parent);
    edit->setMaxLength(kMaxFieldLength);
    if (hidden) edit->setEchoMode(QLineEdit::Password);
    edit->setEnabled(enabled);
    // Only the Disabled colour group is changed, painting inactive fields in the menu's window
    // colour; enabled fields keep their normal look.
    if (!enabled) {
        QPalette palette = edit->palette();
        const QColor menu = QApplication::palette("QMenu").color(QPalette::Window);
        palette.setColor(QPalette::Disabled, QPalette::Base, menu);
        edit->setPalette(palette);
    }
    return edit;
}

// A dialog can be shown only by the GUI thread of a widget application.
bool CanShowDialogs() {
    // The qobject_cast fails both with no application object and with a plain QCoreApplication;
    // widgets may only be created on the application's thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

TUdbPasswordDialog::TUdbPasswordDialog(const std::string& database_name, unsigned ask,
                                       const std::string& master_key, const std::string& password,
                                       const std::string& user_name, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Database Login") + QStringLiteral(" - ") +
                   FromSystem(database_name));
    const bool ask_key = ask & laMasterKey;
    const bool ask_user = ask & laUser;
    master_key_ = MakeField(this, master_key, true, ask_key);
    user_name_ = MakeField(this, user_name, false, ask_user);
    // The password follows the user name's enabled state, because laUser asks for both together.
    password_ = MakeField(this, password, true, ask_user);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("Database Password:"), this), master_key_);
    form->addRow(new QLabel(QStringLiteral("User name:"), this), user_name_);
    form->addRow(new QLabel(QStringLiteral("User Password:"), this), password_);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    // Makes Enter press OK.
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // accept and reject end exec with Accepted or Rejected, which the Show hook tests.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Focus goes to the first enabled input: the key when it is asked for, otherwise the password.
    if (ask_key)
        master_key_->setFocus();
    else
        password_->setFocus();
}

std::string TUdbPasswordDialog::MasterKey() const {
    return ToSystem(master_key_->text());
}

std::string TUdbPasswordDialog::Password() const {
    return ToSystem(password_->text());
}

std::string TUdbPasswordDialog::UserName() const {
    return ToSystem(user_name_->text());
}

TUdbLoginDialogHook InstallUdbLoginDialog() {
    TUdbLoginDialogHook hook;
    hook.Show = [](const std::string& database_name, unsigned ask, std::string& master_key,
                   std::string& password, std::string& user_name) {
        // Returning false here means the same thing to the engine as the user pressing Cancel.
        if (!CanShowDialogs()) return false;
        TUdbPasswordDialog dialog(database_name, ask, master_key, password, user_name,
                                  QApplication::activeWindow());
        // On rejection the caller's in-out strings are left exactly as passed in.
        if (dialog.exec() != QDialog::Accepted) return false;
        master_key = dialog.MasterKey();
        password = dialog.Password();
        user_name = dialog.UserName();
        return true;
    };
    hook.ShowError = [](const std::string& message) {
        if (!CanShowDialogs()) return;
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Database Login"),
                              FromSystem(message));
    };
    // The replaced hook is returned so that a caller, such as the tests' TInstalledDialog, can
    // restore it.
    return SetUdbLoginDialogHook(std::move(hook));
}

}  // namespace pgh
