#include "impexp/show_dialogs.h"

#include <QApplication>

#include "impexp/email_article_form.h"
#include "impexp/import_export_form.h"

namespace pgh {

namespace {
bool HasWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

bool ShowEmailArticleDialog(IPghArticle* Article) {
    if (!HasWidgets()) return false;
    TForm_EmailArticle dialog(Article, QApplication::activeWindow());
    dialog.exec();
    return true;
}

bool ShowImportExportWizard(IPghBaseResource* Resource, std::int32_t Mode) {
    if (!Resource || !HasWidgets()) return false;
    TForm_ImportExport wizard(Resource, Mode, QApplication::activeWindow());
    wizard.exec();
    return true;
}

}  // namespace pgh
