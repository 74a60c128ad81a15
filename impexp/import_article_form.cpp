/*
 * Builds and runs the import-article dialog, which files a web page as a new article under a
 * chosen library category and queues its referenced files for download. The constructor lays out
 * the tabs, points the shared help viewer at the help file and loads the libraries. Prepare then
 * picks the current library, reads the page and builds the attachment list. BuildFileList rewrites
 * references to unique local names once. SaveArticle stores that text, or the page with its
 * original addresses, then queues the checked files. Library callbacks pass each added or updated
 * resource on to the data server and the main program.
 */
#include "impexp/import_article_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

#include "impexp/help_viewer.h"
#include "impexp/impexp_texts.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/datetime/date_format.h"
#include "platform/datetime/date_time.h"
#include "platform/files/paths.h"
#include "platform/text/code_page.h"
#include "platform/ui/clipboard.h"
#include "runtime/services/main_app_calls.h"
#include "runtime/services/parse_html.h"
#include "runtime/services/settings_tree.h"
#include "runtime/services/url_names.h"
#include "runtime/views/hint_check_list_box.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/page_control.h"
#include "runtime/views/resource_tree.h"
#include "runtime/widgets/message_box.h"
#include "runtime/widgets/window_helpers.h"

namespace pgh {

namespace {

using namespace impexp_texts;

// Registry section for SearchPath, CurrentLibrary and DefaultResID, all read or written by this
// form.
constexpr const char* kGeneral = "Settings\\General";
// The download service is looked up running, or else created, under this ProgID.
constexpr const char* kDownloadCenterProgId = "PghDownloader.PghDownloadCenter";

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString FromWide(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

std::string LowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        // Only A to Z are folded, so bytes of multi-byte characters pass through unchanged.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return s;
}

// "*" + the extension of the address's file name (without query or fragment), lower-case.
std::string ExtensionMask(const std::string& Url) {
    const std::string name = GetUrlFileName(Url.substr(0, Url.find_first_of("?#")));
    // Only the last dot counts: "Pic.JPG" gives "*.jpg", "a.tar.gz" gives "*.gz", and a name
    // without a dot gives an empty mask that BuildFileList never checks.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : "*" + LowerAscii(name.substr(dot));
}

// At most Max bytes of Text, never ending inside a character of the system code page.
std::string CutAtCharBoundary(const std::string& Text, std::size_t Max) {
    const unsigned code_page = SystemCodePage();
    std::size_t end = 0;
    // Steps over whole characters as CharByteLength measures them and stops before one that would
    // pass Max; with Max 29 and two-byte characters, 14 characters (28 bytes) are kept.
    while (end < Text.size()) {
        const std::size_t n = CharByteLength(code_page, Text, end);
        if (end + n > Max) break;
        end += n;
    }
    return Text.substr(0, end);
}

// The local names written into a page: the name the rewrite gives, except that two different
// addresses never share one (their files would be fetched to one temporary file and filed as
// one attachment, and the page would show the same file for both): the later address gets
// "name[n].ext". One name per address, compared without regard to case.
class TUniqueLocalNames {
  public:
    std::string NameFor(const std::string& Url, const std::string& Local) {
        const std::string key = LowerAscii(Url);
        // An address seen before, in any letter case, gets the name it got first, so repeated
        // references share one file.
        if (auto known = by_url_.find(key); known != by_url_.end()) return known->second;
        const std::size_t dot = Local.rfind('.');
        const std::string base = dot == std::string::npos ? Local : Local.substr(0, dot);
        const std::string ext = dot == std::string::npos ? std::string() : Local.substr(dot);
        std::string name = Local;
        // If "img.gif" is taken, "img[1].gif" is tried, then "img[2].gif", until a name unused in
        // any case turns up; a name without a dot gets "[n]" at its end.
        for (int n = 1; used_.count(LowerAscii(name)); ++n)
            name = base + "[" + std::to_string(n) + "]" + ext;
        used_.insert(LowerAscii(name));
        by_url_.emplace(key, name);
        return name;
    }

