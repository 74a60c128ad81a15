/*
 * Implements the article browser over QWebEngineView. Every read of the page goes through
 * ReadDocument, which runs a script answering a one-item list and unwraps it, so a null value
 * differs from no answer; the IPghHtmlDocument getters raise on top of it. Editing commands become
 * document.execCommand calls, and element insertions an insertHTML command with fixed markup. The
 * has_document_ flag, set by the first finished load, gates the commands that touch the page, and
 * saved_html_ holds the body snapshot that GetHtmlDocumentChanged compares with. Auto-scrolling is
 * a timer whose ScrollStep moves the page one pixel per tick and stops it at the end.
 */
#include "runtime/browser/web_browser.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/com/error_info.h"
#include "platform/ui/window_registry.h"
#include "runtime/browser/page_script.h"
#include "runtime/widgets/window_capture.h"

namespace pgh {

namespace {

// What the editing commands without a command of their own in the engine insert at the
// selection: the control or element the command names.
constexpr const char* kButton = "<button></button>";
constexpr const char* kInputRadio = "<input type=\"radio\">";
constexpr const char* kInputText = "<input type=\"text\">";
constexpr const char* kTextArea = "<textarea></textarea>";
constexpr const char* kInputReset = "<input type=\"reset\">";
constexpr const char* kMarquee = "<marquee></marquee>";
constexpr const char* kSelectDropdown = "<select></select>";
constexpr const char* kInputCheckBox = "<input type=\"checkbox\">";
constexpr const char* kInputPassword = "<input type=\"password\">";
constexpr const char* kInputSubmit = "<input type=\"submit\">";
constexpr const char* kInputFileUpload = "<input type=\"file\">";
constexpr const char* kInputButton = "<input type=\"button\">";
constexpr const char* kInputHidden = "<input type=\"hidden\">";
constexpr const char* kSelectListBox = "<select size=\"2\"></select>";
constexpr const char* kIFrame = "<iframe></iframe>";

// A colour value 0x00BBGGRR as the document's commands take it.
QString ColorText(TColor Color) {
    // E.g. 0x000080FF gives "#ff8000".
    return QString::asprintf("#%02x%02x%02x", Color & 0xFF, (Color >> 8) & 0xFF,
                             (Color >> 16) & 0xFF);
}

// A missing body answers [null], a null first item, not a missing answer.
const QString kBodyHtmlScript = QStringLiteral("[document.body ? document.body.outerHTML : null]");

// Lets events run until the view reports the end of a print job (at most a minute).
void WaitForPrint(QWebEngineView* View, QPrinter* Printer) {
    // print returns before the job ends, so a local loop keeps Printer in use until printFinished;
    // the timer ends the wait if that signal never comes.
    QEventLoop loop;
    QObject::connect(View, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    View->print(Printer);
    loop.exec();
}

}  // namespace

TVelmWebBrowser::TVelmWebBrowser(QWidget* Parent) : QWebEngineView(Parent) {
    // Parented to the view; each timeout runs one scroll step.
    scroll_timer_.setParent(this);
    QObject::connect(&scroll_timer_, &QTimer::timeout, this, [this] { ScrollStep(); });
    // Set on every finished load, failed ones too, and never cleared.
    QObject::connect(this, &QWebEngineView::loadFinished, this,
                     [this](bool) { has_document_ = true; });
    // Found by the capture assistant as a browser window under the pointer.
    ui::RegisterWindowClass(this, kBrowserWindowClassName,
                            [this]() -> ComPtr<IUnknown> { return GetHtmlDocument(); });
}

TVelmWebBrowser::~TVelmWebBrowser() {
    // Undoes the constructor's registration, so the capture assistant no longer finds this view.
    ui::UnregisterWindow(this);
}

void TVelmWebBrowser::VisitUrl(std::u16string_view Url) {
    // The owner hears of the address before navigation begins.
    if (OnNavigateUrl) OnNavigateUrl(this, Url);
    setUrl(QUrl(QString::fromStdU16String(std::u16string(Url))));
}

void TVelmWebBrowser::Stop() {
    stop();
}
void TVelmWebBrowser::GoBack() {
    back();  // an empty history does nothing
}
void TVelmWebBrowser::GoForward() {
    forward();
}
void TVelmWebBrowser::Refresh() {
    reload();
}

void TVelmWebBrowser::Find() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString(), QStringLiteral("查找"),
                                               QLineEdit::Normal, QString(), &ok);
    // A cancelled prompt or empty text searches nothing.
    if (ok && !text.isEmpty()) findText(text);
}

