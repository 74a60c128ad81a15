/*
 * A wizard dialog that exports a chosen library resource to text, HTML, MHT, EML, a folder or a
 * CHM book, or imports an HTML or text file into a category as a new article. Its pages sit in one
 * stacked widget, and each page's position must equal its page constant, because Next computes the
 * target page by adding a radio button's id to a page constant. UpdateButtons, run on every page
 * change and every text edit, decides whether Next is enabled. The Run functions do the work and
 * close the dialog. Export writers report through Progress, which drives the current page's bar
 * and status label. CHM compilation shows a TForm_CompilingProgress window for its log.
 */
#include "impexp/import_export_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "impexp/chm_export.h"
#include "impexp/export_writers.h"
#include "impexp/impexp_texts.h"
#include "platform/com/bstr.h"
#include "platform/datetime/date_time.h"
#include "platform/system/event_pump.h"
#include "platform/text/code_page.h"
#include "platform/ui/choosers.h"
#include "runtime/model/page_files.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/exec_and_wait.h"
#include "runtime/services/file_names.h"
#include "runtime/services/parse_html.h"
#include "runtime/services/settings_tree.h"
#include "runtime/views/title_panel.h"
#include "runtime/widgets/message_box.h"

namespace pgh {

namespace fs = std::filesystem;
using namespace impexp_texts;

namespace {

// Icon index given to every article that RunImport stores.
constexpr std::int32_t kImportedArticleIcon = 10;
// Number of dots on the ring and of animation frames. At one frame per 250 ms tick the highlighted
// dot goes once round the ring every 2 seconds.
constexpr int kFrameCount = 8;

// The menu page's import choices, as the ids of their radio buttons.
enum TImportChoice { kImportHtmlChoice, kImportTextChoice, kImportChmChoice };
// The folder page's export types, as the ids of their radio buttons.
enum TFolderType { kFolderAsHtml, kFolderAsMht };

// Checks the choice that the program opening the wizard asked for (taken once), the first one
// when none or one the group does not offer was asked for.
void CheckAskedChoice(QButtonGroup* Group) {
    // The opener leaves its wish in the settings; -1 means none was asked for.
    const std::int32_t asked =
        GetPghRegistryInformation(kPghImpExpKey, kPghExportChoiceValue, Variant(-1)).ToInt();
    // Resets the stored value so the wish applies only once; the next wizard opened without a wish
    // reads -1.
    if (asked != -1) SavePghRegistryInformation(kPghImpExpKey, kPghExportChoiceValue, Variant(-1));
    // button() returns null for an id the group lacks. For example, an asked id of 3 in the
    // two-button category group falls back to button 0.
    QAbstractButton* button = Group->button(asked);
    (button ? button : Group->button(0))->setChecked(true);
}

// The literals in this file are UTF-8. These helpers convert them to the system code page used by
// message boxes and file names, and back.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
std::string Sys(const char* utf8) {
    return Utf8ToSystem(utf8);
}
std::string Sys(const QString& s) {
    return Utf16ToSystem(s.toStdU16String());
}
QString FromSys(const std::string& s) {
    return QString::fromStdU16String(SystemToUtf16(s));
}
// A text of the C library (an error's description), in the encoding of the user's locale.
QString FromLocale(const std::string& s) {
    // Used for strerror and error_code texts, which come in the locale's 8-bit encoding rather
    // than the system code page.
    return QString::fromLocal8Bit(s);
}

// Appends the rest of in to *bytes; false, with errno set by the failing call, when reading
// fails. (Copying the stream's buffer into another stream would stop at a read error as at the
// end of the file.)
bool ReadAll(std::ifstream& in, std::string* bytes) {
    // Reads in 64 KiB chunks.
    char buffer[64 * 1024];
    // Cleared so that a failure which sets no errno can be told apart and given EIO below.
    errno = 0;
    // read() returns false on the short final chunk but still fills gcount(), so the tail is
    // appended. A 100 KiB file is read as 64 KiB, then 36 KiB, and the loop stops.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes->append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching end of file sets eof and fail but not bad, so only bad() means a real read error.
    if (!in.bad()) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool Confirm(const char* question) {
    const int answer =
        PghMessageBox(Sys(question), Sys(kWizardConfirm), pghConfirmation, {pghbYes, pghbNo});
    // Taking the remainder drops any multiple of kCheckBoxResultOffset the box adds to its result,
    // so only the pressed button decides.
    return answer % kCheckBoxResultOffset == kPghMsgDlgBtnInfo[pghbYes].Result;
}
void Inform(const std::string& text, const char* caption) {
    PghMessageBox(text, Sys(caption), pghInformation, {pghbOK});
}
void Fail(const std::string& text) {
    PghMessageBox(text, Sys(kError), pghError, {pghbOK});
}

// The range is 0–100 because Progress feeds percentages straight into setValue.
QProgressBar* NewBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName("ProgressBar");
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// Buttons get ids 0, 1, 2… in item order, and the first is checked. Next's page arithmetic,
// TImportChoice and TFolderType all depend on these ids.
QButtonGroup* RadioGroup(QGroupBox* box, std::initializer_list<const char*> items,
                         const char* name) {
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    int id = 0;
    for (const char* item : items) {
        auto* radio = new QRadioButton(Text(item), box);
        // Gives names like "ArticleChoice_2" so that each radio button can be found by name.
        radio->setObjectName(QString("%1_%2").arg(name).arg(id));
        group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    group->button(0)->setChecked(true);
    return group;
}

QCheckBox* Check(const char* caption, const char* name, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(Text(caption), parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// The frames of the compile window's animation: a dot running round a ring.
QPixmap Frame(int index) {
    // Draws kFrameCount dots of radius 3 on a circle of radius 11 around (16,16) and colours the
    // dot at index blue. For i = 2 the angle is π/2, so that dot sits at (16, 27).
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kFrameCount; ++i) {
        const double angle = 2 * 3.14159265358979 * i / kFrameCount;
        painter.setBrush(i == index ? QColor(40, 90, 200) : QColor(200, 200, 200));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(16 + 11 * std::cos(angle), 16 + 11 * std::sin(angle)), 3, 3);
    }
    return pixmap;
}

}  // namespace

// ---- TForm_CompilingProgress ----

TForm_CompilingProgress::TForm_CompilingProgress(QWidget* parent) : QDialog(parent) {
    setObjectName("Form_CompilingProgress");
    // Not modal by itself. RunChmExport shows it with show() while the compiler runs.
    setWindowTitle(Text(kChmCompiling));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    picture_ = new QLabel(toolbar);
    picture_->setObjectName("AnimatePicture");
    picture_->setPixmap(Frame(0));
    label_ = new QLabel(Text("   ") + Text(kChmCompiling), toolbar);
    label_->setObjectName("StatusLabel");
    toolbar->addWidget(picture_);
    toolbar->addWidget(label_);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("MessageMemo");
    memo_->setReadOnly(true);
    layout->addWidget(toolbar);
    layout->addWidget(memo_);
    resize(480, 300);
    // Drives the animation and the status label together, every 250 ms, for as long as the window
    // lives.
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &TForm_CompilingProgress::NextFrame);
    timer_->start();
}

// Pumps pending events after appending, so the new line and the animation are drawn without
// control going back to the event loop.
void TForm_CompilingProgress::AddLine(const QString& Text) {
    memo_->appendPlainText(Text);
    ProcessPendingEvents();
    ProcessPendingEvents();
}

QStringList TForm_CompilingProgress::Lines() const {
    // Splitting on '\n' makes a memo ending with a newline yield an empty last entry.
    return memo_->toPlainText().split(u'\n');
}

void TForm_CompilingProgress::NextFrame() {
    // Wraps round: from frame 7 the next is 0.
    frame_ = (frame_ + 1) % kFrameCount;
    picture_->setPixmap(Frame(frame_));
    const QStringList lines = Lines();
    // Keeps the previous status text while the memo is empty or its last line is blank.
    if (!lines.isEmpty() && !lines.back().isEmpty()) label_->setText(lines.back());
    ProcessPendingEvents();
}

// ---- TForm_ImportExport ----

TForm_ImportExport::TForm_ImportExport(IPghBaseResource* Resource, int Mode, QWidget* parent)
    : QDialog(parent), resource_(Resource), mode_(Mode == kImportMode ? kImportMode : kExportMode) {
    // mode_ was normalised in the initialiser, so any Mode other than kImportMode gives an export
    // wizard.
    setObjectName("Form_ImportExport");
    setWindowTitle(Text(kWizardCaption));
    // Must come before the charset boxes are built, because CharsetBox fills them from charsets_.
    charsets_ = GetCharsetList();
    // These tags are handed to the HTML, folder and CHM writers and to the import's link parsing.
    GetAllHtmlTagsFromRegistry(&html_tags_);

    // Pages are added in index order: menu, import file, clipboard, then the six export pages.
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("Pages");
    pages_->addWidget(BuildMenuPage());
    pages_->addWidget(BuildImportPage());
    // An empty page; Next goes here when the CHM import choice is picked on the menu.
    auto* clipboard = new QWidget(this);
    clipboard->setObjectName("ClipboardPage");
    pages_->addWidget(clipboard);

    // Page 3: text.
    QWidget* text = BuildExportPage(kTextPage, kWizardFileName, kTextPicker);
    strip_tags_ = Check(kWizardStripTags, "StripTagsCheck", true, text);
    text->layout()->addWidget(strip_tags_);
    // Page 4: HTML.
    QWidget* html = BuildExportPage(kHtmlPage, kWizardFileName, kHtmlPicker);
    with_attachments_ = Check(kWizardWithAttachments, "WithAttachmentsCheck", true, html);
    html->layout()->addWidget(with_attachments_);
    // Page 5: MHT.
    QWidget* mht = BuildExportPage(kMhtPage, kWizardFileName, kMhtPicker);
    mht->layout()->addWidget(new QLabel(Text(kWizardCharsetType), mht));
    mht_charset_ = CharsetBox(mht, "MhtCharsetBox");
    // Page 6: EML.
    QWidget* eml = BuildExportPage(kEmlPage, kWizardFileName, kEmlPicker);
    eml->layout()->addWidget(new QLabel(Text(kWizardCharset), eml));
    eml_charset_ = CharsetBox(eml, "EmlCharsetBox");
    eml->layout()->addWidget(new QLabel(Text(kWizardMailAddress), eml));
    eml_address_ = new QLineEdit(eml);
    eml_address_->setObjectName("MailAddressEdit");
    eml->layout()->addWidget(eml_address_);
    eml->layout()->addWidget(new QLabel(Text(kWizardSubject), eml));
    eml_subject_ = new QLineEdit(eml);
    eml_subject_->setObjectName("SubjectEdit");
    eml->layout()->addWidget(eml_subject_);
    // Page 7: folder.
    QWidget* folder = BuildExportPage(kFolderPage, kWizardFileName, kFolderPicker);
    auto* type_box = new QGroupBox(Text(kWizardExportType), folder);
    folder_type_ = RadioGroup(type_box, {kWizardFolderHtml, kWizardFolderMht}, "FolderTypeGroup");
    folder->layout()->addWidget(type_box);
    folder->layout()->addWidget(new QLabel(Text(kWizardCharsetType), folder));
    folder_charset_ = CharsetBox(folder, "FolderCharsetBox");
    // Off at first because RadioGroup checks the HTML type. The lambda below enables it only while
    // MHT is checked.
    folder_charset_->setEnabled(false);
    connect(folder_type_, &QButtonGroup::idToggled, this, [this](int, bool) {
        folder_charset_->setEnabled(folder_type_->checkedId() == kFolderAsMht);
    });
    open_folder_ = Check(kWizardOpenFolder, "OpenFolderCheck", false, folder);
    folder->layout()->addWidget(open_folder_);
    // Page 8: e-book.
    QWidget* chm = BuildExportPage(kChmPage, kWizardFileName, kChmPicker);
    chm->layout()->addWidget(new QLabel(Text(kWizardChmTitle), chm));
    chm_title_ = new QLineEdit(chm);
    chm_title_->setObjectName("ChmTitleEdit");
    chm->layout()->addWidget(chm_title_);
    chm->layout()->addWidget(new QLabel(Text(kWizardCharsetType), chm));
    chm_language_ = new QComboBox(chm);
    chm_language_->setObjectName("LanguageBox");
    // The language box shows the entries as they are, and RunChmExport passes the current text
    // back converted to the system code page.
    const std::vector<std::string> languages = ChmLanguageList();
    for (const std::string& l : languages) chm_language_->addItem(FromSys(l));
    chm_language_->setCurrentIndex(DefaultChmLanguageIndex(languages));
    chm->layout()->addWidget(chm_language_);
    chm_full_text_ = Check(kWizardFullText, "FullTextCheck", true, chm);
    chm_open_ = Check(kWizardOpenChm, "OpenChmCheck", true, chm);
    chm->layout()->addWidget(chm_full_text_);
    chm->layout()->addWidget(chm_open_);
    // The stretch is added before the bar and status label, so those two end up at the bottom of
    // each export page.
    for (QWidget* p : {text, html, mht, eml, folder, chm}) {
        static_cast<QVBoxLayout*>(p->layout())->addStretch();
        pages_->addWidget(p);
    }
    // Fills every export page, from kTextPage up to the last, from page_, which BuildExportPage
    // filled.
    for (int p = kTextPage; p < kPageCount; ++p) {
        page_[p].bar->setParent(pages_->widget(p));
        pages_->widget(p)->layout()->addWidget(page_[p].bar);
        pages_->widget(p)->layout()->addWidget(page_[p].status);
    }

    back_ = new QPushButton(Text(kWizardBack), this);
    back_->setObjectName("BackButton");
    next_ = new QPushButton(Text(kWizardNext), this);
    next_->setObjectName("NextButton");
    // Makes Enter act as Next or Finish.
    next_->setDefault(true);
    connect(back_, &QPushButton::clicked, this, &TForm_ImportExport::Back);
    connect(next_, &QPushButton::clicked, this, &TForm_ImportExport::Next);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    auto* title = new TVelmTitlePanel(this);
    title->setObjectName("TitlePanel");
    const bool importing = mode_ == kImportMode;
    title->SetTitle(Text(importing ? kWizardImportTitle : kWizardExportTitle));
    title->SetDescription(Text(importing ? kWizardImportDescription : kWizardExportDescription));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    resize(520, 480);

    // An import starts on the file page with the given resource as target, and Back is disabled
    // there. An export starts on the menu showing the resource's choices.
    if (importing) {
        import_target_ = resource_;
        // import_category_ exists already because BuildImportPage ran above; it shows the target's
        // resource address.
        if (resource_) import_category_->setText(QString::fromStdU16String(resource_->GetResUrl()));
        GoTo(kImportFilePage);
    } else {
        ShowResource();
        GoTo(kMenuPage);
    }
}

TForm_ImportExport::~TForm_ImportExport() = default;

// Each item's data is the body charset name, which RunExport reads back with currentData(). The
// box adds itself to the parent's layout, so it lands below whatever the caller added before.
QComboBox* TForm_ImportExport::CharsetBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const TCharsetItem& item : charsets_)
        box->addItem(FromSys(item.Description), QString::fromStdString(item.BodyCharset));
    box->setCurrentIndex(DefaultCharsetIndex(charsets_));
    parent->layout()->addWidget(box);
    return box;
}