  private:
    std::map<std::string, std::string> by_url_;  // lower-case address -> name
    std::set<std::string> used_;                 // lower-case names
};

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(Text(caption), parent);
    b->setObjectName(name);
    // Not auto-default, so a focused button does not take Enter away from the default OK button.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TForm_ImportArticle::TForm_ImportArticle(IPghHtmlDocument* Doc, bool Range, std::u16string Src,
                                         std::u16string Url, std::u16string Title, QWidget* parent)
    : QDialog(parent),
      doc_(Doc),
      range_(Range),
      src_(std::move(Src)),
      url_(std::move(Url)),
      title_(std::move(Title)) {
    setObjectName("Form_ImportArticle");
    setWindowTitle(Text(kImportCaption));
    resize(520, 420);

    // The module's help file lies beside the registered main program.
    const QString exe = QString::fromStdString(SystemToUtf8(GetExefileNameFromRegistry()));
    // Set on each construction, so the viewer's one help file follows the registered main
    // program's folder.
    TPghHelpViewer::Instance().SetHelpFile(QFileInfo(exe).absolutePath() + "/" +
                                           Text(kPghHelpFileName));

    pages_ = new TVelmPageControl(this);
    pages_->setObjectName("PageControl");

    // "资料库"
    auto* library_page = new QWidget(pages_);
    library_page->setObjectName("LibraryPage");
    libraries_ = new TVelmPghLibMgrListView(library_page);
    libraries_->setObjectName("LibraryList");
    libraries_->setColumnCount(3);
    libraries_->setHeaderLabels({Text(kImportLibName), Text(kImportLibFile), Text(kImportLibSize)});
    libraries_->header()->setStretchLastSection(false);
    // Only the file column stretches; name and size keep their own widths.
    libraries_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    (new QVBoxLayout(library_page))->addWidget(libraries_);
    pages_->addTab(library_page, Text(kImportLibraryPage));

    // "节点"
    auto* node_page = new QWidget(pages_);
    node_page->setObjectName("NodePage");
    tree_ = new TVelmPghResourceTree(node_page);
    tree_->setObjectName("CategoryTree");
    tree_->WithCategory = true;
    title_edit_ = new QLineEdit(node_page);
    title_edit_->setObjectName("TitleEdit");
    // The "#" text makes F1 in the title box show a pop-up rather than open the help file.
    title_edit_->setProperty(kHelpKeywordProperty, Text(kImportTitleHelp));
    url_edit_ = new QLineEdit(node_page);
    url_edit_->setObjectName("UrlEdit");
    // Display only; ReadPage fills it from the page's address.
    url_edit_->setReadOnly(true);
    QPushButton* paste = Button(node_page, "...", "PasteTitleButton");
    QPushButton* new_category = Button(node_page, kImportNewCategory, "NewCategoryButton");
    auto* node_grid = new QGridLayout(node_page);
    node_grid->addWidget(tree_, 0, 0, 1, 3);
    node_grid->addWidget(new QLabel(Text(kImportTitle), node_page), 1, 0);
    node_grid->addWidget(title_edit_, 1, 1);
    node_grid->addWidget(paste, 1, 2);
    node_grid->addWidget(new QLabel(Text(kImportUrl), node_page), 2, 0);
    node_grid->addWidget(url_edit_, 2, 1);
    node_grid->addWidget(new_category, 2, 2);
    pages_->addTab(node_page, Text(kImportNodePage));

    // "选项"
    auto* options_page = new QWidget(pages_);
    options_page->setObjectName("OptionsPage");
    file_list_ = new TVelmHintCheckListBox(options_page);
    file_list_->setObjectName("FileList");
    QPushButton* check_all = Button(options_page, kImportCheckAll, "CheckAllButton");
    QPushButton* uncheck_all = Button(options_page, kImportUncheckAll, "UncheckAllButton");
    QPushButton* check_default = Button(options_page, kImportDefault, "DefaultButton");
    // The two buttons share one handler pattern: Tag 1 checks every row and Tag 0 unchecks them.
    check_all->setProperty("Tag", 1);
    uncheck_all->setProperty("Tag", 0);
    replace_links_ = new QCheckBox(Text(kImportReplaceLinks), options_page);
    replace_links_->setObjectName("ReplaceLinksCheck");
    // On by default; when cleared, SaveArticle stores the page with its original addresses and
    // queues no downloads.
    replace_links_->setChecked(true);
    auto* option_buttons = new QHBoxLayout;
    option_buttons->addWidget(check_all);
    option_buttons->addWidget(uncheck_all);
    option_buttons->addWidget(check_default);
    option_buttons->addStretch();
    auto* options_layout = new QVBoxLayout(options_page);
    options_layout->addWidget(new QLabel(Text(kImportDownload), options_page));
    options_layout->addWidget(file_list_);
    options_layout->addLayout(option_buttons);
    options_layout->addWidget(replace_links_);
    pages_->addTab(options_page, Text(kImportOptionsPage));

    // "注释"
    auto* comment_page = new QWidget(pages_);
    comment_page->setObjectName("CommentPage");
    comment_ = new QPlainTextEdit(comment_page);
    comment_->setObjectName("CommentMemo");
    (new QVBoxLayout(comment_page))->addWidget(comment_);
    pages_->addTab(comment_page, Text(kImportCommentPage));

    // "预览": kept hidden.
    auto* preview_page = new QWidget(pages_);
    preview_page->setObjectName("PreviewPage");
    // The index addTab returns hides the tab, which stays in the control.
    pages_->setTabVisible(pages_->addTab(preview_page, Text(kImportPreviewPage)), false);

    // The bottom panel.
    QPushButton* ok = Button(this, kImportOk, "OkButton");
    ok->setDefault(true);
    QPushButton* cancel = Button(this, kImportCancel, "CancelButton");
    QPushButton* run = Button(this, kImportRun, "RunButton");
    QPushButton* help = Button(this, kImportHelp, "HelpButton");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(run);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(bottom);

    connect(check_all, &QPushButton::clicked, this,
            [this, check_all] { CheckAll(check_all->property("Tag").toInt() != 0); });
    connect(uncheck_all, &QPushButton::clicked, this,
            [this, uncheck_all] { CheckAll(uncheck_all->property("Tag").toInt() != 0); });
    connect(check_default, &QPushButton::clicked, this, &TForm_ImportArticle::CheckDefault);
    connect(paste, &QPushButton::clicked, this, &TForm_ImportArticle::PasteTitle);
    connect(new_category, &QPushButton::clicked, this, &TForm_ImportArticle::NewCategory);
    connect(run, &QPushButton::clicked, this, &TForm_ImportArticle::RunPagehoard);
    connect(help, &QPushButton::clicked, this,
            [this] { TPghHelpViewer::Instance().ShowKeyword(Text(kImportHelpTopic), this); });
    // OK closes the dialog whatever the steps did; a double-click in the tree only once the
    // article was stored.
    connect(ok, &QPushButton::clicked, this, [this] {
        SaveArticle();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree_, &QTreeView::doubleClicked, this, [this] {
        if (SaveArticle()) accept();
    });
    // A double-click on a library makes it the active one and moves to the category tab.
    connect(libraries_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ComPtr<IPghLibrary> library = libraries_->GetSelectedLibrary())
            ChooseLibrary(library.Get());
    });
    libraries_->OnResAdded = [this](QObject*, IPghBaseResource* Res) { LibraryResAdded(Res); };
    libraries_->OnResUpdated = [this](QObject*, IPghBaseResource* Res) { LibraryResUpdated(Res); };

