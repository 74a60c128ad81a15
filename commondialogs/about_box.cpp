/*
 * Builds the about dialog as one vertical column: the product name in a larger bold font, the
 * version, a descriptive line, the system version text, then an OK button that accepts the dialog.
 * All texts except the system version come from the shared UTF-8 constants, and object names on
 * the name, version and system labels let other code find those labels.
 */
#include "commondialogs/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "commondialogs/dialog_texts.h"
#include "runtime/services/os_version.h"

namespace pgh {

TPghAboutBox::TPghAboutBox(QWidget* parent) : QDialog(parent) {
    using namespace dialog_texts;
    setObjectName("PghAboutBox");
    setWindowTitle(QString::fromUtf8(kAboutTitle));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromUtf8(kProductName), this);
    name->setObjectName("ProductName");
    QFont big = name->font();
    // The name's font is 1.6 times the label's default point size; for example, 9 pt becomes 14.4
    // pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    auto* version = new QLabel(QString::fromUtf8(kProductVersion), this);
    version->setObjectName("Version");
    layout->addWidget(version);
    auto* purpose = new QLabel(QString::fromUtf8(kProductCopyright), this);
    layout->addWidget(purpose);
    auto* system = new QLabel(QString::fromStdString(GetWindowsVersion()), this);
    system->setObjectName("SystemVersion");
    layout->addWidget(system);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(kOk));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace pgh
