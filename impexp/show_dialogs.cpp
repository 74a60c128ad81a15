/*
 * Shows each of the import and export manager's dialogs modally, owned by the active window, and
 * frees it before returning. Every function first checks that the process runs a widget
 * application and returns false without building anything when it does not. The import-article
 * path also turns the caller's object into a browser document before the dialog reads it.
 */
#include "impexp/show_dialogs.h"

#include <QApplication>

#include "impexp/email_article_form.h"
#include "impexp/import_article_form.h"
#include "impexp/import_export_form.h"
#include "platform/com/error_info.h"

namespace pgh {

namespace {
bool HasWidgets() {
    // A plain QCoreApplication fails this cast, and no widget can be created under it.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

bool ShowEmailArticleDialog(IPghArticle* Article) {
    if (!HasWidgets()) return false;
    TForm_EmailArticle dialog(Article, QApplication::activeWindow());
    dialog.exec();
    return true;
}

bool ShowImportArticleDialog(IUnknown* Doc, bool Range, std::u16string Src, std::u16string Url,
                             std::u16string Title) {
    if (!HasWidgets()) return false;
    ComPtr<IPghHtmlDocument> doc;
    // A null Doc skips the query and leaves doc null, so the dialog works from Src, Url and Title
    // alone.
    if (Doc && FAILED(Doc->QueryInterface(IPghHtmlDocument::kIid, doc.ReleaseAndGetVoidAddress())))
        throw ComError(E_INVALIDARG, "the page to import is not a browser document");
    TForm_ImportArticle dialog(doc.Get(), Range, std::move(Src), std::move(Url), std::move(Title),
                               QApplication::activeWindow());
    dialog.Prepare();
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