// The tag is captured by the lambda and also kept as a property. Pick uses it to index its chooser
// table.
QPushButton* TForm_ImportExport::PickerButton(TPicker tag, QWidget* parent) {
    auto* button = new QPushButton("...", parent);
    button->setObjectName(QString("PickButton%1").arg(tag));
    button->setProperty("tag", tag);
    button->setFixedWidth(32);
    connect(button, &QPushButton::clicked, this, [this, tag] { Pick(tag); });
    return button;
}

// The three choice groups start hidden; ShowResource decides which one shows.
QWidget* TForm_ImportExport::BuildMenuPage() {
    auto* page = new QWidget(this);
    page->setObjectName("MenuPage");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(Text(kWizardChoose), page));
    auto* row = new QHBoxLayout;
    resource_box_ = new QLineEdit(page);
    resource_box_->setObjectName("ResourceEdit");
    resource_box_->setReadOnly(true);
    row->addWidget(resource_box_);
    auto* choose = new QPushButton("...", page);
    choose->setObjectName("ChooseResourceButton");
    choose->setFixedWidth(32);
    connect(choose, &QPushButton::clicked, this, [this] { ChooseResource(false); });
    row->addWidget(choose);
    layout->addLayout(row);
    article_group_ = new QGroupBox(Text(kWizardExport), page);
    article_group_->setObjectName("ArticleGroup");
    // Order matters: ids 0–3 added to kTextPage select the text, HTML, MHT and EML pages.
    article_choice_ =
        RadioGroup(article_group_, {kWizardAsText, kWizardAsHtml, kWizardAsMht, kWizardAsEml},
                   "ArticleChoice");
    category_group_ = new QGroupBox(Text(kWizardExport), page);
    category_group_->setObjectName("CategoryGroup");
    // Ids 0 and 1 added to kFolderPage select the folder and CHM pages.
    category_choice_ =
        RadioGroup(category_group_, {kWizardToFolder, kWizardAsChm}, "CategoryChoice");
    import_group_ = new QGroupBox(Text(kWizardImport), page);
    import_group_->setObjectName("ImportGroup");
    import_choice_ =
        RadioGroup(import_group_,
                   {"导入html文件(*.htm,*.html)", "导入文本文件(*.txt)", "Import from chm file"},
                   "ImportChoice");
    for (QGroupBox* g : {article_group_, category_group_, import_group_}) {
        g->hide();
        layout->addWidget(g);
    }
    layout->addStretch();
    return page;
}

