#pragma once
// TVelmPghLibMgrListView: the library files found on the search path, one row per library
// (name, file name, size, the library's own icon), the active one in bold. Every library object
// the list creates reports its changes to the list, which raises them as its events for the
// owner to pass on to the other views.
//
// The libraries get a small forwarding listener rather than the list itself, because a library
// object may outlive the widget (someone else may still hold it); once the list is gone the
// forwarder drops the reports. Owned by its Qt parent (see widget_com.h). Thread: the UI thread.

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "runtime/model/view_interfaces.h"
#include "runtime/views/ext_list_view.h"
#include "runtime/views/widget_com.h"

namespace pgh {

// The record of a library row. Library is none for a file that could not be opened.
struct TPghLibraryMgr {
    std::u16string LibName;
    std::u16string LibFileName;
    ComPtr<IPghLibrary> Library;
};

class TVelmPghLibMgrListView : public TVelmExtListView,
                               public TWidgetCom<IPghLibraryMgr, IPghResChangeNotify> {
  public:
    using TResEvent = std::function<void(QObject* Sender, IPghBaseResource* Res)>;
    using TResMovedEvent = std::function<void(QObject* Sender, IPghBaseResource* Res,
                                              IPghBaseResource* FromRes, IPghBaseResource* ToRes)>;
    using TErrorEvent = std::function<void(QObject* Sender, std::u16string_view Msg)>;

    explicit TVelmPghLibMgrListView(QWidget* Parent = nullptr);
    ~TVelmPghLibMgrListView() override;

    // IPghLibraryMgr
    ComPtr<IPghLibrary> OpenLibraryByName(std::u16string_view FileName) override;
    std::int32_t GetLibraryCount() override { return RowCount(); }
    void ClearAllLibList() override;
    void SearchAllLibraryFiles(std::vector<std::u16string>& Files) override;
    ComPtr<IPghLibrary> GetSelectedLibrary() override;
    bool DeleteLibrary(IPghLibrary* Library) override;
    bool RenameLibrary(IPghLibrary* Library, std::u16string_view NewName) override;
    void LoadAllLibrarys() override;
    void SetSearchPath(std::u16string_view Path) override { search_path_ = Path; }
    void AddNewCreatedLibrary(IPghLibrary* Library) override { AddLibInfoItem(Library); }
    std::u16string GetSearchPath() override { return search_path_; }

    // IPghResChangeNotify
    void ResUpdated(IPghBaseResource* Res) override;
    void ResMoved(IPghBaseResource* Res, IPghBaseResource* FromRes,
                  IPghBaseResource* ToRes) override;
    void ResAdded(IPghBaseResource* Res) override;
    void ResDeleted(IPghBaseResource* Res) override;
    void SubResCleared(IPghBaseResource* Res) override;
    void FoundSomeErrors(std::u16string_view Msg) override;

    // A new library object for the file, reporting to this list; none when no data service
    // could be made.
    ComPtr<IPghLibrary> CreateLibrary(std::u16string_view FileName);
    ComPtr<IPghLibrary> GetLibraryByFileName(std::u16string_view FileName);
    void SetActiveLibrary(IPghLibrary* Library);
    ComPtr<IPghLibrary> ActiveLibrary() const { return active_; }
    TPghLibraryMgr* GetLibInfoByLibrary(IPghLibrary* Library);
    void AddLibInfoItem(IPghLibrary* Library);
    // Whether the row at Index shows a file that could not be opened.
    bool RowFailed(int Index) const;

    TResEvent OnResUpdated, OnResAdded, OnResDeleted, OnSubResCleared;
    TResMovedEvent OnResMoved;
    TErrorEvent OnSomeErrorFound;

  private:
    void AddFailedItem(const std::u16string& FileName);
    void MarkActiveRow();
    static std::u16string FileNameOf(IPghLibrary* Library);

    std::u16string search_path_;
    ComPtr<IPghLibrary> active_;
    ComPtr<IPghResChangeNotify> sink_;  // the forwarder handed to the libraries
};

class TPghLibMgrListView : public TVelmPghLibMgrListView {
    using TVelmPghLibMgrListView::TVelmPghLibMgrListView;
};

}  // namespace pgh
