#pragma once
// TVelmPghResMgrListView: the contents of one category in rows (sub-categories, the recycle bin
// for the library's top category, then articles): name, modification date, size and type name.
// Changes go through the resource actions object the list holds. Owned by its Qt parent (see
// widget_com.h). Thread: the user-interface thread.

#include "runtime/model/res_mgr_actions_interface.h"
#include "runtime/model/view_interfaces.h"
#include "runtime/views/ext_list_view.h"
#include "runtime/views/widget_com.h"

namespace pgh {

// The record of a contents row.
struct TPghResMgr {
    TPghResPtr Res;
};

class TVelmPghResMgrListView : public TVelmExtListView, public TWidgetCom<IPghResMgr> {
  public:
    explicit TVelmPghResMgrListView(QWidget* Parent = nullptr);
    ~TVelmPghResMgrListView() override;

    // IPghResMgr
    void EmailRes(IPghBaseResource*) override {}
    void ImportRes(IPghBaseResource*) override {}
    void ExportRes(IPghBaseResource*) override {}
    void ShowProperty(IPghBaseResource*) override {}
    void SearchRes(IPghBaseResource*) override {}
    void BookMarkRes(IPghBaseResource*) override {}
    void SortRes(IPghBaseResource*, std::int32_t) override {}
    void LoadAllRes() override;
    void ClearAllRes() override;
    TPghResPtr GetRootRes() override { return root_; }
    void SetRootRes(IPghBaseResource* Res) override;
    TPghResPtr GetSelectedRes() override;
    void SetSelectedRes(IPghBaseResource* Res) override;

    TPghResArray GetSelectedResArray();
    void Cut(const TPghResArray& Items);
    void Copy(const TPghResArray& Items);
    void Paste(IPghBaseResource* Target);
    std::int32_t MoveTo(const TPghResArray& Items, IPghBaseResource* Target);
    std::int32_t DeleteRes(const TPghResArray& Items, bool ToRecycleBin);
    bool GetCanPaste();
    void UpdateResNode(IPghBaseResource* Res);
    // The row's resource, or none.
    TPghResPtr ResAt(int Row) const;

    // Whether a drag with Data may drop on the row at Row (its resource a category or the bin).
    bool CanDropOnRow(const QMimeData* Data, int Row) const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void AppendResRow(IPghBaseResource* Res);

    TPghResPtr root_;
    ComPtr<IPghResMgrActions> actions_;
    std::vector<QIcon> icons_;
};

class TPghResMgrListView : public TVelmPghResMgrListView {
    using TVelmPghResMgrListView::TVelmPghResMgrListView;
};

}  // namespace pgh