QWidget* TForm_ImportExport::BuildImportPage() {
    auto* page = new QWidget(this);
    page->setObjectName("ImportFilePage");
    auto* layout = new QVBoxLayout(page);
    // Builds a label, an edit and an optional button, and makes every edit re-run UpdateButtons as
    // its text changes.
    auto row = [&](const char* caption, QLineEdit** edit, const char* name, QPushButton* button) {
        layout->addWidget(new QLabel(Text(caption), page));
        auto* line = new QHBoxLayout;
        *edit = new QLineEdit(page);
        (*edit)->setObjectName(name);
        line->addWidget(*edit);
        if (button) line->addWidget(button);
        layout->addLayout(line);
        connect(*edit, &QLineEdit::textChanged, this, &TForm_ImportExport::UpdateButtons);
    };
    row(kImportChooseFile, &import_file_, "ImportFileEdit", PickerButton(kImportFilePicker, page));
    auto* choose = new QPushButton("...", page);
    choose->setObjectName("ChooseCategoryButton");
    choose->setFixedWidth(32);
    connect(choose, &QPushButton::clicked, this, [this] { ChooseResource(true); });
    row(kImportToCategory, &import_category_, "ImportCategoryEdit", choose);
    // Read-only because import_target_ and this text must stay in step, and only ChooseResource
    // (or the constructor) sets both.
    import_category_->setReadOnly(true);
    row(kFileImportTitle, &import_title_, "ImportTitleEdit", nullptr);
    import_with_files_ = Check(kImportWithFiles, "ImportWithFilesCheck", false, page);
    layout->addWidget(import_with_files_);
    layout->addStretch();
    return page;
}

