/*
 * Lists the bookmarks of one library as rows of name, bookmarked resource type name and
 * modification time. Each row's record keeps the bookmark ID and the linked resource.
 * SetPghLibrary and ReloadBookMarks rebuild all rows from the library's bookmark collection. Add,
 * delete and rename change the collection first and then only the one affected row, which RowOfID
 * finds by ID.
 */
#include "runtime/views/bookmark_list_view.h"

#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"
#include "runtime/services/res_type_names.h"

namespace pgh {

TVelmPghBookMarkListView::TVelmPghBookMarkListView(QWidget* Parent) : TVelmExtListView(Parent) {}

TVelmPghBookMarkListView::~TVelmPghBookMarkListView() {
    ClearRows();
    library_ = nullptr;
}

void TVelmPghBookMarkListView::SetPghLibrary(IPghLibrary* Library) {
    library_ = Library;
    // The rows are cleared even when the same library is set again; a null library leaves the view
    // empty.
    ClearRows();
    if (library_) ReloadBookMarks();
}

void TVelmPghBookMarkListView::ReloadBookMarks() {
    ClearRows();
    if (!library_) return;
    ComPtr<IPghBookmark> marks = library_->GetBookMark();
    const std::int32_t count = marks->GetResCount();
    for (std::int32_t i = 0; i < count; ++i)
        AppendBookMarkRow(marks.Get(), marks->GetBookMarkIDByIndex(i));
}

void TVelmPghBookMarkListView::AppendBookMarkRow(IPghBookmark* Marks, std::int32_t ID) {
    // IDs of zero or below, and IDs with no resource, give no row. So an Add that returns no
    // positive ID adds nothing.
    if (ID <= 0) return;
    TPghResPtr res = Marks->GetRes(ID);
    if (!res) return;
    TPghBookmarkMgr record{ID, Marks->GetResName(ID), Marks->GetCreateTime(ID),
                           Marks->GetModifyTime(ID), res};
    QStringList texts{QString::fromStdU16String(record.BmkName),
                      QString::fromStdU16String(GetPghResTypeName(res->GetResType())),
                      QString::fromStdString(SystemToUtf8(DateTimeToText(record.ModifyTime)))};
    AppendRow(std::move(record), texts);
}

void TVelmPghBookMarkListView::AddRes2BookMark(IPghBaseResource* Res, std::u16string_view Name) {
    if (!library_ || !Res) return;
    ComPtr<IPghBookmark> marks = library_->GetBookMark();
    AppendBookMarkRow(marks.Get(), marks->Add(Name, u"", 0, Res));
}

int TVelmPghBookMarkListView::RowOfID(std::int32_t ID) const {
    // Searches from the last row and returns -1 when no row has the ID.
    for (int i = RowCount() - 1; i >= 0; --i) {
        const TPghBookmarkMgr* r = RecordAt<TPghBookmarkMgr>(i);
        if (r && r->BmkID == ID) return i;
    }
    return -1;
}

void TVelmPghBookMarkListView::DeleteBooMark(std::int32_t BookMarkID) {
    const int row = RowOfID(BookMarkID);
    if (row < 0 || !library_) return;
    // The row is removed only when the collection reports the delete done.
    if (library_->GetBookMark()->Delete(BookMarkID)) delete takeTopLevelItem(row);
}

bool TVelmPghBookMarkListView::RenameBookMark(std::int32_t BookMarkID,
                                              std::u16string_view NewName) {
    const int row = RowOfID(BookMarkID);
    // Returns false only when the ID has no row or no library is set. Otherwise the store, the
    // record and the first column all take the new name.
    if (row < 0 || !library_) return false;
    library_->GetBookMark()->SetResName(BookMarkID, NewName);
    TPghBookmarkMgr* r = RecordAt<TPghBookmarkMgr>(row);
    r->BmkName = NewName;
    topLevelItem(row)->setText(0, QString::fromStdU16String(r->BmkName));
    return true;
}

std::int32_t TVelmPghBookMarkListView::GetSelectedBookMarkID() {
    TPghBookmarkMgr* r = SelectedRecord<TPghBookmarkMgr>();
    // 0 stands for no selection.
    return r ? r->BmkID : 0;
}

TPghResPtr TVelmPghBookMarkListView::GetLinkedRes() {
    TPghBookmarkMgr* r = SelectedRecord<TPghBookmarkMgr>();
    return r ? r->LinkedRes : nullptr;
}

}  // namespace pgh
