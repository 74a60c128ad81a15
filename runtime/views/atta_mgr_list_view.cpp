/*
 * Shows the attachments of one article as rows and carries out the attachment actions against that
 * article. SetArticle and ReloadAttachments fill the rows through AppendAttachmentRow, whose
 * record holds a ComPtr to the attachment, so selection, open, export and delete all work from a
 * row. Opening goes through GetAttaRunfile, which exports the content to a working copy in the
 * temporary folder under the name WorkingCopyName gives, then passes that path to Launcher.
 * Launcher and FileChooser are public function fields set in the constructor, so callers can
 * replace how programs start and how file names are asked for.
 */
#include "runtime/views/atta_mgr_list_view.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataservice/interface/info_records.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_format.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/new_records.h"
#include "runtime/services/exec_and_wait.h"
#include "runtime/services/file_names.h"
#include "runtime/services/file_types.h"
#include "runtime/services/program_begin.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

namespace {

// The shell's icon for a file name's extension, without touching a file.
QIcon IconForName(const QString& name) {
    // Static, so the database is built only once. MatchExtension looks at the name alone, so a
    // name with no file behind it still gets an icon.
    static QMimeDatabase mime;
    const QMimeType type = mime.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // Falls back from the type's own theme icon to its generic one, then to the platform's plain
    // file icon.
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Gives false when opening, writing or flushing failed, because any of these leaves the stream
    // in a failed state.
    return bool(out.flush());
}

}  // namespace

TVelmPghAttaMgrListView::TVelmPghAttaMgrListView(QWidget* Parent) : TVelmExtListView(Parent) {
    // The defaults start a detached process and show the Qt file dialogs; an empty returned name
    // means the user cancelled.
    Launcher = [](const std::vector<std::string>& argv) { return StartDetached(argv); };
    FileChooser = [this](bool save, const std::string& suggested) {
        const QString name = QString::fromStdString(suggested);
        const QString chosen = save ? QFileDialog::getSaveFileName(this, {}, name)
                                    : QFileDialog::getOpenFileName(this, {}, name);
        return chosen.toStdString();
    };
}

TVelmPghAttaMgrListView::~TVelmPghAttaMgrListView() {
    ClearRows();
    article_ = nullptr;
}

void TVelmPghAttaMgrListView::SetArticle(IPghArticle* Article) {
    // Setting the same non-null article again keeps the rows. Any resource that is not an article,
    // or null, empties the view.
    if (Article && Article == article_.Get()) return;
    if (Article && Article->GetResType() == kResTypeArticle) {
        article_ = Article;
        ReloadAttachments();
    } else {
        article_ = nullptr;
        ClearAllAttachments();
    }
}

void TVelmPghAttaMgrListView::ClearAllAttachments() {
    ClearRows();
}

void TVelmPghAttaMgrListView::AppendAttachmentRow(IPghAttachment* Attachment) {
    TPghAttaMgr record{Attachment->GetName(), Attachment->GetCreateTime(),
                       Attachment->GetModifyTime(), ComPtr<IPghAttachment>(Attachment)};
    const QString name = QString::fromStdU16String(record.AttaName);
    const std::string type = GetFileTypeName(Utf16ToSystem(record.AttaName));
    QStringList texts{name, FormatViewTime(record.ModifyTime, "yyyy-MM-dd HH:mm:ss"),
                      QString::fromStdString(SystemToUtf8(type)),
                      QString::fromStdString(SystemToUtf8(FormatSizeName(Attachment->GetSize())))};
    auto* row = AppendRow(std::move(record), texts);
    row->setIcon(0, IconForName(name));
}

void TVelmPghAttaMgrListView::ReloadAttachments() {
    // reloading_ makes a call that arrives while a reload is running return at once, so the
    // half-filled list is not cleared under it.
    if (!article_ || reloading_) return;
    reloading_ = true;
    ClearRows();
    setUpdatesEnabled(false);
    const std::int32_t count = article_->GetAttachmentCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // An exception from one attachment skips only that row. The row count can therefore end up
        // lower than the article's attachment count.
        try {
            TPghResPtr res = article_->GetSubResourceByIndex(kResTypeAttachment, i);
            if (auto atta = res.Query<IPghAttachment>()) AppendAttachmentRow(atta.Get());
        } catch (const std::exception&) {
            // an attachment that cannot be read is left out
        }
    }
    setUpdatesEnabled(true);
    reloading_ = false;
}

bool TVelmPghAttaMgrListView::DeleteAttachmentRow(IPghAttachment* Attachment) {
    // The article is asked to delete first, and the row is removed only when that succeeds.
    // Returns false when no row holds the attachment or the article refuses.
    for (int i = RowCount() - 1; i >= 0; --i) {
        TPghAttaMgr* r = RecordAt<TPghAttaMgr>(i);
        if (!r) break;
        if (r->Attachment.Get() != Attachment) continue;
        if (!article_ || !article_->DeleteAttachment(Attachment)) return false;
        delete takeTopLevelItem(i);
        return true;
    }
    return false;
}