QWidget* TForm_ImportExport::BuildExportPage(TPage page, const char* name_caption, TPicker picker) {
    auto* widget = new QWidget(this);
    // Indexed by page constant. The first three pages are not built here, so their names are
    // empty.
    static const char* const kNames[] = {"",        "",        "",           "TextPage", "HtmlPage",
                                         "MhtPage", "EmlPage", "FolderPage", "ChmPage"};
    widget->setObjectName(kNames[page]);
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(new QLabel(Text(name_caption), widget));
    auto* row = new QHBoxLayout;
    // Remembers the edit, bar and status label per page, for UpdateButtons, RunExport and
    // Progress.
    TPageWidgets& w = page_[page];
    w.name = new QLineEdit(widget);
    w.name->setObjectName("FileNameEdit");
    row->addWidget(w.name);
    row->addWidget(PickerButton(picker, widget));
    layout->addLayout(row);
    w.bar = NewBar(widget);
    w.status = new QLabel(Text(kWizardStatus), widget);
    w.status->setObjectName("StatusLabel");
    connect(w.name, &QLineEdit::textChanged, this, &TForm_ImportExport::UpdateButtons);
    return widget;
}

int TForm_ImportExport::CurrentPage() const {
    return pages_->currentIndex();
}

void TForm_ImportExport::ShowResource() {
    // A resource of any other type shows neither export group, which leaves Next disabled on the
    // menu.
    article_group_->hide();
    category_group_->hide();
    import_group_->setVisible(mode_ == kImportMode);
    if (!resource_) return;
    resource_box_->setText(QString::fromStdU16String(resource_->GetVisitUrl()));
    const std::int32_t type = resource_->GetResType();
    if (type == kResTypeArticle) {
        article_group_->show();
        CheckAskedChoice(article_choice_);
    } else if (type == kResTypeCategory || type == kResTypeLibrary) {
        category_group_->show();
        CheckAskedChoice(category_choice_);
    }
    UpdateButtons();
}