void TVelmWebBrowser::SelectAll() {
    if (has_document_) page()->triggerAction(QWebEnginePage::SelectAll);
}

void TVelmWebBrowser::Print() {
    // Without a document no print dialog appears.
    if (!has_document_) return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    WaitForPrint(this, &printer);
}

void TVelmWebBrowser::PrintPreview() {
    if (!has_document_) return;
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // Each preview repaint prints into the preview's printer and waits, so the pages are complete
    // when paintRequested returns.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                     [this](QPrinter* p) { WaitForPrint(this, p); });
    preview.exec();
}

bool TVelmWebBrowser::AskModeChange(TVelmWebBrowserMode From, TVelmWebBrowserMode To) {
    // The handler may veto by setting the flag false; without a handler every change is allowed.
    bool can_change = true;
    if (OnModeChanging) OnModeChanging(this, From, To, can_change);
    return can_change;
}

bool TVelmWebBrowser::SetDesignMode(bool On) {
    // Sets the mode and reads it back in one script, so success means the page now reports the
    // requested value.
    const QString script =
        QStringLiteral("document.designMode = '%1'; [document.designMode]").arg(On ? "on" : "off");
    std::optional<QVariant> mode = ReadDocument(script);
    return mode && mode->toString() == (On ? "on" : "off");
}

bool TVelmWebBrowser::SwitchToEditMode() {
    // Clearing forces a fresh snapshot even when edit mode is already on, so changes are counted
    // from this call.
    saved_html_.clear();
    if (!GetHtmlDocument()) return false;  // which takes the snapshot
    if (mode_ == nwmEditMode) return true;
    // A veto leaves design mode and mode_ as they were.
    if (!AskModeChange(nwmNormalMode, nwmEditMode)) return false;
    if (!SetDesignMode(true)) return false;
    // mode_ changes only after the page confirmed design mode.
    mode_ = nwmEditMode;
    return true;
}

bool TVelmWebBrowser::SwitchToNomalMode() {
    // Unlike entering edit mode, leaving it keeps the snapshot.
    if (!has_document_) return false;
    if (mode_ == nwmNormalMode) return true;
    if (!AskModeChange(nwmEditMode, nwmNormalMode)) return false;
    if (!SetDesignMode(false)) return false;
    mode_ = nwmNormalMode;
    return true;
}

void TVelmWebBrowser::Save() {
    // After the owner stored the source, a fresh snapshot makes GetHtmlDocumentChanged false until
    // the next edit.
    saved_html_.clear();
    GetHtmlDocument();
}

void TVelmWebBrowser::TakeSnapshot() {
    std::optional<QVariant> body = ReadDocument(kBodyHtmlScript);
    // A failed read or a null body keeps the old snapshot, which after a clear stays empty.
    if (body && body->isValid()) saved_html_ = body->toString().toStdU16String();
}

ComPtr<IPghHtmlDocument> TVelmWebBrowser::GetHtmlDocument() {
    if (!has_document_) return nullptr;
    if (saved_html_.empty()) TakeSnapshot();
    // The view itself is returned as the document.
    return ComPtr<IPghHtmlDocument>(static_cast<IPghHtmlDocument*>(this));
}

std::u16string TVelmWebBrowser::GetHtmlSource() {
    std::optional<QVariant> body = ReadDocument(kBodyHtmlScript);
    if (!body || !body->isValid()) return {};
    return body->toString().toStdU16String();
}

bool TVelmWebBrowser::GetHtmlDocumentChanged() {
    // Outside edit mode nothing counts as changed, whatever the body holds.
    if (mode_ != nwmEditMode || !has_document_) return false;
    std::optional<QVariant> body = ReadDocument(kBodyHtmlScript);
    if (!body || !body->isValid()) return false;
    return body->toString().toStdU16String() != saved_html_;
}

bool TVelmWebBrowser::BeginAutoScroll(bool On) {
    // The interval is applied on each call, so a changed AutoScrollInterval takes effect at the
    // next start.
    scroll_timer_.setInterval(AutoScrollInterval);
    if (On)
        scroll_timer_.start();
    else
        scroll_timer_.stop();
    // The events follow the timer's state after the call, so stopping an already stopped timer
    // still raises OnEndScroll.
    if (scroll_timer_.isActive()) {
        if (OnBeginScroll) OnBeginScroll(this);
    } else if (OnEndScroll) {
        OnEndScroll(this);
    }
    return scroll_timer_.isActive();
}