    // The trimmed search path from the registry is handed to the list before LoadAllLibrarys runs.
    const QString search_path = QString::fromStdString(
        GetPghRegistryInformation(kGeneral, "SearchPath", Variant(std::u16string_view())).ToUtf8());
    libraries_->SetSearchPath(search_path.trimmed().toStdU16String());
    libraries_->LoadAllLibrarys();
}

TForm_ImportArticle::~TForm_ImportArticle() {
    // The views go before the libraries they show.
    libraries_->OnResAdded = nullptr;
    libraries_->OnResUpdated = nullptr;
    tree_->SetLibrary(nullptr);
}

void TForm_ImportArticle::Prepare() {
    const std::u16string current =
        GetPghRegistryInformation(kGeneral, "CurrentLibrary", Variant(std::u16string_view()))
            .ToWide();
    // The library named by CurrentLibrary is chosen when the list has it; otherwise the dialog
    // opens on the library tab.
    if (ComPtr<IPghLibrary> library = libraries_->GetLibraryByFileName(current))
        ChooseLibrary(library.Get());
    else
        pages_->setCurrentIndex(0);
    // ReadPage must run first, since BuildFileList works from src_ and url_ as ReadPage leaves
    // them.
    ReadPage();
    BuildFileList();
}

void TForm_ImportArticle::ChooseLibrary(IPghLibrary* Library) {
    if (!Library) return;
    libraries_->SetActiveLibrary(Library);
    // library_ is what SaveArticle writes back as the current library and where showEvent looks
    // for the default category.
    library_ = Library;
    tree_->SetLibrary(Library);
    // Index 1 is the category tab.
    pages_->setCurrentIndex(1);
}