void TForm_ImportExport::GoTo(int page) {
    pages_->setCurrentIndex(page);
    // Only the menu page offers "Next"; every other page's button finishes and runs the work.
    next_->setText(Text(page == kMenuPage ? kWizardNext : kWizardFinish));
    UpdateButtons();
}

void TForm_ImportExport::UpdateButtons() {
    const int page = CurrentPage();
    // The import file page is the first page of an import, so it has no Back.
    back_->setEnabled(page != kMenuPage && page != kImportFilePage);
    bool next = false;
    if (page == kMenuPage) {
        // In import mode Next is always allowed on the menu. In export mode it needs a resource
        // whose type made one of the groups visible.
        next = (resource_ &&
                (article_group_->isVisibleTo(this) || category_group_->isVisibleTo(this))) ||
               mode_ == kImportMode;
    } else if (page == kImportFilePage) {
        // The check runs at the time of typing, so RunImport checks the file again before reading
        // it.
        const QFileInfo file(import_file_->text());
        next = !import_file_->text().isEmpty() && file.isFile() &&
               !import_title_->text().isEmpty() && import_target_;
    } else if (page >= kTextPage && page <= kFolderPage) {
        next = !page_[page].name->text().isEmpty();
    } else if (page == kChmPage) {
        const QString name = page_[page].name->text();
        // A CHM target needs an existing folder. For "/tmp/a.chm" that is "/tmp"; a relative name
        // is resolved against the current directory.
        next = !name.isEmpty() && QFileInfo(QFileInfo(name).absolutePath()).isDir();
    }
    next_->setEnabled(next);
}

