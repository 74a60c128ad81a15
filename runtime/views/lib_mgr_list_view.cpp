/*
 * Lists the library files found on the search path, one row per file, each row owning a
 * TPghLibraryMgr record with the library's name, its file name and, for a file that opened, the
 * library itself. LoadAllLibrarys opens each file with the notify sink, adds its row and closes
 * the database again; only the active library is reconnected, and its row is shown bold. The sink
 * passes the libraries' change reports to the list while it exists, and the list hands them to its
 * On handlers, renaming rows when a library or its root category changes. Delete, rename and
 * lookups search the row records.
 */
#include "runtime/views/lib_mgr_list_view.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <filesystem>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/com_object.h"
#include "platform/com/content_variants.h"
#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/library.h"
#include "runtime/services/file_names.h"
#include "runtime/services/program_begin.h"
#include "runtime/services/settings_tree.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

namespace {

// Passes a library's reports to the list while the list exists.
class TLibMgrNotifySink : public ComObject<IPghResChangeNotify> {
  public:
    explicit TLibMgrNotifySink(TVelmPghLibMgrListView* View) : view_(View) {}
    void ResUpdated(IPghBaseResource* Res) override {
        if (view_) view_->ResUpdated(Res);
    }
    void ResMoved(IPghBaseResource* Res, IPghBaseResource* From, IPghBaseResource* To) override {
        if (view_) view_->ResMoved(Res, From, To);
    }
    void ResAdded(IPghBaseResource* Res) override {
        if (view_) view_->ResAdded(Res);
    }
    void ResDeleted(IPghBaseResource* Res) override {
        if (view_) view_->ResDeleted(Res);
    }
    void SubResCleared(IPghBaseResource* Res) override {
        if (view_) view_->SubResCleared(Res);
    }
    void FoundSomeErrors(std::u16string_view Msg) override {
        if (view_) view_->FoundSomeErrors(Msg);
    }

  private:
    // The QPointer turns null when the list is destroyed, so reports arriving after that are
    // dropped instead of reaching a deleted widget.
    QPointer<TVelmPghLibMgrListView> view_;
};

// The library's own icon (its icon resource loaded as a bitmap) at the list's icon size, with
// the transparent colour of the pixel in the first column and the last row; null when unusable.
QPixmap LibraryIcon(IPghLibrary* Library, int Size) {
    try {
        ComPtr<IPghIcon> icons = Library->GetIcon();
        // Content that is missing or cannot be turned into bytes becomes an empty string, which is
        // treated as no icon.
        const std::string bytes =
            VariantToBytes(icons->GetContent(Library->GetIconID())).value_or("");
        QImage image;
        if (bytes.empty() || !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                 int(bytes.size()), "BMP"))
            return {};
        // Only the width is checked; a picture of another width is stretched to Size by Size.
        if (image.width() != Size) image = image.scaled(Size, Size);
        image = image.convertToFormat(QImage::Format_ARGB32);
        // The bottom-left pixel gives the mask colour, and each pixel of exactly that colour
        // becomes fully transparent.
        const QRgb mask = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == mask) image.setPixel(x, y, qRgba(0, 0, 0, 0));
        return QPixmap::fromImage(image);
    } catch (const std::exception&) {
        return {};
    }
}

// Whether the library's data service has its file open; a service that cannot tell is taken
// at its word that the connect worked.
bool Connected(IPghLibrary* Library) {
    // A library without the data-service interface, or whose query fails, counts as connected, so
    // only a service that answers no makes the file a failed row.
    auto service = ComPtr<IPghLibrary>(Library).Query<IPghDataProviderServer>();
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (!service || FAILED(service->Get_Connected(&connected))) return true;
    return connected != VARIANT_FALSE;
}

}  // namespace

TVelmPghLibMgrListView::TVelmPghLibMgrListView(QWidget* Parent)
    : TVelmExtListView(Parent), sink_(MakeComObject<TLibMgrNotifySink>(this)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TVelmPghLibMgrListView::~TVelmPghLibMgrListView() {
    // Each library's memory is freed before its row goes; after that the list drops its own
    // reference to the active library.
    ClearAllLibList();
    active_ = nullptr;
}

std::u16string TVelmPghLibMgrListView::FileNameOf(IPghLibrary* Library) {
    std::u16string path = Library->GetDataFileDirectory();
    // Example: directory "/data/libs" and file "a.pgl" give "/data/libs/a.pgl"; a directory
    // already ending in '/' gets no second one.
    if (!path.empty() && path.back() != u'/') path += u'/';
    return path + Library->GetDataFileName();
}

ComPtr<IPghLibrary> TVelmPghLibMgrListView::CreateLibrary(std::u16string_view FileName) {
    return OpenLibraryByFileName(Utf16ToSystem(FileName), false, sink_.Get());
}

ComPtr<IPghLibrary> TVelmPghLibMgrListView::OpenLibraryByName(std::u16string_view FileName) {
    for (int i = 0; i < RowCount(); ++i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        // Only a file already listed with an opened library is opened again, through a new
        // CreateLibrary call; an unknown or failed file gives null.
        if (r && r->Library && r->LibFileName == FileName) return CreateLibrary(FileName);
    }
    return nullptr;
}

void TVelmPghLibMgrListView::ClearAllLibList() {
    for (int i = RowCount() - 1; i >= 0; --i) {
        // Going from the last row keeps the earlier indices valid while rows are taken out.
        if (TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i); r && r->Library) {
            try {
                r->Library->FreeAllMemorys();
            } catch (const std::exception&) {
                // the row goes all the same
            }
        }
        delete takeTopLevelItem(i);
    }
}