ComPtr<IPghAttachment> TVelmPghAttaMgrListView::ImportNewAttachment(const std::string& FileName,
                                                                    std::u16string_view AttaName) {
    if (!article_) return nullptr;
    // The whole file is read into memory. Null comes back when no article is set, the file cannot
    // be opened, or reading fails.
    std::ifstream in(std::filesystem::u8path(FileName), std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return nullptr;
    const TNewAttachmentRecord record(article_->GetID(), AttaName, false,
                                      SystemToUtf16("Add at " + DateTimeToText(Now())));
    TPghResPtr res = article_->AddAttachment(record.Info(), BytesToVariant(bytes.str()));
    auto atta = res.Query<IPghAttachment>();
    // A row is added only when the new resource answers as an attachment.
    if (atta) AppendAttachmentRow(atta.Get());
    return atta;
}

void TVelmPghAttaMgrListView::ImportNewAttachment() {
    const std::string file = FileChooser ? FileChooser(false, {}) : std::string();
    if (file.empty()) return;
    // The attachment takes the chosen file's own name, without its folder.
    ImportNewAttachment(file, QFileInfo(QString::fromStdString(file)).fileName().toStdU16String());
}

bool TVelmPghAttaMgrListView::ExportAttachment(IPghAttachment* Attachment,
                                               const std::string& FileName) {
    if (!Attachment) return false;
    try {
        std::optional<std::string> bytes = VariantToBytes(Attachment->GetContent());
        // False when the content has no byte form, the file cannot be written, or reading the
        // content throws.
        return bytes && WriteFile(FileName, *bytes);
    } catch (const std::exception&) {
        return false;
    }
}

void TVelmPghAttaMgrListView::ExportAttachment(IPghAttachment* Attachment) {
    if (!Attachment || !FileChooser) return;
    const std::string file = FileChooser(true, WorkingCopyName(Attachment->GetName()));
    if (!file.empty()) ExportAttachment(Attachment, file);
}

std::string TVelmPghAttaMgrListView::WorkingCopyName(std::u16string_view AttaName) {
    std::u16string name(AttaName);
    // Example: u"dir/sub\\a.txt" is cut after the last slash or backslash, leaving "a.txt".
    const std::size_t cut = name.find_last_of(u"/\\");
    if (cut != std::u16string::npos) name.erase(0, cut + 1);
    std::string safe = FormatCorrectFileName(Utf16ToUtf8(name));
    std::string cleaned;
    // Any byte below 0x20 left after FormatCorrectFileName becomes '_'.
    for (char c : safe) cleaned += (static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    // An empty result, ".", or ".." gets a leading '_', giving "_", "_." or "_..".
    if (cleaned.empty() || cleaned == "." || cleaned == "..") cleaned = "_" + cleaned;
    return cleaned;
}

std::string TVelmPghAttaMgrListView::GetAttaRunfile(IPghAttachment* Attachment) {
    if (!Attachment) return {};
    const std::string folder = SystemToUtf8(GetTempDirectory());
    if (folder.empty()) return {};
    const std::string path = folder + WorkingCopyName(Attachment->GetName());
    std::error_code ec;
    // An existing file of that name is reused as it is, with no new export. An error from the
    // existence check counts as no file, so an export is tried.
    if (!std::filesystem::exists(std::filesystem::u8path(path), ec) &&
        !ExportAttachment(Attachment, path))
        return {};
    return path;
}

void TVelmPghAttaMgrListView::OpenAttachment(IPghAttachment* Attachment) {
    const std::string path = GetAttaRunfile(Attachment);
    if (!path.empty() && Launcher) Launcher({"xdg-open", path});
}

void TVelmPghAttaMgrListView::OpenWithAttachment(IPghAttachment* Attachment) {
    const std::string path = GetAttaRunfile(Attachment);
    if (path.empty() || !Launcher || !FileChooser) return;
    // The desktop has no common "open with" dialog: the user picks the program.
    const std::string program = FileChooser(false, "/usr/bin/");
    if (!program.empty()) Launcher({program, path});
}

ComPtr<IPghAttachment> TVelmPghAttaMgrListView::GetSelectedAttachment() {
    const TPghAttaMgr* r = SelectedRecord<TPghAttaMgr>();
    return r ? r->Attachment : nullptr;
}

void TVelmPghAttaMgrListView::SetSelectedAttachment(IPghAttachment* Attachment) {
    // The first row holding this attachment is selected alone. When no row holds it, the selection
    // is left unchanged.
    for (int i = 0; i < RowCount(); ++i) {
        TPghAttaMgr* r = RecordAt<TPghAttaMgr>(i);
        if (r && r->Attachment.Get() == Attachment) {
            SelectOnly(i);
            return;
        }
    }
}

}  // namespace pgh
