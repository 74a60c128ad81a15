#pragma once
// TVelmWebBrowser (alias TPghWebBrowser): the view in which an article is shown and edited in
// place, over Qt WebEngine. Articles are shown by navigating to their "pagehoard://" address
// (pagehoard_scheme.h) or to any web address; the view itself reads no article content.
// Editing switches the document's design mode on and issues the document's editing commands;
// the body's outer HTML is kept as a snapshot (SavedHtml) to tell whether it changed. The owner
// saves an edited article by storing GetHtmlSource() through the article's SetContent and then
// calling Save().
//
// The page is also readable through IPghHtmlDocument while a document is loaded.
//
// Owned by its Qt parent; the COM reference count never deletes it (widget_com.h). Thread: the
// user-interface thread. Reading the document waits for the page's answer with events running
// (page_script.h), at most kPageScriptTimeoutMs per read.

#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <optional>

#include "runtime/model/view_interfaces.h"
#include "runtime/views/widget_com.h"

namespace pgh {

enum TVelmWebBrowserMode : std::int32_t { nwmNormalMode, nwmEditMode };

class TVelmWebBrowser : public QWebEngineView,
                        public TWidgetCom<IPghArticleWebBrowser, IPghHtmlDocument> {
  public:
    explicit TVelmWebBrowser(QWidget* Parent = nullptr);
    ~TVelmWebBrowser() override;

    // IPghArticleWebBrowser
    void VisitUrl(std::u16string_view Url) override;
    void Stop() override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Find() override;
    void SelectAll() override;
    void ViewSource() override {}
    void ChangeEncoding(std::int32_t) override {}
    void Print() override;
    void PrintPreview() override;
    bool SwitchToEditMode() override;
    bool SwitchToNomalMode() override;
    void Save() override;
    void SaveAs() override;
    void Copy() override;
    void Cut() override;
    void Paste() override;
    void Delete() override;
    void SetFontName(std::u16string_view Name) override;
    void SetFontSize(std::int32_t Size) override;
    void SetFontColor(TColor Color) override;
    void SetFontBkColor(TColor Color) override;
    void SetFontBold() override;
    void SetFontItalic() override;
    void SetFontUnderLine() override;
    void InsertHyperLink() override;
    void RemoveHyperLink() override;
    void InsertImage() override;
    void InsertHorizonLine() override;
    void SetAlignLeft() override;
    void SetAlignRight() override;
    void SetAlignCenter() override;
    void IncreaseIndent() override;
    void DecreaseIndent() override;
    void SetOrderList() override;
    void SetUnOrderList() override;
    void InsertButton() override;
    void InsertInputRadio() override;
    void InsertInputText() override;
    void InsertTextArea() override;
    void InsertInputReset() override;
    void InsertMarquee() override;
    void InsertSelectDropdown() override;
    void InsertInputCheckBox() override;
    void InsertInputPassword() override;
    void InsertInputSubmit() override;
    void InsertInputFileUpload() override;
    void InsertParagraph() override;
    void InsertInputButton() override;
    void InsertInputHidden() override;
    void InsertSelectListBox() override;
    void InsertIFrame() override;

    // IPghHtmlDocument: reading a page that does not answer raises ComError.
    std::u16string GetHtmlElementOuterHtml() override;
    std::u16string GetBodyOuterHtml() override;
    bool GetSelectionHtml(std::u16string& Html) override;
    std::u16string GetTitle() override;
    std::u16string GetUrl() override;

    // The current document (this view's reading of it), or none before a page has loaded. Takes
    // the body's snapshot when none is held.
    ComPtr<IPghHtmlDocument> GetHtmlDocument();
    // The body's outer HTML; empty without a document or body, or when the page does not answer.
    std::u16string GetHtmlSource();
    // True only in edit mode, with a document, when the body differs from the snapshot.
    bool GetHtmlDocumentChanged();
    // Starts (On) or stops the slow scrolling; raises OnBeginScroll or OnEndScroll.
    bool BeginAutoScroll(bool On);

    TVelmWebBrowserMode Mode() const { return mode_; }
    const std::u16string& SavedHtml() const { return saved_html_; }
    std::int32_t ScrollPos() const { return scroll_pos_; }
    bool AutoScrolling() const { return scroll_timer_.isActive(); }
    // Whether a page has finished loading (successfully or not) since the view was made.
    bool HasDocument() const { return has_document_; }

    // False keeps the page's own context menu from appearing; the view then reports the
    // request through customContextMenuRequested, so the owner may show its own.
    bool CanShowPopupMenu() const { return contextMenuPolicy() == Qt::DefaultContextMenu; }
    void SetCanShowPopupMenu(bool Value);
    int AutoScrollInterval = 100;  // ms between scroll steps

    std::function<void(QObject* Sender, TVelmWebBrowserMode OldMode, TVelmWebBrowserMode NewMode,
                       bool& CanChange)>
        OnModeChanging;
    std::function<void(QObject* Sender, std::u16string_view Url)> OnNavigateUrl;
    std::function<void(QObject* Sender)> OnBeginScroll;
    std::function<void(QObject* Sender)> OnEndScroll;

  private:
    // Runs one editing command of the document; nothing without a document.
    void ExecCommand(const char* Command, const QString& Value = {});
    void InsertElement(const char* Html);
    bool SetDesignMode(bool On);
    void TakeSnapshot();
    bool AskModeChange(TVelmWebBrowserMode From, TVelmWebBrowserMode To);
    void ScrollStep();
    // The first item of the list that Script returns (scripts answer "[value]", so that null
    // and a page that does not answer differ); nullopt without a document or an answer.
    std::optional<QVariant> ReadDocument(const QString& Script);
    // The same, raising ComError for a page that cannot be read.
    QVariant ReadDocumentOrRaise(const QString& Script);

    TVelmWebBrowserMode mode_ = nwmNormalMode;
    std::u16string saved_html_;  // the body's outer HTML when editing began or was last saved
    QTimer scroll_timer_;
    std::int32_t scroll_pos_ = 0;
    bool has_document_ = false;
};

using TPghWebBrowser = TVelmWebBrowser;

}  // namespace pgh
