// The import/export wizard driven offscreen over a real library.
#include <unistd.h>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>

#include "impexp/import_export_form.h"
#include "impexp/show_dialogs.h"
#include "impexp/tests/export_fixture.h"
#include "platform/registry/registry.h"
#include "runtime/services/settings_tree.h"
#include "runtime/widgets/message_form.h"

namespace pgh {
namespace {

using namespace export_test;

// Fixture giving each test a fresh library (lib_), a temporary output folder (out_) and an
// offscreen QApplication. Member order matters: platform_ sets QT_QPA_PLATFORM before app_ is
// constructed, and app_ is destroyed first.
class ImportExportFormTest : public ::testing::Test {
  protected:
    // Finds a descendant by object name and records a non-fatal failure naming the widget when it
    // is absent, so a renamed widget is reported by name; the caller still gets null.
    template <class W>
    static W* Child(QWidget& d, const QString& name) {
        W* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static QPushButton* Next(QWidget& d) { return Child<QPushButton>(d, "NextButton"); }
    static QPushButton* Back(QWidget& d) { return Child<QPushButton>(d, "BackButton"); }
    // Several pages share the object name FileNameEdit, so the lookup is scoped to the named page
    // first. A missing page is reported by Child; a missing edit just yields null.
    static QLineEdit* NameBox(TForm_ImportExport& d, const char* page) {
        return Child<QWidget>(d, page)->findChild<QLineEdit*>("FileNameEdit");
    }

    // Answers the message boxes that the click opens with the buttons given, in order; returns
    // each box's caption and text.
    static std::vector<std::string> ClickAnswering(QPushButton* button,
                                                   std::vector<TPghMsgDlgBtn> answers) {
        // State lives in shared_ptrs because the timer callbacks run inside the modal loop that
        // click() enters, and they must share one answer queue and one result list with this
        // frame.
        auto seen = std::make_shared<std::vector<std::string>>();
        auto pending = std::make_shared<std::vector<TPghMsgDlgBtn>>(answers);
        // The lambda holds its own holder so it can reschedule itself; clearing it after the click
        // breaks that self-reference.
        auto answer = std::make_shared<std::function<void()>>();
        *answer = [seen, pending, answer] {
            auto* box = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
            // No modal box is up yet, so it polls again in 10 ms while answers remain.
            if (!box) {
                if (!pending->empty()) QTimer::singleShot(10, *answer);
                return;
            }
            // The form's text: divider, caption, divider, message, divider, buttons, divider.
            const QStringList parts = box->GetFormText().split(u'\n');
            seen->push_back(box->windowTitle().toStdString() + ": " +
                            parts.value(3).trimmed().toStdString());
            // Answers are used front to back, one per box, so {pghbYes, pghbOK} answers a
            // confirmation and then the result box.
            const TPghMsgDlgBtn b = pending->front();
            pending->erase(pending->begin());
            box->Button(b)->click();
            // A zero delay is enough, because the timer fires once the next box's modal loop
            // processes events.
            if (!pending->empty()) QTimer::singleShot(0, *answer);
        };
        // Scheduled before the click because click() blocks in the box's modal event loop, and the
        // timer fires from inside it. With no answers nothing is scheduled, so the click must not
        // open a box.
        if (!answers.empty()) QTimer::singleShot(0, *answer);
        button->click();
        // If fewer boxes open than answers were given, the queue is not empty and this fails.
        EXPECT_TRUE(pending->empty()) << "boxes left unanswered";
        *answer = nullptr;
        return *seen;
    }

    // The file-import test relies on img being listed here: both img sources in its expected
    // content are rewritten.
    void SetUp() override {
        // The tags whose references an import rewrites, as the registrar installs them.
        registry::SetValue(HKEY_LOCAL_MACHINE, kPghBaseDataKey, "HtmlTags",
                           RegValue::String("img;iframe;script;embed;link;input;table;td"));
    }

    ExportLibrary lib_;
    testing::TempDir out_;
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    // argc_ and argv_ are members because QApplication keeps referring to them for its whole
    // lifetime; argv_ ends in null, as main's does.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

// Covers the menu page, the text page, going back, and the MHT page. An existing file brings a
// confirmation: No leaves the file alone, while Yes overwrites it, reports success and accepts the
// dialog.
TEST_F(ImportExportFormTest, ArticleExportNavigatesAsksBeforeOverwritingAndCloses) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"C");
    TPghResPtr article = lib_.Article(cat.Get(), u"页", u"<p>页</p>");
    TForm_ImportExport d(article.Get(), TForm_ImportExport::kExportMode);
    EXPECT_EQ(d.windowTitle(), "导入/导出");
    EXPECT_EQ(d.CurrentPage(), TForm_ImportExport::kMenuPage);
    EXPECT_FALSE(Back(d)->isEnabled());
    EXPECT_TRUE(Child<QWidget>(d, "ArticleGroup")->isVisibleTo(&d));
    EXPECT_FALSE(Child<QWidget>(d, "CategoryGroup")->isVisibleTo(&d));
    EXPECT_EQ(Child<QLineEdit>(d, "ResourceEdit")->text().toStdU16String(), article->GetVisitUrl());