void TVelmPghLibMgrListView::SearchAllLibraryFiles(std::vector<std::u16string>& Files) {
    std::vector<std::string> folders;
    SplitStringToArray(Utf16ToSystem(search_path_), ";", folders);
    // A folder named twice (also through another spelling of the same folder) is searched once.
    std::vector<std::filesystem::path> seen;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::error_code ec;
        std::filesystem::path real =
            std::filesystem::weakly_canonical(std::filesystem::u8path(SystemToUtf8(folder)), ec);
        // A folder that cannot be resolved is compared by its spelling as given.
        if (ec) real = std::filesystem::u8path(SystemToUtf8(folder));
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        std::vector<std::string> found;
        try {
            SearchFile(folder, "*.pgl", found, false);
        } catch (const std::exception&) {
            // what was found so far stays
        }
        for (const std::string& f : found) Files.push_back(SystemToUtf16(f));
    }
}

ComPtr<IPghLibrary> TVelmPghLibMgrListView::GetSelectedLibrary() {
    const TPghLibraryMgr* r = SelectedRecord<TPghLibraryMgr>();
    return r ? r->Library : nullptr;
}

bool TVelmPghLibMgrListView::DeleteLibrary(IPghLibrary* Library) {
    if (!Library) return false;
    const std::u16string name = FileNameOf(Library);
    for (int i = RowCount() - 1; i >= 0; --i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        // Rows are matched by full file name rather than by object, so another library object for
        // the same file still finds its row.
        if (!r || !r->Library || FileNameOf(r->Library.Get()) != name) continue;
        try {
            Library->CloseDatabase();
        } catch (const std::exception&) {
            // a library that cannot close is still deleted if the file goes
        }
        std::error_code ec;
        // A failed removal leaves the row and the active library as they were and returns false,
        // although CloseDatabase has already been called.
        if (!std::filesystem::remove(std::filesystem::u8path(Utf16ToUtf8(name)), ec) || ec)
            return false;
        // The active reference is dropped when either the row's library or the one passed in is
        // the active one.
        if (active_.Get() == r->Library.Get() || active_.Get() == Library) active_ = nullptr;
        delete takeTopLevelItem(i);
        return true;
    }
    return false;
}

bool TVelmPghLibMgrListView::RenameLibrary(IPghLibrary* Library, std::u16string_view NewName) {
    if (!Library) return false;
    for (int i = 0; i < RowCount(); ++i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        if (!r || r->Library.Get() != Library) continue;
        // The row shows the name the library gives back after SetName, not NewName as passed.
        Library->SetName(NewName);
        r->LibName = Library->GetName();
        topLevelItem(i)->setText(0, QString::fromStdU16String(r->LibName));
        return true;
    }
    return false;
}

void TVelmPghLibMgrListView::LoadAllLibrarys() {
    std::vector<std::u16string> files;
    SearchAllLibraryFiles(files);
    // The active library is remembered by file name, because the reload replaces every row and
    // library object.
    const std::u16string active_name = active_ ? FileNameOf(active_.Get()) : std::u16string();
    ClearAllLibList();
    active_ = nullptr;
    // Updates stay off while rows are added and are turned back on before the active row is
    // marked.
    setUpdatesEnabled(false);
    for (const std::u16string& file : files) {
        ComPtr<IPghLibrary> library;
        try {
            // A file that throws while opening becomes a failed row, just like one that opens but
            // does not connect.
            library = CreateLibrary(file);
        } catch (const std::exception&) {
        }
        if (!library || !Connected(library.Get())) {
            AddFailedItem(file);
            continue;
        }
        // The new object for the previously active file becomes active again; the check runs
        // before CloseDatabase closes it.
        if (!active_name.empty() && FileNameOf(library.Get()) == active_name) active_ = library;
        ProcessViewEvents();
        AddLibInfoItem(library.Get());
        try {
            // Each listed library is closed right after its row is added; only the active one is
            // reconnected after the loop.
            library->CloseDatabase();
        } catch (const std::exception&) {
        }
        ProcessViewEvents();
    }
    setUpdatesEnabled(true);
    if (active_) active_->ConnectDataBase();
    MarkActiveRow();
}

