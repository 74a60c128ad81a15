/*
 * Checks the source editor holding an article's HTML. Edits stay in the widget until the owner
 * passes a changed source to SetSource, which writes the article and raises an updated report. It
 * also checks search and replace over the text, and the owner callbacks, colour, font, undo and
 * save-as reached through the IPghSourceMgr interface.
 */
#include <QFile>

#include "runtime/browser/source_editor.h"
#include "runtime/tests/views/views_fixture.h"

namespace pgh::testing {
namespace {

using SourceEditorTest = ViewTest;

TEST_F(SourceEditorTest, EditsStayInTheEditorUntilTheOwnerSavesAChangedSource) {
    OpenWork();
    TPghResPtr article = AddArticle(root_.Get(), u"Page", u"<p>你好 world</p>");
    ComPtr<IPghArticle> art = article.Query<IPghArticle>();
    // Clears the reports from creating the article, so the checks below see only the editor's
    // writes.
    notify_->Take();
    TVelmPghSourceEditor editor;
    editor.setLexer(new TPghHighlighterHtml(&editor));
    editor.SetArticle(art.Get());
    EXPECT_EQ(editor.text(), "<p>你好 world</p>");
    EXPECT_EQ(editor.GetArticle(), art);

    editor.setCursorPosition(0, 3);
    editor.insert("<b>");
    editor.SetArticle(art.Get());  // the same article: the edit is kept
    EXPECT_EQ(editor.text(), "<p><b>你好 world</p>");
    EXPECT_EQ(editor.GetSource(), u"<p>你好 world</p>");  // the stored content

    // SetSource compares with the stored content and writes only when it differs, so no report is
    // raised here.
    editor.SetSource(editor.GetSource());  // unchanged: no write
    EXPECT_TRUE(notify_->Take().empty());
    // The edited text differs, so the article is written, one updated report is raised, and a
    // fresh open of the file sees the change.
    editor.SetSource(editor.text().toStdU16String());
    EXPECT_EQ(notify_->Take(), std::vector<std::string>{"updated " + Describe(article.Get())});
    EXPECT_EQ(Open(path_)->GetResByID(kResTypeArticle, article->GetID())->GetContent().ToWide(),
              u"<p><b>你好 world</p>");

    // A null article empties the text and the stored source.
    editor.SetArticle(nullptr);
    EXPECT_EQ(editor.text(), "");
    EXPECT_EQ(editor.GetArticle(), nullptr);
    EXPECT_EQ(editor.GetSource(), u"");
}

TEST_F(SourceEditorTest, SearchAndReplaceFindEveryMatchOnce) {
    TVelmPghSourceEditor editor;
    editor.setText("<a href=\"x\">x</a>\n<A HREF=\"y\">y</A>\n");
    // ssoEntireScope searches from the top, so the lower-case href is found first; a search
    // without flags then goes on from the selection.
    EXPECT_TRUE(editor.FindText("href", ssoEntireScope));
    EXPECT_EQ(editor.selectedText(), "href");
    EXPECT_TRUE(editor.FindText("href", 0));  // the next one, any case
    EXPECT_EQ(editor.selectedText(), "HREF");
    EXPECT_TRUE(editor.FindText("href", ssoMatchCase));  // wraps round to the first
    EXPECT_EQ(editor.selectedText(), "href");
    EXPECT_FALSE(editor.FindText("nothing", ssoEntireScope));

    // A replacement holding the text is not replaced again.
    EXPECT_EQ(editor.ReplaceText("x", "xx", ssoMatchCase, true), 2);
    EXPECT_EQ(editor.text(), "<a href=\"xx\">xx</a>\n<A HREF=\"y\">y</A>\n");
    // Without ssoMatchCase, a whole-word a also matches A, so the opening and closing tag names on
    // both lines give 4.
    EXPECT_EQ(editor.ReplaceText("a", "span", ssoWholeWord, true), 4);
    EXPECT_EQ(editor.text(), "<span href=\"xx\">xx</span>\n<span HREF=\"y\">y</span>\n");
    editor.Undo();  // one step undoes a whole replace-all
    EXPECT_EQ(editor.text(), "<a href=\"xx\">xx</a>\n<A HREF=\"y\">y</A>\n");
    editor.setCursorPosition(0, 0);
    // Replacing once from the start with case matched takes the first y, the one inside the
    // quotes, and leaves the second.
    EXPECT_EQ(editor.ReplaceText("y", "z", ssoMatchCase, false), 1);
    EXPECT_EQ(editor.text(), "<a href=\"xx\">xx</a>\n<A HREF=\"z\">y</A>\n");
}

TEST_F(SourceEditorTest, TheOwnersEventsFontColourAndSaveAs) {
    TVelmPghSourceEditor editor;
    std::vector<std::string> raised;
    editor.OnSearch = [&](QObject* s) { raised.push_back(s == &editor ? "search" : "?"); };
    editor.OnReplace = [&](QObject*) { raised.push_back("replace"); };
    editor.OnSourcePrint = [&](QObject*) { raised.push_back("print"); };
    editor.OnSourcePrintPreview = [&](QObject*) { raised.push_back("preview"); };
    IPghSourceMgr* mgr = &editor;
    mgr->Search();
    mgr->SearchNext();
    mgr->Replace();
    mgr->Print();
    mgr->PrintPreview();
    EXPECT_EQ(raised,
              (std::vector<std::string>{"search", "search", "replace", "print", "preview"}));

    editor.setLexer(new TPghHighlighterHtml(&editor));
    mgr->SetColor(0x00E0F0FF);  // 0x00BBGGRR
    EXPECT_EQ(mgr->GetColor(), 0x00E0F0FF);
    QFont font("Monospace", 13);
    mgr->SetFont(font);
    EXPECT_EQ(mgr->GetFont().pointSize(), 13);

    editor.setText("第一行\n<p>two</p>\n");
    mgr->SelectAll();
    mgr->Delete();
    EXPECT_EQ(editor.text(), "");
    mgr->Undo();
    EXPECT_EQ(editor.text(), "第一行\n<p>two</p>\n");
    const std::string file = dir_.file("out.html");
    // The file is written in the system encoding, as the expected bytes show; writing into a
    // missing folder makes SaveAs throw.
    mgr->SaveAs(Utf8ToUtf16(file));
    EXPECT_EQ(ReadFile(file), Utf16ToSystem(u"第一行\n<p>two</p>\n"));
    EXPECT_THROW(mgr->SaveAs(Utf8ToUtf16(dir_.file("missing/out.html"))), std::exception);
}

}  // namespace
}  // namespace pgh::testing