    // Text page, back, then the MHT page.
    Next(d)->click();
    EXPECT_EQ(d.CurrentPage(), TForm_ImportExport::kTextPage);
    EXPECT_EQ(Next(d)->text(), "完成");
    EXPECT_FALSE(Next(d)->isEnabled()) << "no file name yet";
    EXPECT_TRUE(Back(d)->isEnabled());
    Back(d)->click();
    EXPECT_EQ(d.CurrentPage(), TForm_ImportExport::kMenuPage);
    // Radio buttons are named <group>_<index>; index 2 of the article group leads to the MHT page.
    Child<QRadioButton>(d, "ArticleChoice_2")->setChecked(true);
    Next(d)->click();
    ASSERT_EQ(d.CurrentPage(), TForm_ImportExport::kMhtPage);
    const auto* charset = Child<QComboBox>(d, "MhtCharsetBox");
    EXPECT_EQ(charset->currentData().toString(), "utf-8") << "the system code page's charset";

    const std::string file = out_.file("页.mht");
    // The file first holds "old", so the test can tell whether declining left it untouched.
    testing::WriteFile(file, "old");
    NameBox(d, "MhtPage")->setText(QString::fromStdString(file));
    EXPECT_TRUE(Next(d)->isEnabled());
    EXPECT_EQ(ClickAnswering(Next(d), {pghbNo}),
              std::vector<std::string>{"请确认: 文件已经存在,要覆盖吗?"});
    EXPECT_EQ(testing::ReadFile(file), "old");
    // After declining, the wizard must not have finished: it is either still shown or not
    // accepted.
    EXPECT_TRUE(d.isVisible() || d.result() != QDialog::Accepted);
    EXPECT_EQ(ClickAnswering(Next(d), {pghbYes, pghbOK}),
              (std::vector<std::string>{"请确认: 文件已经存在,要覆盖吗?",
                                        "导出: 导出文章到mht文件成功."}));
    EXPECT_NE(testing::ReadFile(file).find("<p>页</p>"), std::string::npos);
    EXPECT_EQ(d.result(), QDialog::Accepted) << "a finished export closes the wizard";
}

// The charset box is enabled only for folder type 1. A missing destination brings a question about
// creating it: No makes nothing, while Yes creates every level and exports category and article
// beneath it. A destination under a regular file gives an error box instead.
TEST_F(ImportExportFormTest, FolderExportOffersToCreateTheFolder) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"旅行");
    lib_.Article(cat.Get(), u"夜", u"<p>n</p>");
    TForm_ImportExport d(cat.Get(), TForm_ImportExport::kExportMode);
    EXPECT_TRUE(Child<QWidget>(d, "CategoryGroup")->isVisibleTo(&d));
    Next(d)->click();
    ASSERT_EQ(d.CurrentPage(), TForm_ImportExport::kFolderPage);
    EXPECT_FALSE(Child<QComboBox>(d, "FolderCharsetBox")->isEnabled()) << "only for MHT";
    Child<QRadioButton>(d, "FolderTypeGroup_1")->setChecked(true);
    EXPECT_TRUE(Child<QComboBox>(d, "FolderCharsetBox")->isEnabled());

