#pragma once
// TVelmPghAttaMgrListView: the attachments of one article in rows (file name, modification
// time, file type name, size), with the shell's icon for each extension, and the actions on
// them: open a working copy with the desktop's handler or with a chosen program, export to a
// file, import a file as a new attachment, delete.
//
// Working copies live in the suite's private temporary folder under a sanitised form of the
// attachment's name (no folder parts, never "." or ".."), so that a library from elsewhere
// cannot make us write outside that folder. Owned by its Qt parent (see widget_com.h).

#include <functional>
#include <string>
#include <vector>

#include "runtime/model/view_interfaces.h"
#include "runtime/views/ext_list_view.h"
#include "runtime/views/widget_com.h"

namespace pgh {

// The record of an attachment row.
struct TPghAttaMgr {
    std::u16string AttaName;
    DATE CreateTime = 0;
    DATE ModifyTime = 0;
    ComPtr<IPghAttachment> Attachment;
};

class TVelmPghAttaMgrListView : public TVelmExtListView, public TWidgetCom<IPghAttaMgr> {
  public:
    // Starts a program from an argument vector; true when it started.
    using TLauncher = std::function<bool(const std::vector<std::string>& Argv)>;
    // Asks for a file name (empty: cancelled). Save is true for a file to write.
    using TFileChooser = std::function<std::string(bool Save, const std::string& Suggested)>;

    explicit TVelmPghAttaMgrListView(QWidget* Parent = nullptr);
    ~TVelmPghAttaMgrListView() override;

    // IPghAttaMgr
    void SetArticle(IPghArticle* Article) override;
    ComPtr<IPghArticle> GetArticle() override { return article_; }
    void ClearAllAttachments() override;
    void ReloadAttachments() override;
    void DeleteAttachment(IPghAttachment* Attachment) override { DeleteAttachmentRow(Attachment); }
    // Asks for a file and imports it under its own name.
    void ImportNewAttachment() override;
    // Asks for a file name and writes the attachment to it.
    void ExportAttachment(IPghAttachment* Attachment) override;
    void OpenAttachment(IPghAttachment* Attachment) override;
    void OpenWithAttachment(IPghAttachment* Attachment) override;
    ComPtr<IPghAttachment> GetSelectedAttachment() override;
    void SetSelectedAttachment(IPghAttachment* Attachment) override;
    std::int32_t GetAttachmentCount() override { return RowCount(); }

    bool DeleteAttachmentRow(IPghAttachment* Attachment);
    ComPtr<IPghAttachment> ImportNewAttachment(const std::string& FileName,
                                               std::u16string_view AttaName);
    bool ExportAttachment(IPghAttachment* Attachment, const std::string& FileName);
    // The working copy's path (UTF-8), written when no file of that name exists yet; empty
    // when it cannot be made.
    std::string GetAttaRunfile(IPghAttachment* Attachment);

    // The safe file name of a working copy for an attachment name.
    static std::string WorkingCopyName(std::u16string_view AttaName);

    TLauncher Launcher;        // default: StartDetached
    TFileChooser FileChooser;  // default: the file dialogs

  private:
    void AppendAttachmentRow(IPghAttachment* Attachment);

    ComPtr<IPghArticle> article_;
    bool reloading_ = false;
};

class TPghAttaMgrListView : public TVelmPghAttaMgrListView {
    using TVelmPghAttaMgrListView::TVelmPghAttaMgrListView;
};

}  // namespace pgh