void TForm_ImportExport::Back() {
    // Every page's Back returns to the menu.
    GoTo(kMenuPage);
}

void TForm_ImportExport::Next() {
    const int page = CurrentPage();
    if (page == kMenuPage) {
        if (mode_ == kImportMode && import_group_->isVisibleTo(this)) {
            const int item = import_choice_->checkedId();
            // Both the HTML and the text choice use the same file page; RunImport tells the kinds
            // apart only through the import-with-files check box.
            if (item == kImportHtmlChoice || item == kImportTextChoice) GoTo(kImportFilePage);
            if (item == kImportChmChoice) GoTo(kClipboardPage);
        } else if (article_group_->isVisibleTo(this)) {
            // The article and category choices are listed in the order of their pages.
            GoTo(kTextPage + article_choice_->checkedId());
        } else if (category_group_->isVisibleTo(this)) {
            // Id 0 gives the folder page and id 1 the CHM page.
            GoTo(kFolderPage + category_choice_->checkedId());
        }
    } else if (page == kImportFilePage) {
        RunImport();
    } else if (page == kChmPage) {
        RunChmExport();
    } else if (page >= kTextPage && page <= kFolderPage) {
        RunExport(page);
    }
}

void TForm_ImportExport::Pick(TPicker tag) {
    struct TChooser {
        int page;
        const char* title;
        const char* filter;
        const char* ext;
    };
    // Indexed by TPicker.
    static const TChooser kPickers[] = {
        {kTextPage, "Select text file", "Text file(*.txt)|*.txt", "txt"},
        {kHtmlPage, "Select html file", "html file(*.html)|*.html", "html"},
        {kMhtPage, "Select mht file", "mht file(*.mht)|*.mht", "mht"},
        {kEmlPage, "Select eml file", "eml file(*.eml)|*.eml", "eml"},
        {kFolderPage, "Select directory", "", ""},
        {kChmPage, "Select chm file", "chm file(*.chm)|*.chm", "chm"},
        {kImportFilePage, "Select import file",
         "html file(*.htm,*.html)|*.html;*.htm|text file(*.txt)|*.txt", ""},
    };
    // Keeps the table and TPicker the same length.
    static_assert(std::size(kPickers) == kPickerCount);
    // Guards the table index against an unknown tag.
    if (tag < 0 || tag >= kPickerCount) return;
    const TChooser& p = kPickers[tag];
    // The import picker fills the import file edit; every other picker fills its export page's
    // file name edit.
    QLineEdit* box = p.page == kImportFilePage ? import_file_ : page_[p.page].name;
    if (p.page == kFolderPage) {
        const QString folder = ui::ChooseFolder(this, {Text(p.title), box->text(), {}});
        // A null string means the chooser was cancelled, and the edit keeps its text.
        if (!folder.isNull()) box->setText(folder);
        return;
    }
    ui::FileChoice choice;
    // Importing opens an existing file; exports choose a file to save.
    choice.mode = p.page == kImportFilePage ? ui::FileChoiceMode::kOpen : ui::FileChoiceMode::kSave;
    choice.title = Text(p.title);
    choice.filter = Text(p.filter);
    choice.file_name = box->text();
    choice.default_ext = Text(p.ext);
    QString chosen;
    if (ui::ChooseFile(this, choice, &chosen)) box->setText(chosen);
}