    // Neither level exists yet, so creating it must make the intermediate folder too.
    const std::string folder = out_.file("new/deeper");
    NameBox(d, "FolderPage")->setText(QString::fromStdString(folder));
    EXPECT_EQ(ClickAnswering(Next(d), {pghbNo}),
              std::vector<std::string>{"请确认: 路径不存在,要创建吗?"});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(
        ClickAnswering(Next(d), {pghbYes, pghbOK}),
        (std::vector<std::string>{"请确认: 路径不存在,要创建吗?", "导出: 导出类别到目录成功."}));
    // The layout is destination / category name / article name with a .mht suffix.
    EXPECT_TRUE(fs::is_regular_file(folder + "/旅行/夜.mht"));
    EXPECT_EQ(d.result(), QDialog::Accepted);

    // A folder that cannot be made: the error, and nothing exported.
    testing::WriteFile(out_.file("plain"), "x");
    TForm_ImportExport again(cat.Get(), TForm_ImportExport::kExportMode);
    Next(again)->click();
    NameBox(again, "FolderPage")->setText(QString::fromStdString(out_.file("plain/sub")));
    EXPECT_EQ(
        ClickAnswering(Next(again), {pghbYes, pghbOK}),
        (std::vector<std::string>{"请确认: 路径不存在,要创建吗?", "错误: 无法创建指定的目录!"}));
    EXPECT_NE(again.result(), QDialog::Accepted);
}

// The CHM page's Finish button is enabled only when the target file's folder exists, and full-text
// search is on by default.
TEST_F(ImportExportFormTest, EbookPageNeedsAnExistingFolder) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"书");
    TForm_ImportExport d(cat.Get(), TForm_ImportExport::kExportMode);
    Child<QRadioButton>(d, "CategoryChoice_1")->setChecked(true);
    Next(d)->click();
    ASSERT_EQ(d.CurrentPage(), TForm_ImportExport::kChmPage);
    EXPECT_TRUE(Child<QCheckBox>(d, "FullTextCheck")->isChecked());
    NameBox(d, "ChmPage")->setText(QString::fromStdString(out_.file("missing/b.chm")));
    EXPECT_FALSE(Next(d)->isEnabled());
    NameBox(d, "ChmPage")->setText(QString::fromStdString(out_.file("b.chm")));
    EXPECT_TRUE(Next(d)->isEnabled());
    EXPECT_FALSE(ShowImportExportWizard(nullptr, 1)) << "no resource: returns at once";
}

// A stored export choice selects the starting radio button once. A wizard built afterwards starts
// on index 0, and an index the wizard does not offer also falls back to 0.
TEST_F(ImportExportFormTest, TheWizardOpensOnceOnTheChoiceItWasAskedFor) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"书");
    TPghResPtr article = lib_.Article(cat.Get(), u"页", u"<p>页</p>");
    struct Case {
        TPghResPtr res;
        const char* choice;  // the radio buttons' name, without the index
        int asked;
        int page;
    };
    // The category's choice 1 leads to the CHM page; the article's choice 3 leads to the EML page.
    for (const Case& c : {Case{cat, "CategoryChoice", 1, TForm_ImportExport::kChmPage},
                          Case{article, "ArticleChoice", 3, TForm_ImportExport::kEmlPage}}) {
        SCOPED_TRACE(c.choice);
        const auto button = [&](TForm_ImportExport& d, int i) {
            return Child<QRadioButton>(d, QStringLiteral("%1_%2").arg(c.choice).arg(i));
        };
        SavePghRegistryInformation(kPghImpExpKey, kPghExportChoiceValue, Variant(c.asked));
        {
            TForm_ImportExport asked(c.res.Get(), TForm_ImportExport::kExportMode);
            EXPECT_TRUE(button(asked, c.asked)->isChecked());
            Next(asked)->click();
            EXPECT_EQ(asked.CurrentPage(), c.page);
        }
        TForm_ImportExport next(c.res.Get(), TForm_ImportExport::kExportMode);
        EXPECT_TRUE(button(next, 0)->isChecked()) << "the choice is taken once";
    }
    // A choice that the wizard does not offer falls back to the first.
    SavePghRegistryInformation(kPghImpExpKey, kPghExportChoiceValue, Variant(7));
    TForm_ImportExport d(cat.Get(), TForm_ImportExport::kExportMode);
    EXPECT_TRUE(Child<QRadioButton>(d, "CategoryChoice_0")->isChecked());
}

