#pragma once
// TVelmPghSourceEditor (alias TPghSourceEditor): the text editor in which an article's HTML
// source is shown and edited, over QScintilla, bound to one article. The editor never writes on
// its own: the owner passes the edited text to SetSource, which stores it in the article only
// when it differs from what is stored. Searching, replacing and printing are the owner's, asked
// for through the events; FindText and ReplaceText are the search engine the owner's dialogs
// drive. TPghHighlighterHtml is the HTML colouring the owner attaches (setLexer).
//
// Owned by its Qt parent; holds a reference to the bound article until it is unbound or the
// editor is destroyed. The COM reference count never deletes it (widget_com.h). Thread: the
// user-interface thread.

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
#include <functional>

#include "runtime/model/resource_interfaces.h"
#include "runtime/model/view_interfaces.h"
#include "runtime/views/widget_com.h"

namespace pgh {

class TPghHighlighterHtml : public QsciLexerHTML {
  public:
    using QsciLexerHTML::QsciLexerHTML;
};

// Search options of the editor's search engine.
enum TVelmSearchOption : std::uint32_t {
    ssoMatchCase = 1,
    ssoWholeWord = 2,
    ssoBackwards = 4,
    ssoEntireScope = 8,  // from the start (or the end, backwards) instead of the cursor
};
using TVelmSearchOptions = std::uint32_t;

using TOnVelmSearch = std::function<void(QObject* Sender, std::u16string_view SearchText,
                                         TVelmSearchOptions Options)>;
using TOnVelmReplace = std::function<void(QObject* Sender, std::u16string_view SearchText,
                                          std::u16string_view ReplaceText,
                                          TVelmSearchOptions Options, bool ReplaceAll)>;

class TVelmPghSourceEditor : public QsciScintilla, public TWidgetCom<IPghSourceMgr> {
  public:
    explicit TVelmPghSourceEditor(QWidget* Parent = nullptr);
    ~TVelmPghSourceEditor() override;

    // IPghSourceMgr
    void SaveAs(std::u16string_view FileName) override;  // UTF-8 file name; raises on failure
    void SetArticle(IPghArticle* Article) override;
    ComPtr<IPghArticle> GetArticle() override;
    void SetSource(std::u16string_view Text) override;
    std::u16string GetSource() override;
    void SetFont(const QFont& Font) override;
    QFont GetFont() override;
    void SetColor(TColor Color) override;
    TColor GetColor() override;
    void Undo() override { undo(); }
    void Redo() override { redo(); }
    void SelectAll() override { selectAll(true); }
    void Cut() override { cut(); }
    void Copy() override { copy(); }
    void Paste() override { paste(); }
    void Delete() override { removeSelectedText(); }
    void Search() override;
    void SearchNext() override;
    void PrintPreview() override;
    void Replace() override;
    void Print() override;

    // The search engine. FindText selects the next match (from the cursor, or the whole text
    // with ssoEntireScope) and tells whether there was one. ReplaceText replaces the next
    // match, or every match with ReplaceAll, and returns how many it replaced.
    bool FindText(const QString& Text, TVelmSearchOptions Options);
    int ReplaceText(const QString& Text, const QString& With, TVelmSearchOptions Options,
                    bool ReplaceAll);

    std::function<void(QObject* Sender)> OnSearch;
    std::function<void(QObject* Sender)> OnReplace;
    std::function<void(QObject* Sender)> OnSourcePrint;
    std::function<void(QObject* Sender)> OnSourcePrintPreview;

  private:
    static void Raise(const std::function<void(QObject*)>& Event, QObject* Sender);

    ComPtr<IPghArticle> article_;
};

using TPghSourceEditor = TVelmPghSourceEditor;

}  // namespace pgh
