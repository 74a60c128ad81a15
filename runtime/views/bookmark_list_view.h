#pragma once
// TVelmPghBookMarkListView: the bookmarks of one library in rows (name, type name of the
// bookmarked resource, modification time). Owned by its Qt parent (see widget_com.h). Thread:
// the user-interface thread.

#include "runtime/model/collection_interfaces.h"
#include "runtime/model/view_interfaces.h"
#include "runtime/views/ext_list_view.h"
#include "runtime/views/widget_com.h"

namespace pgh {

// The record of a bookmark row.
struct TPghBookmarkMgr {
    std::int32_t BmkID = 0;
    std::u16string BmkName;
    DATE CreateTime = 0;
    DATE ModifyTime = 0;
    TPghResPtr LinkedRes;
};

class TVelmPghBookMarkListView : public TVelmExtListView, public TWidgetCom<IPghBookMarkMgr> {
  public:
    explicit TVelmPghBookMarkListView(QWidget* Parent = nullptr);
    ~TVelmPghBookMarkListView() override;

    void SetPghLibrary(IPghLibrary* Library) override;
    ComPtr<IPghLibrary> GetPghLibrary() override { return library_; }
    void ReloadBookMarks() override;
    void ClearAllBookMarkList() override { ClearRows(); }
    void AddRes2BookMark(IPghBaseResource* Res, std::u16string_view Name) override;
    void DeleteBooMark(std::int32_t BookMarkID) override;
    bool RenameBookMark(std::int32_t BookMarkID, std::u16string_view NewName) override;
    std::int32_t GetBookMarkCount() override { return RowCount(); }
    TPghResPtr GetSelectedBookMarkLinkedRes() override { return GetLinkedRes(); }

    std::int32_t GetSelectedBookMarkID();
    TPghResPtr GetLinkedRes();

  private:
    void AppendBookMarkRow(IPghBookmark* Marks, std::int32_t ID);
    int RowOfID(std::int32_t ID) const;

    ComPtr<IPghLibrary> library_;
};

class TPghBookMarkListView : public TVelmPghBookMarkListView {
    using TVelmPghBookMarkListView::TVelmPghBookMarkListView;
};

}  // namespace pgh
