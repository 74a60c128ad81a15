#pragma once
// TForm_ImportArticle ("导入文章"): the end of every capture path. It takes one page (its HTML,
// address and title, read from a browser view's document or given as text), rewrites the
// page's file references in the listed tags ("HtmlTags") to bare local names (two different
// addresses never share one: the later gets "name[n].ext"), and lets the
// user pick a library, a category, a title and the files to fetch. OK stores the article
// through the category tree, sets its original address and comment, makes the library the
// "CurrentLibrary" and hands the checked files to the download service
// ("PghDownloader.PghDownloadCenter"), which files them as the article's attachments.
//
// With "将相对连接替换为本地连接" unchecked the page is stored with its references made
// absolute instead, and nothing is queued.
//
// While it is open, resources added to or changed in its libraries are reported to a running
// data server and main application (main_app_calls.h); nothing is started for that.
//
// Use: construct, Prepare() (library, page, file list, in that order), exec(). Holds its
// document, libraries and the download service for its lifetime. Thread: the user-interface
// thread.

#include <QDialog>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "runtime/model/resource_interfaces.h"
#include "runtime/model/view_interfaces.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pgh {

class TVelmHintCheckListBox;
class TVelmPageControl;
class TVelmPghLibMgrListView;
class TVelmPghResourceTree;

// One entry of the file list: the decoded absolute address and the local name the page uses
// for it (system code page).
struct TImportFile {
    std::string Url;
    std::string LocalName;
};

class TForm_ImportArticle : public QDialog {
  public:
    // Doc may be null: Src, Url and Title are the page then.
    TForm_ImportArticle(IPghHtmlDocument* Doc, bool Range, std::u16string Src, std::u16string Url,
                        std::u16string Title, QWidget* parent = nullptr);
    ~TForm_ImportArticle() override;
    TForm_ImportArticle(const TForm_ImportArticle&) = delete;
    TForm_ImportArticle& operator=(const TForm_ImportArticle&) = delete;

    // Chooses the "CurrentLibrary", reads the page and builds the file list. Throws when the
    // document cannot be read.
    void Prepare();

    // The page as it will be stored (references rewritten to local names).
    const std::u16string& Content() const { return content_; }
    // The file list's entries, parallel to its rows.
    const std::vector<TImportFile>& Files() const { return files_; }
    ComPtr<IPghLibrary> ChosenLibrary() const { return library_; }
    // The article OK stored; null before.
    TPghResPtr StoredArticle() const { return stored_; }

    // Makes Library the chosen one: the tree shows it, the "节点" page comes to the front and
    // the list marks it active.
    void ChooseLibrary(IPghLibrary* Library);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ReadPage();
    void BuildFileList();
    void CheckAll(bool Checked);
    void CheckDefault();
    void PasteTitle();
    void NewCategory();
    void RunPagehoard();
    // The steps of OK; true when the article was stored.
    bool SaveArticle();
    void QueueDownloads(std::int32_t ArticleID, const std::vector<TImportFile>& Files);
    void LibraryResAdded(IPghBaseResource* Res);
    void LibraryResUpdated(IPghBaseResource* Res);

    ComPtr<IPghHtmlDocument> doc_;  // none when the page came as text
    bool range_;
    std::u16string src_, url_, title_;
    std::u16string content_;
    std::vector<TImportFile> files_;
    std::vector<bool> default_checked_;  // the rows checked when the list was built
    ComPtr<IPghLibrary> library_;
    ComPtr<IDispatch> download_center_;  // kept once taken
    TPghResPtr stored_;
    bool shown_once_ = false;

    TVelmPageControl* pages_;
    TVelmPghLibMgrListView* libraries_;
    TVelmPghResourceTree* tree_;
    QLineEdit* title_edit_;
    QLineEdit* url_edit_;
    TVelmHintCheckListBox* file_list_;
    QCheckBox* replace_links_;
    QPlainTextEdit* comment_;
};

using TPghForm_ImportArticle = TForm_ImportArticle;

}  // namespace pgh