void TForm_ImportExport::ChooseResource(bool categories_only) {
    // The import target is searched from its own library, falling back to resource_. With neither
    // there is nothing to search, so the call does nothing.
    TPghResPtr base = categories_only ? import_target_ : resource_;
    if (!base) base = resource_;
    if (!base) return;
    ComPtr<IPghLibrary> library = base->GetPghLibrary();
    TPghResPtr chosen;
    // Imports may only go into categories; exports may also pick an article.
    const std::vector<std::int32_t> types =
        categories_only ? std::vector<std::int32_t>{kResTypeCategory}
                        : std::vector<std::int32_t>{kResTypeCategory, kResTypeArticle};
    // A failed or cancelled chooser leaves the current choice unchanged.
    if (FAILED(ChoosePghResource(library.Get(), types, &chosen)) || !chosen) return;
    if (categories_only) {
        import_target_ = chosen;
        import_category_->setText(QString::fromStdU16String(chosen->GetResUrl()));
        UpdateButtons();
    } else {
        // Changing the exported resource re-runs ShowResource, which may switch which choice group
        // is visible.
        resource_ = chosen;
        ShowResource();
    }
}

void TForm_ImportExport::Progress(int percent, const std::string& text, bool finished) {
    const int page = CurrentPage();
    // Only export pages have a bar and status label, so reports arriving on other pages are
    // ignored.
    if (page < kTextPage || page >= kPageCount) return;
    TPageWidgets& w = page_[page];
    w.bar->setValue(percent);
    w.status->setText(FromSys(text));
    ProcessPendingEvents();
    // A finished report closes the dialog only on pages up to the folder page. The CHM export
    // closes it itself after compiling.
    if (finished && page <= kFolderPage) {
        Inform(text, kWizardExport);
        w.status->setText(Text(kWizardStatus));
        w.bar->setValue(0);
        accept();
    }
}

void TForm_ImportExport::RunExport(int page) {
    const std::string name = Sys(page_[page].name->text());
    // The error_code overloads keep filesystem calls from throwing. An error simply counts as "not
    // a directory" or "not existing".
    std::error_code ec;
    if (page == kFolderPage) {
        if (!fs::is_directory(name, ec)) {
            if (!Confirm(kWizardCreateFolder)) return;
            fs::create_directories(name, ec);
            // Creation is judged by checking again rather than by create_directories' return
            // value, which is false when the folder already existed.
            if (!fs::is_directory(name, ec)) {
                Fail(Sys(kWizardCannotCreate));
                return;
            }
        }
    } else if (fs::exists(name, ec) && !Confirm(kWizardOverwrite)) {
        return;
    }
    // The writers get a pointer to this callback and call it while they run.
    const TExportProgress progress = [this](int percent, const std::string& text, bool finished) {
        Progress(percent, text, finished);
    };
    IPghBaseResource* res = resource_.Get();
    // Reads the body charset kept as item data, not the shown description.
    auto charset = [](QComboBox* box) { return box->currentData().toString().toStdString(); };
    switch (page) {
        case kTextPage:
            ExportArticleToText(res, name, &progress);
            break;
        case kHtmlPage:
            ExportArticleToHtml(res, name, html_tags_, with_attachments_->isChecked(), &progress);
            break;
        case kMhtPage:
            ExportArticleToMht(res, charset(mht_charset_), name, &progress);
            break;
        case kEmlPage:
            ExportArticleToEml(res, charset(eml_charset_), Sys(eml_subject_->text()), "",
                               Sys(eml_address_->text()), name, &progress);
            break;
        case kFolderPage:
            ExportCategoryToFolder(res, name, folder_type_->checkedId() == kFolderAsMht,
                                   charset(folder_charset_), nullptr, html_tags_, &progress);
            break;
    }
}