// A page with a picture in a subfolder and one beside it.
struct ImportCase {
    // Value given to ImportWithFilesCheck.
    bool with_files;
    // Expected stored content.
    std::u16string content;
    // Expected attachment names, in order.
    std::vector<std::u16string> attachments;
};

// The same page is imported into two categories. Without files the links stay as written. With
// files both img sources become bare file names, but only the local a.gif is stored as an
// attachment.
TEST_F(ImportExportFormTest, FileImportStoresThePageWithOrWithoutItsFiles) {
    fs::create_directories(out_.file("site/images"));
    testing::WriteFile(out_.file("site/images/a.gif"), "GIF89a-a");
    testing::WriteFile(out_.file("site/page.html"),
                       "<p>导入</p>\n<img src=\"images/a.gif\">\n<img src=\"http://x.org/b.gif\">");
    const std::string page = out_.file("site/page.html");
    // Both expected contents have \n turned into \r\n, so the import is expected to convert line
    // ends.
    const ImportCase cases[] = {
        {false,
         u"<p>导入</p>\r\n<img src=\"images/a.gif\">\r\n<img src=\"http://x.org/b.gif\">",
         {}},
        {true, u"<p>导入</p>\r\n<img src=\"a.gif\">\r\n<img src=\"b.gif\">", {u"a.gif"}},
    };
    for (const ImportCase& c : cases) {
        // A fresh category per case keeps the article count at exactly one.
        TPghResPtr cat = lib_.Category(lib_.Root().Get(), c.with_files ? u"有" : u"无");
        TForm_ImportExport d(cat.Get(), TForm_ImportExport::kImportMode);
        ASSERT_EQ(d.CurrentPage(), TForm_ImportExport::kImportFilePage);
        EXPECT_FALSE(Back(d)->isEnabled());
        EXPECT_EQ(Next(d)->text(), "完成");
        EXPECT_EQ(Child<QLineEdit>(d, "ImportCategoryEdit")->text().toStdU16String(),
                  cat->GetResUrl());
        Child<QLineEdit>(d, "ImportFileEdit")->setText(QString::fromStdString(page));
        EXPECT_FALSE(Next(d)->isEnabled()) << "no title yet";
        // The title is only checked for being non-empty, not trimmed, so a single space enables
        // Finish.
        Child<QLineEdit>(d, "ImportTitleEdit")->setText(" ");
        EXPECT_TRUE(Next(d)->isEnabled()) << "a title of spaces counts";
        Child<QLineEdit>(d, "ImportTitleEdit")->setText("标题");
        Child<QCheckBox>(d, "ImportWithFilesCheck")->setChecked(c.with_files);
        Next(d)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);

        // Reloaded before counting so the category sees what the dialog wrote.
        cat->Reload();
        ASSERT_EQ(cat->GetResCount(kResTypeArticle), 1);
        TPghResPtr article = cat->GetSubResourceByIndex(kResTypeArticle, 0);
        ASSERT_TRUE(article);
        EXPECT_EQ(article->GetName(), u"标题");
        EXPECT_EQ(article->GetContent().ToWide(), c.content);
        ComPtr<IPghArticle> a = article.Query<IPghArticle>();
        EXPECT_EQ(a->GetOriginalUrl(), Utf8ToUtf16("file://" + page));
        std::vector<std::u16string> names;
        for (std::int32_t i = 0; i < article->GetResCount(kResTypeAttachment); ++i)
            names.push_back(article->GetSubResourceByIndex(kResTypeAttachment, i)->GetName());
        EXPECT_EQ(names, c.attachments);
        // The content is checked only when the names matched, so a missing attachment is not
        // indexed as well.
        if (!c.attachments.empty() && names == c.attachments) {
            EXPECT_EQ(
                VariantToBytes(article->GetSubResourceByIndex(kResTypeAttachment, 0)->GetContent()),
                "GIF89a-a");
        }
    }
}

