/*
 * Lists the direct children of one resource as rows, and each row's record keeps a reference to
 * its resource. SetRootRes picks the resource, and LoadAllRes rebuilds every row from the object
 * model. Cut, copy, paste, move and delete are passed to the actions object, whose library follows
 * the root. Drags start on a mouse press and are accepted only from this same list. They may drop
 * only on a category or recycle-bin row, after which the list reloads.
 */
#include "runtime/views/res_mgr_list_view.h"

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>

#include "platform/text/code_page.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/file_names.h"
#include "runtime/services/res_type_names.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

TVelmPghResMgrListView::TVelmPghResMgrListView(QWidget* Parent)
    : TVelmExtListView(Parent), actions_(MakeComObject<TPghResMgrActions>(nullptr)) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(false);  // dragging starts on the press, see mousePressEvent
}

TVelmPghResMgrListView::~TVelmPghResMgrListView() {
    // The rows are cleared while the root and the actions object are still held.
    ClearAllRes();
    root_ = nullptr;
    actions_ = nullptr;
}

void TVelmPghResMgrListView::SetRootRes(IPghBaseResource* Res) {
    // Setting the current non-null root again changes nothing; a null root always goes on to the
    // clearing below.
    if (Res == root_.Get() && Res) return;
    // A library resource, or none, empties the list without loading anything.
    if (!Res || Res->GetResType() == kResTypeLibrary) {
        ClearAllRes();
        return;
    }
    root_ = Res;
    actions_->SetLibrary(Res->GetPghLibrary().Get());
    LoadAllRes();
}

void TVelmPghResMgrListView::AppendResRow(IPghBaseResource* Res) {
    const std::int32_t type = Res->GetResType();
    QStringList texts{QString::fromStdU16String(Res->GetName()),
                      FormatViewTime(Res->GetModifyTime(), "yyyy-MM-dd"),
                      QString::fromStdString(SystemToUtf8(FormatSizeName(Res->GetSize()))),
                      QString::fromStdString(SystemToUtf8(FormatResTypeName(type)))};
    auto* row = AppendRow(TPghResMgr{TPghResPtr(Res)}, texts);
    // Icon IDs count from 1: ID 3 takes icons_[2], and ID 0 or an ID past the loaded list leaves
    // the row without an icon.
    const int image = Res->GetIconID() - 1;
    if (image >= 0 && image < int(icons_.size())) row->setIcon(0, icons_[image]);
}

void TVelmPghResMgrListView::LoadAllRes() {
    ClearRows();
    if (!root_) return;
    ComPtr<IPghLibrary> library = root_->GetPghLibrary();
    icons_ = LoadLibraryIconList(library.Get());
    // Updates stay off while rows are appended, so the list repaints once at the end.
    setUpdatesEnabled(false);
    const std::int32_t cats = root_->GetResCount(kResTypeCategory);
    for (std::int32_t i = 0; i < cats; ++i)
        AppendResRow(root_->GetSubResourceByIndex(kResTypeCategory, i).Get());
    // Only the library's top category gets the recycle-bin row, placed between its sub-categories
    // and its articles.
    if (root_->GetID() == kRootCategoryID && root_->GetResType() == kResTypeCategory && library)
        AppendResRow(library->GetRecycleBin().Get());
    const std::int32_t arts = root_->GetResCount(kResTypeArticle);
    for (std::int32_t i = 0; i < arts; ++i)
        AppendResRow(root_->GetSubResourceByIndex(kResTypeArticle, i).Get());
    setUpdatesEnabled(true);
}

void TVelmPghResMgrListView::ClearAllRes() {
    ClearRows();
}

TPghResPtr TVelmPghResMgrListView::ResAt(int Row) const {
    const TPghResMgr* r = RecordAt<TPghResMgr>(Row);
    return r ? r->Res : nullptr;
}

TPghResPtr TVelmPghResMgrListView::GetSelectedRes() {
    const TPghResMgr* r = SelectedRecord<TPghResMgr>();
    return r ? r->Res : nullptr;
}

void TVelmPghResMgrListView::SetSelectedRes(IPghBaseResource* Res) {
    for (int i = 0; i < RowCount(); ++i) {
        // Only the first row holding the resource is selected; when no row holds it, the selection
        // stays as it was.
        if (ResAt(i).Get() == Res) {
            SelectOnly(i);
            return;
        }
    }
}

TPghResArray TVelmPghResMgrListView::GetSelectedResArray() {
    TPghResArray items;
    for (int i = 0; i < RowCount(); ++i)
        if (topLevelItem(i)->isSelected()) items.push_back(ResAt(i));
    return items;
}

void TVelmPghResMgrListView::Cut(const TPghResArray& Items) {
    actions_->CutToClipboard(Items);
}
void TVelmPghResMgrListView::Copy(const TPghResArray& Items) {
    actions_->CopyToClipboard(Items);
}
void TVelmPghResMgrListView::Paste(IPghBaseResource* Target) {
    actions_->PasteFromClipboard(Target);
}
std::int32_t TVelmPghResMgrListView::MoveTo(const TPghResArray& Items, IPghBaseResource* Target) {
    return actions_->MoveTo(Items, Target);
}
std::int32_t TVelmPghResMgrListView::DeleteRes(const TPghResArray& Items, bool ToRecycleBin) {
    return actions_->Delete(Items, ToRecycleBin);
}
bool TVelmPghResMgrListView::GetCanPaste() {
    return actions_->GetCanPaste();
}

void TVelmPghResMgrListView::UpdateResNode(IPghBaseResource* Res) {
    for (int i = 0; i < RowCount(); ++i)
        if (ResAt(i).Get() == Res)
            topLevelItem(i)->setText(0, QString::fromStdU16String(Res->GetName()));
}

bool TVelmPghResMgrListView::CanDropOnRow(const QMimeData* Data, int Row) const {
    // Drags from any other widget, or with nothing selected, are refused, and so are article rows.
    if (!IsResourceDragFrom(Data, this) || selectedItems().isEmpty()) return false;
    TPghResPtr target = ResAt(Row);
    if (!target) return false;
    const std::int32_t type = target->GetResType();
    return type == kResTypeCategory || type == kResTypeRecycleBin;
}

void TVelmPghResMgrListView::mousePressEvent(QMouseEvent* event) {
    TVelmExtListView::mousePressEvent(event);
    // The base handler has already updated the selection. A drag starts only for a left press
    // without Shift, with the button still down and something selected.
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier) ||
        !(QGuiApplication::mouseButtons() & Qt::LeftButton) || selectedItems().isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeResourceDragData(this));
    // exec runs until the drag ends, so this handler returns only after any drop has been handled.
    drag->exec(Qt::MoveAction);
}

void TVelmPghResMgrListView::dragEnterEvent(QDragEnterEvent* event) {
    if (IsResourceDragFrom(event->mimeData(), this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVelmPghResMgrListView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    if (row && CanDropOnRow(event->mimeData(), indexOfTopLevelItem(row)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVelmPghResMgrListView::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    if (!row || !CanDropOnRow(event->mimeData(), indexOfTopLevelItem(row))) {
        event->ignore();
        return;
    }
    // IgnoreAction tells the drag that the drop moved nothing itself. The actions object makes the
    // change, and LoadAllRes rebuilds the rows from the result.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    TPghResPtr target = ResAt(indexOfTopLevelItem(row));
    if (target->GetResType() == kResTypeRecycleBin)
        actions_->Delete(GetSelectedResArray(), true);
    else
        actions_->MoveTo(GetSelectedResArray(), target.Get());
    LoadAllRes();
}

}  // namespace pgh