void TForm_ImportArticle::ReadPage() {
    if (doc_) {
        std::u16string page;
        // With a document, the selection is used only when Range is set and it can be read;
        // otherwise the whole HTML element, or the body when that is empty. The Src, Url and Title
        // the form was given are then replaced.
        if (!range_ || !doc_->GetSelectionHtml(page)) {
            page = doc_->GetHtmlElementOuterHtml();
            if (page.empty()) page = doc_->GetBodyOuterHtml();
        }
        src_ = std::move(page);
        title_ = doc_->GetTitle();
        url_ = doc_->GetUrl();
    }
    title_edit_->setText(FromWide(title_));
    url_edit_->setText(FromWide(url_));
}

void TForm_ImportArticle::BuildFileList() {
    std::vector<std::string> masks;
    bool download = false;
    // Gets the file-type masks to fetch and whether fetching is on at all; the masks are lowered
    // to match ExtensionMask's lower-case output.
    GetDownloadAttaTypeList(&masks, download);
    for (std::string& m : masks) m = LowerAscii(m);
    std::vector<std::string> tags;
    GetAllHtmlTagsFromRegistry(&tags);
    file_list_->clear();
    files_.clear();
    default_checked_.clear();
    content_.clear();
    // Everything is cleared first, so an empty page leaves no rows and an empty content_.
    if (src_.empty()) return;

    std::vector<std::string> urls, locals;
    TUniqueLocalNames names;
    // One pass rewrites each reference to the name TUniqueLocalNames gives it and reports the
    // address and local-name pairs; the text goes from UTF-16 to the system code page and back
    // around it.
    content_ = SystemToUtf16(
        RewriteHtmlReferences(Utf16ToSystem(url_), Utf16ToSystem(src_), tags, &urls, &locals,
                              [&names](const std::string& Url, const std::string& Local) {
                                  return names.NameFor(Url, Local);
                              }));
    // Pairs are read only as far as both lists reach, and an address already listed in any case is
    // skipped, so files_, default_checked_ and the list rows stay index-aligned.
    for (std::size_t i = 0; i < urls.size() && i < locals.size(); ++i) {
        const std::string key = LowerAscii(urls[i]);
        if (std::any_of(files_.begin(), files_.end(),
                        [&](const TImportFile& f) { return LowerAscii(f.Url) == key; }))
            continue;
        const std::string mask = ExtensionMask(urls[i]);
        // A row starts checked only when fetching is on and its mask is configured: "*.jpg" with
        // masks {"*.jpg", "*.gif"} is checked, and a name without an extension never is.
        const bool checked =
            download && !mask.empty() && std::find(masks.begin(), masks.end(), mask) != masks.end();
        file_list_->AddItem(FromWide(SystemToUtf16(urls[i])), checked);
        files_.push_back({urls[i], locals[i]});
        default_checked_.push_back(checked);
    }
}