TEST_F(ImportExportFormTest, BinaryFileIsImportedOnlyAfterConfirming) {
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"C");
    // The control bytes \x01\x02 make the file count as not text.
    testing::WriteFile(out_.file("bin.txt"), std::string("ab\x01\x02", 4));
    TForm_ImportExport d(cat.Get(), TForm_ImportExport::kImportMode);
    Child<QLineEdit>(d, "ImportFileEdit")->setText(QString::fromStdString(out_.file("bin.txt")));
    Child<QLineEdit>(d, "ImportTitleEdit")->setText("b");
    EXPECT_EQ(ClickAnswering(Next(d), {pghbNo}),
              std::vector<std::string>{"请确认: 要导入的文件不是文本文件,要继续吗?"});
    cat->Reload();
    EXPECT_EQ(cat->GetResCount(kResTypeArticle), 0);
    // Only the single confirmation is answered here, and its text is not checked again.
    ClickAnswering(Next(d), {pghbYes});
    cat->Reload();
    EXPECT_EQ(cat->GetResCount(kResTypeArticle), 1);
}

// Each case spoils a file after it was chosen and Finish was enabled. The click must then report
// the cause, leave the dialog unaccepted and add no article.
TEST_F(ImportExportFormTest, FileThatCannotBeReadAnyMoreIsReportedWithItsCause) {
    struct Case {
        const char* what;
        void (*spoil)(const std::string& file);  // once the file has been chosen
        std::string reason;
        bool as_root = true;  // false: the super-user reads the file all the same
    };
    const Case cases[] = {
        {"removed", [](const std::string& f) { fs::remove(f); }, std::strerror(ENOENT)},
        {"replaced by a folder",
         [](const std::string& f) {
             fs::remove(f);
             fs::create_directory(f);
         },
         "不是普通文件"},
        {"made unreadable", [](const std::string& f) { fs::permissions(f, fs::perms::none); },
         std::strerror(EACCES), false},
    };
    TPghResPtr cat = lib_.Category(lib_.Root().Get(), u"C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The super-user bypasses permission bits, so the unreadable case is skipped when the
        // effective uid is 0.
        if (!c.as_root && geteuid() == 0) continue;
        const std::string file = out_.file(std::string(c.what) + ".html");
        testing::WriteFile(file, "<p>x</p>");
        TForm_ImportExport d(cat.Get(), TForm_ImportExport::kImportMode);
        Child<QLineEdit>(d, "ImportFileEdit")->setText(QString::fromStdString(file));
        Child<QLineEdit>(d, "ImportTitleEdit")->setText("t");
        // Asserted before spoiling, so the later error comes from reading the file rather than
        // from the page's own check.
        ASSERT_TRUE(Next(d)->isEnabled());
        c.spoil(file);
        EXPECT_EQ(ClickAnswering(Next(d), {pghbOK}),
                  std::vector<std::string>{"错误: 无法读取要导入的文件 " + file + ": " + c.reason});
        EXPECT_NE(d.result(), QDialog::Accepted);
        cat->Reload();
        EXPECT_EQ(cat->GetResCount(kResTypeArticle), 0);
    }
}

}  // namespace
}  // namespace pgh
