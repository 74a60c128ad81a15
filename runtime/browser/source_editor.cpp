/*
 * Implements the source editor's article binding, appearance and search over QScintilla.
 * SetArticle loads the article's stored content into the widget, while SetSource and GetSource go
 * straight to the article, so the widget's text and the article differ until the owner passes the
 * edited text back. Font and paper go to the attached lexer when one is set, otherwise to the
 * widget, and the getters read from the same place. The menu commands only raise the owner's
 * events; FindText and ReplaceText drive QScintilla's findFirst, findNext and replace.
 */
#include "runtime/browser/source_editor.h"

#include <fstream>

#include "platform/com/error_info.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

// TColor keeps red in the low byte, e.g. 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor ToQColor(TColor Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}
// The inverse of ToQColor; the alpha channel is dropped.
TColor FromQColor(const QColor& Color) {
    return Color.red() | (Color.green() << 8) | (Color.blue() << 16);
}

}  // namespace

TVelmPghSourceEditor::TVelmPghSourceEditor(QWidget* Parent) : QsciScintilla(Parent) {
    // The widget treats its text as UTF-8, so characters outside the system code page survive
    // setText and text().
    setUtf8(true);
}

TVelmPghSourceEditor::~TVelmPghSourceEditor() = default;

void TVelmPghSourceEditor::SaveAs(std::u16string_view FileName) {
    // The lines as the system keeps text: in the system code page.
    const std::string bytes = Utf16ToSystem(text().toStdU16String());
    // Binary and truncating: the converted bytes are written with no line-ending translation, and
    // a longer old file leaves no tail.
    std::ofstream out(Utf16ToUtf8(FileName), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed flush show in the stream state as well; a failure to
    // open or write raises ComError.
    out.close();
    if (!out) throw ComError(E_FAIL, "cannot write " + Utf16ToUtf8(FileName));
}

void TVelmPghSourceEditor::SetArticle(IPghArticle* Article) {
    // Null unbinds: the text is cleared and the article's reference released.
    if (!Article) {
        clear();
        article_ = nullptr;
        return;
    }
    if (article_.Get() == Article) return;  // keeps unsaved edits
    // Another article replaces the shown text with its stored content, discarding unsaved edits of
    // the previous one.
    article_ = ComPtr<IPghArticle>(Article);
    setText(QString::fromStdU16String(article_->GetContent().ToWide()));
}

ComPtr<IPghArticle> TVelmPghSourceEditor::GetArticle() {
    return article_;
}

void TVelmPghSourceEditor::SetSource(std::u16string_view Text) {
    if (!article_) return;
    // Equal text makes no SetContent call on the article.
    if (article_->GetContent().ToWide() == Text) return;
    article_->SetContent(Variant(Text));
}

std::u16string TVelmPghSourceEditor::GetSource() {
    return article_ ? article_->GetContent().ToWide() : std::u16string();
}

void TVelmPghSourceEditor::SetFont(const QFont& Font) {
    if (Font == GetFont()) return;
    // With a lexer the font goes to its default and to every style, and GetFont reads the lexer's
    // default; without one the widget's own font is used.
    if (QsciLexer* colouring = lexer()) {
        colouring->setDefaultFont(Font);
        colouring->setFont(Font);  // every style
    } else {
        setFont(Font);
    }
}

QFont TVelmPghSourceEditor::GetFont() {
    return lexer() ? lexer()->defaultFont() : font();
}

void TVelmPghSourceEditor::SetColor(TColor Color) {
    if (Color == GetColor()) return;
    // The widget's paper is set in both cases; a lexer's default and every style get the same
    // colour too.
    setPaper(ToQColor(Color));
    if (QsciLexer* colouring = lexer()) {
        colouring->setDefaultPaper(ToQColor(Color));
        colouring->setPaper(ToQColor(Color));  // every style
    }
}

TColor TVelmPghSourceEditor::GetColor() {
    return FromQColor(lexer() ? lexer()->defaultPaper() : paper());
}

// An unset event does nothing.
void TVelmPghSourceEditor::Raise(const std::function<void(QObject*)>& Event, QObject* Sender) {
    if (Event) Event(Sender);
}
void TVelmPghSourceEditor::Search() {
    Raise(OnSearch, this);
}
void TVelmPghSourceEditor::SearchNext() {
    Raise(OnSearch, this);
}
void TVelmPghSourceEditor::PrintPreview() {
    Raise(OnSourcePrintPreview, this);
}
void TVelmPghSourceEditor::Replace() {
    Raise(OnReplace, this);
}
void TVelmPghSourceEditor::Print() {
    Raise(OnSourcePrint, this);
}

bool TVelmPghSourceEditor::FindText(const QString& Text, TVelmSearchOptions Options) {
    // Empty text finds nothing and leaves the selection as it is.
    if (Text.isEmpty()) return false;
    const bool forward = !(Options & ssoBackwards);
    // A line and index of -1 make findFirst start at the cursor.
    int line = -1, index = -1;
    if (Options & ssoEntireScope) {
        line = forward ? 0 : lines() - 1;
        index = forward ? 0 : lineLength(line);
    } else if (!forward && hasSelectedText()) {
        // Backwards from the start of the current match, so the same match is not found again.
        int to_line = 0, to_index = 0;
        getSelection(&line, &index, &to_line, &to_index);
    }
    // Plain text, wrapping on, the match shown and selected; the option bits give case and
    // whole-word matching.
    return findFirst(Text, false, Options & ssoMatchCase, Options & ssoWholeWord, true, forward,
                     line, index, true);
}

int TVelmPghSourceEditor::ReplaceText(const QString& Text, const QString& With,
                                      TVelmSearchOptions Options, bool ReplaceAll) {
    if (!ReplaceAll) {
        // A single replace acts on the match FindText just selected; none found returns 0.
        if (!FindText(Text, Options)) return 0;
        replace(With);
        return 1;
    }
    int count = 0;
    // One undo action, so a whole replace-all is undone by a single Undo.
    beginUndoAction();
    // From the start, each search continuing after the previous replacement.
    // Without wrapping: a replacement that contains the text is not searched again.
    if (!Text.isEmpty() && findFirst(Text, false, Options & ssoMatchCase, Options & ssoWholeWord,
                                     false, true, 0, 0, true)) {
        do {
            replace(With);
            ++count;
        } while (findNext());
    }
    endUndoAction();
    return count;
}

}  // namespace pgh