void TVelmWebBrowser::ScrollStep() {
    if (!has_document_) return;
    // One step: from the current offset one pixel down, then the offset reached.
    std::optional<QVariant> step =
        ReadDocument(QStringLiteral("[(function() {"
                                    "  if (!document.body || !window) return null;"
                                    "  var y = Math.round(window.scrollY);"
                                    "  window.scrollTo(0, y + 1);"
                                    "  return [y, Math.round(window.scrollY)];"
                                    "})()]"));
    // A null item means the page had no body or window; the step is skipped but the timer keeps
    // running.
    if (step && !step->isValid()) return;  // no body
    const QVariantList offsets = step ? step->toList() : QVariantList();
    if (offsets.size() == 2) {
        // E.g. [40, 41] sets scroll_pos_ to 41 and scrolling goes on; at the page's end [900, 900]
        // differs from 901 and the timer stops.
        scroll_pos_ = offsets[0].toInt() + 1;
        if (offsets[1].toInt() == scroll_pos_) return;
    }
    BeginAutoScroll(false);  // the end of the page, or the page did not answer
}

void TVelmWebBrowser::SetCanShowPopupMenu(bool Value) {
    setContextMenuPolicy(Value ? Qt::DefaultContextMenu : Qt::CustomContextMenu);
}

std::optional<QVariant> TVelmWebBrowser::ReadDocument(const QString& Script) {
    if (!has_document_) return std::nullopt;
    const QVariant answer = RunPageScript(page(), Script);
    // Anything but a list counts as no answer, as does an empty list.
    if (answer.typeId() != QMetaType::QVariantList) return std::nullopt;
    const QVariantList list = answer.toList();
    if (list.isEmpty()) return std::nullopt;
    return list.first();
}

QVariant TVelmWebBrowser::ReadDocumentOrRaise(const QString& Script) {
    std::optional<QVariant> value = ReadDocument(Script);
    if (!value) throw ComError(E_FAIL, "the page's document cannot be read");
    return *value;
}

void TVelmWebBrowser::ExecCommand(const char* Command, const QString& Value) {
    if (!has_document_) return;
    // The command's answer is read only to wait for the page and is then dropped.
    ReadDocument(QStringLiteral("[document.execCommand(%1, false, %2)]")
                     .arg(ScriptString(QString::fromLatin1(Command)), ScriptString(Value)));
}

void TVelmWebBrowser::InsertElement(const char* Html) {
    // Inserted at the selection, e.g. InsertInputText puts <input type="text"> there.
    ExecCommand("insertHTML", QString::fromLatin1(Html));
}

