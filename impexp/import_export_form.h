#pragma once
// TForm_ImportExport: the import/export wizard ("导入/导出"). In export mode it writes the
// current resource out: an article as a text, HTML, MHT or EML file, a category (or a library's
// top level) as a folder tree or an e-book; in import mode it stores one HTML or text file from
// disk as a new article of a category.
//
// Pages (their tabs hidden; the wizard moves between them): 0 the export menu, 1 import from a
// file, 2 import from the clipboard (empty), 3 text, 4 HTML, 5 MHT, 6 EML, 7 folder, 8 e-book.
// "< 上一步" returns to page 0; "下一步 >" on page 0 goes to the chosen page and on the others
// (then "完成") runs that page's export or import. A finished export closes the wizard.
//
// TForm_CompilingProgress: the window that shows the e-book compiler's messages while it runs.
//
// Thread: the user-interface thread.

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "runtime/model/resource_interfaces.h"
#include "runtime/services/charset_list.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QGroupBox;

namespace pgh {

class TForm_CompilingProgress : public QDialog {
  public:
    explicit TForm_CompilingProgress(QWidget* parent = nullptr);
    // Adds one message of the compiler and lets pending window messages run.
    void AddLine(const QString& Text);
    QStringList Lines() const;

  private:
    void NextFrame();
    QPlainTextEdit* memo_;
    QLabel* picture_;
    QLabel* label_;
    QTimer* timer_;
    int frame_ = 0;
};

class TForm_ImportExport : public QDialog {
  public:
    enum TPage {
        kMenuPage,
        kImportFilePage,
        kClipboardPage,
        kTextPage,
        kHtmlPage,
        kMhtPage,
        kEmlPage,
        kFolderPage,
        kChmPage,
        kPageCount
    };
    // What the wizard does; the import and export manager's callers pass it as a number.
    enum TMode {
        kImportMode = 0,  // opens on the file page with Resource as the category
        kExportMode = 1,  // opens on the menu page to export Resource
    };
    // Mode: a TMode; a number other than kImportMode exports.
    TForm_ImportExport(IPghBaseResource* Resource, int Mode, QWidget* parent = nullptr);
    ~TForm_ImportExport() override;
    TForm_ImportExport(const TForm_ImportExport&) = delete;
    TForm_ImportExport& operator=(const TForm_ImportExport&) = delete;

    int CurrentPage() const;
    TPghResPtr CurrentResource() const { return resource_; }
    const std::vector<TCharsetItem>& Charsets() const { return charsets_; }

  private:
    // The "..." buttons that choose a page's file; a button's "tag" property and object name
    // ("PickButton6") carry its number.
    enum TPicker {
        kTextPicker,
        kHtmlPicker,
        kMhtPicker,
        kEmlPicker,
        kFolderPicker,
        kChmPicker,
        kImportFilePicker,
        kPickerCount
    };
    struct TPageWidgets {
        QLineEdit* name = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* status = nullptr;
    };
    QWidget* BuildMenuPage();
    QWidget* BuildImportPage();
    QWidget* BuildExportPage(TPage page, const char* name_caption, TPicker picker);
    QPushButton* PickerButton(TPicker tag, QWidget* parent);
    QComboBox* CharsetBox(QWidget* parent, const char* name);

    void ShowResource();
    void GoTo(int page);
    void UpdateButtons();
    void Back();
    void Next();
    void Pick(TPicker tag);
    void ChooseResource(bool categories_only);
    void Progress(int percent, const std::string& text, bool finished);
    void RunExport(int page);
    void RunChmExport();
    void RunImport();

    TPghResPtr resource_;
    TMode mode_;
    std::vector<std::string> html_tags_;
    std::vector<TCharsetItem> charsets_;
    QStackedWidget* pages_;
    QPushButton* back_;
    QPushButton* next_;
    TPageWidgets page_[kPageCount];
    // Page 0.
    QLineEdit* resource_box_;
    QGroupBox* article_group_;
    QGroupBox* category_group_;
    QGroupBox* import_group_;
    QButtonGroup* article_choice_;
    QButtonGroup* category_choice_;
    QButtonGroup* import_choice_;
    // Pages 3 to 8.
    QCheckBox* strip_tags_;
    QCheckBox* with_attachments_;
    QComboBox* mht_charset_;
    QComboBox* eml_charset_;
    QLineEdit* eml_address_;
    QLineEdit* eml_subject_;
    QButtonGroup* folder_type_;
    QComboBox* folder_charset_;
    QCheckBox* open_folder_;
    QLineEdit* chm_title_;
    QComboBox* chm_language_;
    QCheckBox* chm_full_text_;
    QCheckBox* chm_open_;
    // Page 1.
    QLineEdit* import_file_;
    QLineEdit* import_category_;
    QLineEdit* import_title_;
    QCheckBox* import_with_files_;
    TPghResPtr import_target_;
};

using TPghForm_ImportExport = TForm_ImportExport;

}  // namespace pgh