void TVelmPghLibMgrListView::AddFailedItem(const std::u16string& FileName) {
    // A file that does not open as a library is listed by its file name, greyed, without a
    // library; the other libraries are listed as usual.
    const QString name = QString::fromStdU16String(FileName);
    // The record holds the file's base name, the full path and no library; the size column uses
    // the same format as the rows of opened libraries.
    auto* row =
        AppendRow(TPghLibraryMgr{QFileInfo(name).fileName().toStdU16String(), FileName, nullptr},
                  {QFileInfo(name).fileName(), name,
                   QString::fromStdString(SystemToUtf8(FormatSizeName(QFileInfo(name).size())))});
    row->setDisabled(true);
    // With no item flags the row cannot be selected, so SelectedRecord does not return a failed
    // record through a user's selection.
    row->setFlags(Qt::NoItemFlags);
}

bool TVelmPghLibMgrListView::RowFailed(int Index) const {
    const TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(Index);
    return r && !r->Library;
}

void TVelmPghLibMgrListView::AddLibInfoItem(IPghLibrary* Library) {
    if (!Library) return;
    TPghLibraryMgr record{Library->GetName(), FileNameOf(Library), ComPtr<IPghLibrary>(Library)};
    const QString file = QString::fromStdU16String(record.LibFileName);
    const std::int64_t size = QFileInfo(file).size();
    auto* row =
        AppendRow(std::move(record), {QString::fromStdU16String(Library->GetName()), file,
                                      QString::fromStdString(SystemToUtf8(FormatSizeName(size)))});
    // A list without a valid icon size uses 16-pixel icons.
    QPixmap icon = LibraryIcon(Library, iconSize().isValid() ? iconSize().width() : 16);
    if (!icon.isNull()) row->setIcon(0, icon);
    // Marking after each add makes the new row bold at once if its library is already the active
    // object.
    MarkActiveRow();
}

void TVelmPghLibMgrListView::MarkActiveRow() {
    for (int i = 0; i < RowCount(); ++i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        QFont f = font();
        // A row is bold only when its library is the active object itself; failed rows and lists
        // with no active library show no bold row.
        f.setBold(r && active_ && r->Library.Get() == active_.Get());
        for (int c = 0; c < columnCount(); ++c) topLevelItem(i)->setFont(c, f);
    }
}

ComPtr<IPghLibrary> TVelmPghLibMgrListView::GetLibraryByFileName(std::u16string_view FileName) {
    for (int i = 0; i < RowCount(); ++i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        // Unlike OpenLibraryByName, this returns the listed object, null for a failed row, without
        // opening anything.
        if (r && r->LibFileName == FileName) return r->Library;
    }
    return nullptr;
}

void TVelmPghLibMgrListView::SetActiveLibrary(IPghLibrary* Library) {
    // Choosing the current active library again does not reconnect it, and a library that is not
    // in the list is ignored.
    if (!Library || Library == active_.Get()) return;
    for (int i = RowCount() - 1; i >= 0; --i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        if (!r || r->Library.Get() != Library) continue;
        active_ = Library;
        // Only the new active library is connected here; the previous one is left as it is.
        active_->ConnectDataBase();
        MarkActiveRow();
        return;
    }
}

TPghLibraryMgr* TVelmPghLibMgrListView::GetLibInfoByLibrary(IPghLibrary* Library) {
    for (int i = 0; i < RowCount(); ++i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        if (r && Library && r->Library.Get() == Library) return r;
    }
    return nullptr;
}

void TVelmPghLibMgrListView::ResUpdated(IPghBaseResource* Res) {
    // Handlers get every report first; rows are renamed only for a library resource or for the
    // root category.
    if (OnResUpdated) OnResUpdated(this, Res);
    if (!Res) return;
    const std::int32_t type = Res->GetResType();
    if (type != kResTypeLibrary && !(type == kResTypeCategory && Res->GetID() == kRootCategoryID))
        return;
    ComPtr<IPghLibrary> library = Res->GetPghLibrary();
    for (int i = 0; i < RowCount(); ++i) {
        TPghLibraryMgr* r = RecordAt<TPghLibraryMgr>(i);
        // Every row holding that library object is renamed; a resource without a library matches
        // no row.
        if (r && r->Library.Get() == library.Get() && library) {
            r->LibName = library->GetName();
            topLevelItem(i)->setText(0, QString::fromStdU16String(r->LibName));
        }
    }
}

void TVelmPghLibMgrListView::ResMoved(IPghBaseResource* Res, IPghBaseResource* FromRes,
                                      IPghBaseResource* ToRes) {
    if (OnResMoved) OnResMoved(this, Res, FromRes, ToRes);
}
void TVelmPghLibMgrListView::ResAdded(IPghBaseResource* Res) {
    if (OnResAdded) OnResAdded(this, Res);
}
void TVelmPghLibMgrListView::ResDeleted(IPghBaseResource* Res) {
    if (OnResDeleted) OnResDeleted(this, Res);
}
void TVelmPghLibMgrListView::SubResCleared(IPghBaseResource* Res) {
    if (OnSubResCleared) OnSubResCleared(this, Res);
}
void TVelmPghLibMgrListView::FoundSomeErrors(std::u16string_view Msg) {
    if (OnSomeErrorFound) OnSomeErrorFound(this, Msg);
}

}  // namespace pgh