void TVelmWebBrowser::SaveAs() {
    ExecCommand("SaveAs");  // the engine has no such command: nothing happens, as without UI
}
void TVelmWebBrowser::Copy() {
    if (has_document_) page()->triggerAction(QWebEnginePage::Copy);
}
void TVelmWebBrowser::Cut() {
    if (has_document_) page()->triggerAction(QWebEnginePage::Cut);
}
void TVelmWebBrowser::Paste() {
    if (has_document_) page()->triggerAction(QWebEnginePage::Paste);
}
void TVelmWebBrowser::Delete() {
    // The selection is removed by the document command, not by an engine action.
    ExecCommand("Delete");
}
void TVelmWebBrowser::SetFontName(std::u16string_view Name) {
    ExecCommand("FontName", QString::fromStdU16String(std::u16string(Name)));
}
void TVelmWebBrowser::SetFontSize(std::int32_t Size) {
    // The size is passed as text in the command's 1 to 7 scale, e.g. 3 becomes "3".
    ExecCommand("FontSize", QString::number(Size));
}
void TVelmWebBrowser::SetFontColor(TColor Color) {
    // ForeColor and BackColor take the "#rrggbb" text ColorText builds.
    ExecCommand("ForeColor", ColorText(Color));
}
void TVelmWebBrowser::SetFontBkColor(TColor Color) {
    ExecCommand("BackColor", ColorText(Color));
}
void TVelmWebBrowser::SetFontBold() {
    ExecCommand("Bold");
}
void TVelmWebBrowser::SetFontItalic() {
    ExecCommand("Italic");
}
void TVelmWebBrowser::SetFontUnderLine() {
    ExecCommand("UnderLine");
}
void TVelmWebBrowser::InsertHyperLink() {
    // Issued without a value, so no link address is supplied.
    ExecCommand("CreateLink");
}
void TVelmWebBrowser::RemoveHyperLink() {
    ExecCommand("Unlink");
}
void TVelmWebBrowser::InsertImage() {
    // Issued without a value, so no picture address is supplied.
    ExecCommand("InsertImage");
}
void TVelmWebBrowser::InsertHorizonLine() {
    ExecCommand("InsertHorizontalRule");
}
void TVelmWebBrowser::SetAlignLeft() {
    ExecCommand("JustifyLeft");
}
void TVelmWebBrowser::SetAlignRight() {
    ExecCommand("JustifyRight");
}
void TVelmWebBrowser::SetAlignCenter() {
    ExecCommand("JustifyCenter");
}
void TVelmWebBrowser::IncreaseIndent() {
    ExecCommand("Indent");
}
void TVelmWebBrowser::DecreaseIndent() {
    ExecCommand("Outdent");
}
void TVelmWebBrowser::SetOrderList() {
    ExecCommand("InsertOrderedList");
}
void TVelmWebBrowser::SetUnOrderList() {
    ExecCommand("InsertUnorderedList");
}
void TVelmWebBrowser::InsertParagraph() {
    ExecCommand("InsertParagraph");
}
void TVelmWebBrowser::InsertButton() {
    InsertElement(kButton);
}
void TVelmWebBrowser::InsertInputRadio() {
    InsertElement(kInputRadio);
}
void TVelmWebBrowser::InsertInputText() {
    InsertElement(kInputText);
}
void TVelmWebBrowser::InsertTextArea() {
    InsertElement(kTextArea);
}
void TVelmWebBrowser::InsertInputReset() {
    InsertElement(kInputReset);
}
void TVelmWebBrowser::InsertMarquee() {
    InsertElement(kMarquee);
}
void TVelmWebBrowser::InsertSelectDropdown() {
    InsertElement(kSelectDropdown);
}
void TVelmWebBrowser::InsertInputCheckBox() {
    InsertElement(kInputCheckBox);
}
void TVelmWebBrowser::InsertInputPassword() {
    InsertElement(kInputPassword);
}
void TVelmWebBrowser::InsertInputSubmit() {
    InsertElement(kInputSubmit);
}
void TVelmWebBrowser::InsertInputFileUpload() {
    InsertElement(kInputFileUpload);
}
void TVelmWebBrowser::InsertInputButton() {
    InsertElement(kInputButton);
}
void TVelmWebBrowser::InsertInputHidden() {
    InsertElement(kInputHidden);
}
void TVelmWebBrowser::InsertSelectListBox() {
    InsertElement(kSelectListBox);
}
void TVelmWebBrowser::InsertIFrame() {
    InsertElement(kIFrame);
}

std::u16string TVelmWebBrowser::GetHtmlElementOuterHtml() {
    // Falls back to the document's last element child without a documentElement, and to empty text
    // without either; a page that does not answer raises.
    const QVariant html = ReadDocumentOrRaise(
        QStringLiteral("[(function() {"
                       "  var e = document.documentElement || document.lastElementChild;"
                       "  return e ? e.outerHTML : '';"
                       "})()]"));
    return html.toString().toStdU16String();
}

std::u16string TVelmWebBrowser::GetBodyOuterHtml() {
    return ReadDocumentOrRaise(kBodyHtmlScript).toString().toStdU16String();
}

bool TVelmWebBrowser::GetSelectionHtml(std::u16string& Html) {
    // Cleared first, so a false result leaves Html empty.
    Html.clear();
    // A caret is an empty text range; no range at all is no text selection.
    const QVariantList answer =
        ReadDocumentOrRaise(QStringLiteral("[(function() {"
                                           "  var s = window.getSelection();"
                                           "  if (!s || s.rangeCount == 0) return [false, ''];"
                                           "  var box = document.createElement('div');"
                                           "  for (var i = 0; i < s.rangeCount; ++i) "
                                           "box.appendChild(s.getRangeAt(i).cloneContents());"
                                           "  return [true, box.innerHTML];"
                                           "})()]"))
            .toList();
    // Any answer but [true, html] is no selection, e.g. [false, ''] without a range; a caret
    // answers [true, ''], true with Html empty.
    if (answer.size() != 2 || !answer[0].toBool()) return false;
    Html = answer[1].toString().toStdU16String();
    return true;
}

std::u16string TVelmWebBrowser::GetTitle() {
    // Read from the page at each call, so it is what the page reports now.
    return ReadDocumentOrRaise(QStringLiteral("[document.title]")).toString().toStdU16String();
}

std::u16string TVelmWebBrowser::GetUrl() {
    // The document's own address, which can differ from the one passed to VisitUrl after a
    // redirect.
    return ReadDocumentOrRaise(QStringLiteral("[document.URL]")).toString().toStdU16String();
}

}  // namespace pgh