void TForm_ImportArticle::CheckAll(bool Checked) {
    for (int i = 0; i < file_list_->count(); ++i)
        file_list_->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TForm_ImportArticle::CheckDefault() {
    // Rows beyond the remembered defaults are unchecked.
    for (int i = 0; i < file_list_->count(); ++i)
        file_list_->item(i)->setCheckState(
            i < static_cast<int>(default_checked_.size()) && default_checked_[i] ? Qt::Checked
                                                                                 : Qt::Unchecked);
}

void TForm_ImportArticle::PasteTitle() {
    // The cut is made in the system code page, so the byte limit counts that encoding's bytes, not
    // UTF-16 units.
    const std::string text = Utf16ToSystem(ui::ClipboardText().toStdU16String());
    title_edit_->setText(FromWide(SystemToUtf16(CutAtCharBoundary(text, kImportTitlePasteBytes))));
}

void TForm_ImportArticle::NewCategory() {
    try {
        TPghResPtr parent = tree_->GetSelectedRes();
        if (!parent) return;
        // AutoEdit is on only for this call and is cleared after it even when AddNewCategory
        // throws.
        tree_->AutoEdit = true;
        tree_->AddNewCategory(parent.Get(), Utf8ToUtf16(kImportNewCategoryName));
    } catch (const std::exception& e) {
        PghMessageBox(e.what(), Utf8ToSystem(kError), pghError, {pghbOK});
    }
    tree_->AutoEdit = false;
}

void TForm_ImportArticle::RunPagehoard() {
    RunPagehoardExe(Utf8ToSystem(QCoreApplication::applicationDirPath().toStdString() + "/"));
    // Starting the main program also closes the dialog as accepted.
    accept();
}

bool TForm_ImportArticle::SaveArticle() {
    TPghResPtr parent = tree_->GetSelectedRes();
    // Nothing is stored without a category, and a double-click then leaves the dialog open.
    if (!parent) {
        PghMessageBox(Utf8ToSystem(kImportNoCategory), Utf8ToSystem(kError), pghError, {pghbOK});
        return false;
    }
    try {
        // The chosen category is remembered first, so showEvent selects it the next time the
        // dialog opens.
        SavePghRegistryInformation(kGeneral, "DefaultResID", Variant(parent->GetID()));
        const bool local_links = replace_links_->isChecked();
        std::u16string content = content_;
        // With replacement off, the page is rewritten again with each reference mapped to its own
        // address.
        if (!local_links && !src_.empty()) {
            std::vector<std::string> tags;
            GetAllHtmlTagsFromRegistry(&tags);
            content = SystemToUtf16(RewriteHtmlReferences(
                Utf16ToSystem(url_), Utf16ToSystem(src_), tags, nullptr, nullptr,
                [](const std::string& Url, const std::string&) { return Url; }));
        }
        TPghResPtr article =
            tree_->AddNewArticle(parent.Get(), title_edit_->text().toStdU16String(), content);
        // A null article from the tree ends the save without a message.
        if (!article) return false;
        stored_ = article;
        if (ComPtr<IPghArticle> a = article.Query<IPghArticle>()) a->SetOriginalUrl(url_);
        const std::u16string comment = comment_->toPlainText().toStdU16String();
        if (!comment.empty()) article->SetComment(comment);

        std::vector<TImportFile> checked;
        // Checked rows are collected only when links were replaced, since only then does the page
        // refer to the local names.
        if (local_links)
            for (int i = 0; i < file_list_->count() && i < static_cast<int>(files_.size()); ++i)
                if (file_list_->item(i)->checkState() == Qt::Checked) checked.push_back(files_[i]);
        // The download service files into the current library, so it is set first.
        if (TPghLibraryMgr* row = libraries_->GetLibInfoByLibrary(library_.Get()))
            SavePghRegistryInformation(kGeneral, "CurrentLibrary", Variant(row->LibFileName));
        // The new article's ID goes with each download task.
        if (!checked.empty()) QueueDownloads(article->GetID(), checked);
        return true;
    } catch (const std::exception& e) {
        // The error info is cleared, then the exception's text is shown.
        SetErrorInfo(0, nullptr);
        PghMessageBox(e.what(), Utf8ToSystem(kError), pghError, {pghbOK});
        return false;
    }
}

void TForm_ImportArticle::QueueDownloads(std::int32_t ArticleID,
                                         const std::vector<TImportFile>& Files) {
    // The service is looked up once per dialog and reused, with a running instance preferred; if
    // creating one fails, nothing is queued and no message is shown.
    if (!download_center_) {
        download_center_ = GetRunningObjectOf(kDownloadCenterProgId);
        if (!download_center_) {
            try {
                download_center_ = CreateAutomationObject(kDownloadCenterProgId);
            } catch (const std::exception&) {
                SetErrorInfo(0, nullptr);
                return;
            }
        }
    }
    // Each file goes to the private temporary folder under its unique local name, the same name
    // the rewritten page uses.
    const std::u16string folder = Utf8ToUtf16(PrivateTempDir() + "/");
    const std::u16string comment =
        Utf8ToUtf16(kImportAddedBy) + SystemToUtf16(DateTimeToText(Now()));
    for (const TImportFile& f : Files) {
        Variant result;
        // AddTask takes the address, the target path, the comment, three true flags and the
        // article ID; a failing task clears the error info and the loop goes on with the next
        // file.
        if (FAILED(TryInvokeByName(
                download_center_.Get(), "AddTask",
                {Variant(SystemToUtf16(f.Url)), Variant(folder + SystemToUtf16(f.LocalName)),
                 Variant(comment), Variant(true), Variant(true), Variant(true), Variant(ArticleID)},
                &result)))
            SetErrorInfo(0, nullptr);
    }
}

void TForm_ImportArticle::LibraryResAdded(IPghBaseResource* Res) {
    if (!Res) return;
    try {
        const std::int32_t type = Res->GetResType(), id = Res->GetID();
        NotifyDataServerReloadRes(type, id);
        TPghResPtr parent = Res->GetParent();
        // A resource without a parent is reported as under a category with ID 0.
        NotifyPagehoardResAdded(parent ? parent->GetResType() : kResTypeCategory,
                                parent ? parent->GetID() : 0, type, id);
    } catch (const std::exception&) {
    }
}

void TForm_ImportArticle::LibraryResUpdated(IPghBaseResource* Res) {
    if (!Res) return;
    try {
        const std::int32_t type = Res->GetResType(), id = Res->GetID();
        // Any exception from these notifications is swallowed, so a failure never reaches the
        // library list.
        NotifyDataServerReloadRes(type, id);
        NotifyPagehoardResUpdated(type, id);
    } catch (const std::exception&) {
    }
}

void TForm_ImportArticle::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show selects the default category and brings the window forward.
    if (shown_once_) return;
    shown_once_ = true;
    if (library_) {
        try {
            const std::int32_t id =
                GetPghRegistryInformation(kGeneral, "DefaultResID", Variant(0)).ToInt();
            // The saved DefaultResID is looked up only in the chosen library; without a library
            // nothing is selected.
            if (TPghResPtr res = library_->GetResByID(kResTypeCategory, id))
                tree_->SetSelectedRes(res.Get());
        } catch (const std::exception&) {
            // a category that no longer exists selects nothing
        }
    }
    ForceForegroundWindow(this);
}

void TForm_ImportArticle::keyPressEvent(QKeyEvent* event) {
    // F1 is handled for the whole dialog: help comes from the focused widget or its nearest parent
    // with a keyword, and the key is not passed on.
    if (event->key() == Qt::Key_F1) {
        TPghHelpViewer::Instance().ShowControlHelp(QApplication::focusWidget());
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace pgh