void TForm_ImportExport::RunChmExport() {
    const std::string target = Sys(page_[kChmPage].name->text());
    std::error_code ec;
    if (fs::exists(target, ec) && !Confirm(kWizardOverwrite)) return;
    const TExportProgress progress = [this](int percent, const std::string& text, bool finished) {
        Progress(percent, text, finished);
    };
    TChmExportOptions options;
    options.Title = Sys(chm_title_->text());
    options.Language = Sys(chm_language_->currentText());
    options.FullText = chm_full_text_->isChecked();
    options.Tags = html_tags_;
    // The compile window lives only during this call. A compiler exception is reported and counts
    // as failure.
    const TChmCompile compile = [this](const std::string& project, std::string* errors) {
        TForm_CompilingProgress window(this);
        window.show();
        bool ok = false;
        try {
            ok = CompileChmProject(project, errors,
                                   [&](const char* line) { window.AddLine(FromSys(line)); });
        } catch (const std::exception&) {
            Fail(Sys(kChmCompileError));
        }
        return ok;
    };
    std::string errors;
    // Articles that failed are listed in errors and shown after the failure message.
    const bool ok =
        ExportCategoryToChm(resource_.Get(), target, options, &progress, compile, &errors);
    if (ok) {
        Inform(Sys(kChmDoneBox), kInformation);
        if (chm_open_->isChecked()) StartDetached({"xdg-open", target});
    } else {
        Fail(Sys(kChmFailedBox));
        Fail(Sys(kChmErrorArticles) + "\r\n\r\n" + errors);
    }
    // The dialog closes whether or not the book was made.
    accept();
}

void TForm_ImportExport::RunImport() {
    // Guards the call as well, since UpdateButtons alone keeps Finish disabled without a target.
    if (!import_target_) return;  // "完成" is enabled only with a category
    const QString typed = import_file_->text();
    const std::string path = Sys(typed);
    const auto cannot_read = [&](const QString& reason) {
        Fail(Sys(Text(kImportCannotRead).arg(typed, reason)));
    };
    // "完成" was enabled while the name was that of a file; the file may have gone or changed
    // since, or be one that this user may not read.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::is_regular_file(status)) {
        // A directory cannot be read as a page, and reading a pipe could wait for ever.
        cannot_read(ec ? FromLocale(ec.message()) : Text(kImportNotPlainFile));
        return;
    }
    // Cleared so that strerror reports what the open just did.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cannot_read(FromLocale(std::strerror(errno)));
        return;
    }
    // A file that does not look like text is read only after the user confirms.
    if (!IsTextFile(path) && !Confirm(kImportNotText)) return;
    std::string bytes;
    if (!ReadAll(in, &bytes)) {
        cannot_read(FromLocale(std::strerror(errno)));
        return;
    }
    // The bytes are decoded to UTF-16, converted to the system code page and split into lines
    // joined by CR LF.
    std::string lines = TextAsLines(Utf16ToSystem(DecodePageText(bytes)));
    if (lines.size() >= 2) lines.resize(lines.size() - 2);  // joined, not ended, by CR LF
    // Serves as the base address for resolving the page's relative references and is stored as the
    // article's address.
    const std::string address = "file://" + path;
    const bool with_files = import_with_files_->isChecked();
    std::vector<std::string> sources, urls, locals;
    // With files checked, references are rewritten and their sources and local names collected for
    // the attachment step below.
    if (with_files)
        lines =
            ParseHtmlText(address, lines, "", &html_tags_, &sources, &urls, &locals, false, false);

    TPghResPtr article;
    try {
        // The article is stored in the target category's library, under the typed title.
        article = StoreNewArticle(import_target_->GetPghLibrary().Get(), import_target_.Get(),
                                  import_title_->text().toStdU16String(), SystemToUtf16(address),
                                  kImportedArticleIcon, SystemToUtf16(lines));
    } catch (const std::exception& e) {
        // A failure of the library must not leave through the window system's event loop.
        Fail(e.what());
        return;
    }
    // The files beside the page that it refers to go with it, as the library tool's import
    // stores them; one that cannot be stored leaves the article as it is.
    if (article && with_files) {
        try {
            // The referenced files are taken from the folder that holds the imported file.
            AddPageFilesAsAttachments(article->GetPghLibrary().Get(), article.Get(),
                                      fs::path(path).parent_path(), sources, locals, {});
        } catch (const std::exception&) {
        }
    }
    // Closes the dialog once the article is stored, whether or not the attachments were.
    accept();
}

}  // namespace pgh
