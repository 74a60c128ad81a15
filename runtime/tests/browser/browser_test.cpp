/*
 * Runs TVelmWebBrowser views in the process's one WebEngine application against libraries served
 * through the pagehoard scheme. It checks navigation and network blocking, generated category
 * pages and address resolution, edit mode and its formatting commands, the clipboard,
 * auto-scrolling, context menus and what capturing reads from a page. Tests build a library
 * through the model fixture, add articles and attachments, show a view, and then wait through
 * LoadAndWait and WaitFor because loads, scripts and clipboard changes finish asynchronously. Page
 * state is read by evaluating JavaScript in the view. Network access is a registry value under
 * HKEY_LOCAL_MACHINE that one test turns on and then off again.
 */
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "platform/com/error_info.h"
#include "runtime/browser/web_browser.h"
#include "runtime/services/registry_values.h"
#include "runtime/services/settings_tree.h"
#include "runtime/tests/browser/browser_fixture.h"

namespace pgh::testing {
namespace {

// Corpus files come from PAGEHOARD_CORPUS_DIR when it is set, and from a fixed folder otherwise.
std::string CorpusFile(const std::string& name) {
    const char* dir = std::getenv("PAGEHOARD_CORPUS_DIR");
    return ReadFile(std::string(dir ? dir : "/work/shared/corpus") + "/" + name);
}

void SetNetworkAllowed(bool allowed) {
    // The registry handle is closed through PghCloseRegistry when reg goes out of scope, including
    // when SaveRegistryValue throws.
    std::unique_ptr<TRegistry, void (*)(TRegistry*)> reg(PghOpenRegistry(), PghCloseRegistry);
    SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, kPghGeneralKey, kAllowNetworkValueName,
                      allowed);
}

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// A page of the documentation site with its five pictures and a style sheet as attachments,
// and a picture on a loopback server that counts as the outside world.
TEST_F(BrowserTest, AnArticleShowsItsPicturesAndStyleSheetFromTheLibraryAndStaysOffTheNetwork) {
    OpenServedWork();
    // Any connection accepted by this loopback server shows that the page asked for an address
    // outside the library.
    QTcpServer outside;
    ASSERT_TRUE(outside.listen(QHostAddress::LocalHost));
    std::string html = CorpusFile("sites/libxslt-docs/internals.html");
    const std::string extra = "<link rel=\"stylesheet\" href=\"nature.css\">";
    // The style sheet link goes just before <title>, and the tracking picture right after the
    // closing ">" of the <body ...> tag.
    html.insert(html.find("<title>"), extra);
    const std::string tracker =
        "<img id=\"outside\" src=\"http://127.0.0.1:" + std::to_string(outside.serverPort()) +
        "/t.png\">";
    html.insert(html.find('>', html.find("<body")) + 1, tracker);
    TPghResPtr article = AddArticle(root_.Get(), u"Internals", SystemToUtf16(html));
    // The site's own copy lacks three of the page's pictures: they stay missing.
    const char* pictures[] = {"redhat.gif",     "Libxslt-Logo-180x168.gif",
                              "processing.gif", "node.gif",
                              "stylesheet.gif", "templates.gif",
                              "contexts.gif",   "object.gif"};
    // All eight pictures are attached by their bare names, the names the page's relative sources
    // resolve to inside the article's folder.
    for (const char* name : pictures)
        AddAttachment(article.Get(), Utf8ToUtf16(name),
                      CorpusFile(std::string("sites/libxslt-docs/") + name));
    AddAttachment(article.Get(), u"nature.css",
                  CorpusFile("sites/python-policy/_static/nature.css"));

    TVelmWebBrowser view;
    view.resize(900, 700);
    view.show();
    std::u16string navigated;
    // OnNavigateUrl reports the address exactly as requested, with the library name still in its
    // original letter case.
    view.OnNavigateUrl = [&](QObject*, std::u16string_view url) { navigated = url; };
    ASSERT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(article->GetVisitUrl()); }));
    EXPECT_EQ(navigated, article->GetVisitUrl());
    EXPECT_EQ(view.title(), "Library internals");

    // A picture counts as shown when it is complete with a nonzero natural width, because a failed
    // load is also complete but has width 0.
    const QStringList shown = Eval(view, R"(Array.from(document.images)
        .filter(i => i.complete && i.naturalWidth > 0).map(i => i.src.split('/').pop()))")
                                  .toStringList();
    QStringList expected;
    for (const char* name : pictures) expected << name;
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()),
              QSet<QString>(expected.begin(), expected.end()));
    // There are twelve images in all: the eight attached, the three the library lacks and the
    // tracker.
    EXPECT_EQ(Eval(view, "document.images.length").toInt(), 12);
    // The style sheet must have been parsed and not just linked, so more than ten rules are
    // required.
    EXPECT_TRUE(Eval(view, R"(Array.from(document.styleSheets).some(
        s => s.href && s.href.endsWith('/nature.css') && s.cssRules.length > 10))")
                    .toBool());
    // The tracker has no width and no connection arrives within half a second, because outside
    // requests are blocked while the network is not allowed.
    EXPECT_EQ(Eval(view, "document.getElementById('outside').naturalWidth").toInt(), 0);
    EXPECT_FALSE(WaitFor([&] { return outside.hasPendingConnections(); }, 500));

    // The same page once the user allows the network: the picture is asked for.
    SetNetworkAllowed(true);
    // Refresh reloads the page under the new setting, so this time the server sees the request.
    view.Refresh();
    EXPECT_TRUE(WaitFor([&] { return outside.hasPendingConnections(); }, 10000));
    // Turned off again so that later tests run with the network blocked.
    SetNetworkAllowed(false);
}

TEST_F(BrowserTest, AGeneratedCategoryPageLinksToItsArticlesAndUnknownAddressesAreNotFound) {
    OpenServedWork();
    TPghResPtr news = AddCategory(root_.Get(), u"新闻");
    TPghResPtr first =
        AddArticle(news.Get(), u"第一", u"<html><head><title>一</title></head></html>");
    TPghResPtr second = AddArticle(news.Get(), u"Second", u"<title>two</title><p>2</p>");
    // The <Article> block repeats once for each article in the category, with %Art_ID and
    // %Art_Name filled in each time, while %This_Name and %Parent_ID are filled in once for the
    // page.
    news.Query<IPghCategory>()->SetTemplate(
        u"<html><head><title>%This_Name</title></head><body>\r\n"
        u"<a id=\"up\" href=\"%Parent_ID/\">up</a>\r\n"
        u"<Article>\r\n"
        u"<a class=\"art\" href=\"%Art_ID/\">%Art_Name</a>\r\n"
        u"</Article>\r\n"
        u"</body></html>");

    TVelmWebBrowser view;
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(news->GetVisitUrl()); }));
    EXPECT_EQ(view.title(), "新闻");
    const QStringList links =
        Eval(view, "Array.from(document.querySelectorAll('a.art')).map(a => a.href)")
            .toStringList();
    ASSERT_EQ(links.size(), 2);
    // The browser writes host names in lower case.
    EXPECT_EQ(links[0], Q(first->GetVisitUrl()).replace("Work.pgl", "work.pgl"));
    // Every generated link, and the up link to the parent, must resolve through the scheme, which
    // shows the ID substitutions produced addresses the scheme knows.
    for (const QString& link : links)
        EXPECT_TRUE(ResolvePagehoardUrl(QUrl(link)).Found) << link.toStdString();
    EXPECT_TRUE(
        ResolvePagehoardUrl(QUrl(Eval(view, "document.getElementById('up').href").toString()))
            .Found);

    // Clicking the first article's link starts a navigation, so the wait covers the new page's
    // load, and its title is the first article's.
    ASSERT_TRUE(LoadAndWait(view, [&] { Eval(view, "document.querySelector('a.art').click()"); }));
    EXPECT_EQ(view.title(), "一");

    // An unknown article ID, a library that is not served and this attachment address are all not
    // found.
    const char* unknown[] = {"pagehoard://work.pgl/Article=999/", "pagehoard://other.pgl/",
                             "pagehoard://work.pgl/Attachment=1"};
    for (const char* url : unknown) EXPECT_FALSE(ResolvePagehoardUrl(QUrl(url)).Found) << url;
    // Loading an unknown article in the view reports failure rather than a finished page.
    EXPECT_FALSE(LoadAndWait(view, [&] { view.VisitUrl(u"pagehoard://Work.pgl/Article=999/"); }));
}

TEST_F(BrowserTest, ALibraryWithAChineseFileNameIsServedThroughItsHostName) {
    OpenServedWork();
    // A second library whose file name is not ASCII is served beside the first, and its article
    // loads through the host name in its visit URL.
    ComPtr<IPghLibrary> other = Open(NewLibraryFile("资料.pgl"));
    Serve(other.Get());
    TPghResPtr article =
        actions_->AddNewArticle(other->GetRootCategory().Get(), u"文", u"<title>资料页</title>");
    TVelmWebBrowser view;
    view.show();
    EXPECT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(article->GetVisitUrl()); }));
    EXPECT_EQ(view.title(), "资料页");
    // The same article under the library's own spelling of the name.
    TPghSchemeReply reply = ResolvePagehoardUrl(QUrl(Q(article->GetVisitUrl())));
    EXPECT_TRUE(reply.Found);
    // A found page is served as HTML with a declared charset.
    EXPECT_TRUE(reply.ContentType.startsWith("text/html; charset="));
    // Once the library is no longer served, its addresses stop resolving.
    RemoveSchemeLibrary(other.Get());
    EXPECT_FALSE(ResolvePagehoardUrl(QUrl(Q(article->GetVisitUrl()))).Found);
}

// Each edit test gets one article shown in a fresh view. TearDown destroys the view and drops the
// article before the base TearDown stops serving the libraries.
class EditTest : public BrowserTest {
  protected:
    void ShowArticle(std::u16string_view content) {
        OpenServedWork();
        article_ = AddArticle(root_.Get(), u"Edit", content);
        view_ = std::make_unique<TVelmWebBrowser>();
        view_->resize(600, 400);
        view_->show();
        ASSERT_TRUE(LoadAndWait(*view_, [&] { view_->VisitUrl(article_->GetVisitUrl()); }));
    }
    void TearDown() override {
        view_.reset();
        article_ = nullptr;
        BrowserTest::TearDown();
    }
    // Selects the contents of the element with the given id.
    void Select(const char* id) {
        // The element's whole contents replace any existing selection, the same as a user dragging
        // over them.
        Eval(*view_, QString("(function(){ var r = document.createRange();"
                             " r.selectNodeContents(document.getElementById('%1'));"
                             " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                             " return true; })()")
                         .arg(id));
    }
    // Reads "on" while the view is in edit mode and "off" otherwise, as the tests expect.
    QString DesignMode() { return Eval(*view_, "document.designMode").toString(); }

    TPghResPtr article_;
    std::unique_ptr<TVelmWebBrowser> view_;
};

TEST_F(EditTest, EditingABoldWordIsDetectedSavedThroughTheArticleAndReadBack) {
    ShowArticle(u"<html><body><p id=\"p\">hello world</p></body></html>");
    int asked = 0;
    // The handler is asked only for an actual change, so the second SwitchToEditMode, made while
    // already editing, returns true without asking again.
    view_->OnModeChanging = [&](QObject*, TVelmWebBrowserMode from, TVelmWebBrowserMode to, bool&) {
        ++asked;
        EXPECT_EQ(from, nwmNormalMode);
        EXPECT_EQ(to, nwmEditMode);
    };
    EXPECT_FALSE(view_->GetHtmlDocumentChanged());  // normal mode
    EXPECT_TRUE(view_->SwitchToEditMode());
    EXPECT_TRUE(view_->SwitchToEditMode());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view_->Mode(), nwmEditMode);
    EXPECT_EQ(DesignMode(), "on");
    // Entering edit mode keeps a snapshot of the body's HTML, without the html and head wrappers,
    // and the document counts as unchanged until an edit is made.
    EXPECT_EQ(view_->SavedHtml(), u"<body><p id=\"p\">hello world</p></body>");
    EXPECT_FALSE(view_->GetHtmlDocumentChanged());

    Select("p");
    view_->SetFontBold();
    EXPECT_EQ(Eval(*view_, "document.querySelector('#p b').textContent").toString(), "hello world");
    EXPECT_TRUE(view_->GetHtmlDocumentChanged());

    // The owner's save: the body into the article, then the new snapshot.
    article_->SetContent(Variant(view_->GetHtmlSource()));
    // The view does not write the article itself: the owner stores GetHtmlSource in it, and Save
    // then takes a new snapshot, so the view reports no change.
    view_->Save();
    EXPECT_FALSE(view_->GetHtmlDocumentChanged());
    EXPECT_EQ(article_->GetContent().ToWide(), u"<body><p id=\"p\"><b>hello world</b></p></body>");
    // Reopening the library file shows the content reached the file, not just the open object.
    ComPtr<IPghLibrary> reopened = Open(path_);
    EXPECT_EQ(reopened->GetResByID(kResTypeArticle, article_->GetID())->GetContent().ToWide(),
              u"<body><p id=\"p\"><b>hello world</b></p></body>");
}

TEST_F(EditTest, ARefusedSwitchLeavesTheModeAndDesignModeAsTheyWere) {
    ShowArticle(u"<p id=\"p\">text</p>");
    bool allow = false;
    // The handler's bool decides the switch: setting it to false refuses a change in either
    // direction.
    view_->OnModeChanging = [&](QObject*, TVelmWebBrowserMode, TVelmWebBrowserMode, bool& can) {
        can = allow;
    };
    EXPECT_FALSE(view_->SwitchToEditMode());
    EXPECT_EQ(view_->Mode(), nwmNormalMode);
    EXPECT_EQ(DesignMode(), "off");
    allow = true;
    EXPECT_TRUE(view_->SwitchToEditMode());
    allow = false;
    EXPECT_FALSE(view_->SwitchToNomalMode());
    EXPECT_EQ(view_->Mode(), nwmEditMode);
    EXPECT_EQ(DesignMode(), "on");
    Select("p");
    view_->SetFontItalic();
    allow = true;
    // Leaving edit mode while an italic edit is unsaved is allowed once the handler agrees.
    EXPECT_TRUE(view_->SwitchToNomalMode());
    EXPECT_EQ(DesignMode(), "off");
    EXPECT_FALSE(view_->GetHtmlDocumentChanged());  // changed, but no longer editing
}

TEST_F(EditTest, EachFormattingCommandChangesTheDocumentAsItsNameSays) {
    struct Case {
        void (TVelmWebBrowser::*command)();
        const char* selector;
    };
    const Case cases[] = {
        {&TVelmWebBrowser::SetFontItalic, "#p i"},
        {&TVelmWebBrowser::SetFontUnderLine, "#p u"},
        {&TVelmWebBrowser::SetUnOrderList, "ul li"},
        {&TVelmWebBrowser::SetOrderList, "ol li"},
        {&TVelmWebBrowser::SetAlignCenter, "[style*=center]"},
        {&TVelmWebBrowser::InsertHorizonLine, "hr"},
        {&TVelmWebBrowser::InsertInputCheckBox, "input[type=checkbox]"},
        {&TVelmWebBrowser::InsertSelectListBox, "select[size='2']"},
        {&TVelmWebBrowser::InsertIFrame, "iframe"},
    };
    ShowArticle(u"<div id=\"box\"><p id=\"p\">text</p></div>");
    ASSERT_TRUE(view_->SwitchToEditMode());
    for (const Case& c : cases) {
        // Before each command the box is reset and #p is selected again, so markup left by one
        // command cannot satisfy the next one's selector.
        Eval(*view_, "document.getElementById('box').innerHTML = '<p id=\"p\">text</p>'");
        Select("p");
        (view_.get()->*c.command)();
        EXPECT_TRUE(
            Eval(*view_, QString("!!document.querySelector(\"%1\")").arg(c.selector)).toBool())
            << c.selector;
    }
    // Colours are 0x00BBGGRR values.
    Eval(*view_, "document.getElementById('box').innerHTML = '<p id=\"p\">text</p>'");
    Select("p");
    // In the 0x00BBGGRR layout, 0x0000FF is red 255 with no green or blue, so the computed colour
    // is rgb(255, 0, 0). The selector accepts either a font or a span.
    view_->SetFontColor(0x0000FF);
    EXPECT_EQ(Eval(*view_, "getComputedStyle(document.querySelector('#p font, #p span')).color")
                  .toString(),
              "rgb(255, 0, 0)");
}

TEST_F(EditTest, CopyAndPasteGoThroughTheClipboard) {
    ShowArticle(u"<p id=\"p\">剪贴板</p><p id=\"q\">x</p>");
    QApplication::clipboard()->clear();
    // The engine copies from the frame that has the focus, as after a click into the page.
    view_->activateWindow();
    view_->setFocus();
    // Waits until the focus proxy, the widget the page is drawn into, holds the focus, not merely
    // the view.
    ASSERT_TRUE(
        WaitFor([&] { return view_->focusProxy() && view_->focusProxy()->hasFocus(); }, 5000));
    Select("p");
    view_->Copy();
    // The clipboard changes asynchronously, so the test waits for it rather than checking at once.
    EXPECT_TRUE(WaitFor([] { return QApplication::clipboard()->text() == "剪贴板"; }, 5000));
    // Copy worked in normal mode; pasting is done only after switching to edit mode.
    ASSERT_TRUE(view_->SwitchToEditMode());
    Select("q");
    view_->Paste();
    EXPECT_TRUE(WaitFor(
        [&] { return Eval(*view_, "document.getElementById('q').textContent") == "剪贴板"; },
        5000));
    Select("p");
    // Delete removes the selected text but leaves the paragraph in place, empty.
    view_->Delete();
    EXPECT_EQ(Eval(*view_, "document.getElementById('p').textContent").toString(), "");
}

// A view that never loaded a page has no document: commands do nothing, the reads return null,
// empty or false, and GetTitle and GetSelectionHtml throw ComError.
TEST(BrowserWithoutDocument, CommandsDoNothingAndTheDocumentCannotBeRead) {
    TVelmWebBrowser view;
    EXPECT_FALSE(view.SwitchToEditMode());
    EXPECT_FALSE(view.SwitchToNomalMode());
    view.SetFontBold();
    view.InsertButton();
    view.Copy();
    EXPECT_EQ(view.GetHtmlDocument(), nullptr);
    EXPECT_EQ(view.GetHtmlSource(), u"");
    EXPECT_FALSE(view.GetHtmlDocumentChanged());
    EXPECT_THROW(view.GetTitle(), ComError);
    std::u16string html;
    EXPECT_THROW(view.GetSelectionHtml(html), ComError);
}

TEST_F(BrowserTest, AutoScrollStopsAtTheEndOfThePage) {
    OpenServedWork();
    TPghResPtr shortPage = AddArticle(root_.Get(), u"Short", u"<p>short</p>");
    TPghResPtr longPage = AddArticle(root_.Get(), u"Long", u"<div style=\"height:5000px\">x</div>");
    TVelmWebBrowser view;
    view.resize(400, 300);
    view.show();
    int began = 0, ended = 0;
    view.OnBeginScroll = [&](QObject*) { ++began; };
    view.OnEndScroll = [&](QObject*) { ++ended; };
    view.AutoScrollInterval = 10;

    ASSERT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(shortPage->GetVisitUrl()); }));
    // On a page shorter than the view, auto-scrolling starts, firing OnBeginScroll, and then stops
    // by itself, firing OnEndScroll once, with ScrollPos at 1.
    EXPECT_TRUE(view.BeginAutoScroll(true));
    EXPECT_EQ(began, 1);
    EXPECT_TRUE(WaitFor([&] { return ended == 1; }, 5000));
    EXPECT_FALSE(view.AutoScrolling());
    EXPECT_EQ(view.ScrollPos(), 1);

    ASSERT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(longPage->GetVisitUrl()); }));
    view.BeginAutoScroll(true);
    // On the 5000-pixel page, scrolling keeps going: by the time ScrollPos reaches 5, the page has
    // moved at least 4 pixels and the scroll is still running.
    EXPECT_TRUE(WaitFor([&] { return view.ScrollPos() >= 5; }, 5000));
    EXPECT_TRUE(view.AutoScrolling());
    EXPECT_GE(Eval(view, "window.scrollY").toInt(), 4);
    // Calling with false stops the running scroll, returns false and fires OnEndScroll a second
    // time.
    EXPECT_FALSE(view.BeginAutoScroll(false));
    EXPECT_EQ(ended, 2);
}

TEST_F(BrowserTest, WithoutPopupMenusARightClickShowsNoMenuFromThePage) {
    OpenServedWork();
    TPghResPtr page = AddArticle(root_.Get(), u"Menu", u"<p style=\"height:300px\">text</p>");
    TVelmWebBrowser view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(page->GetVisitUrl()); }));
    // Only a visible top-level QMenu counts as a shown menu.
    auto menuShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible()) return true;
        return false;
    };
    auto rightClick = [&] {
        // Right clicks go to the focus proxy, which exists only once the page is being shown.
        ASSERT_TRUE(WaitFor([&] { return view.focusProxy() != nullptr; }, 5000));
        QTest::mouseClick(view.focusProxy(), Qt::RightButton, {}, QPoint(50, 50));
    };
    int custom = 0;
    QObject::connect(&view, &QWidget::customContextMenuRequested, [&] { ++custom; });
    // With popup menus off, the engine's menu is not shown, yet the view still emits
    // customContextMenuRequested once.
    view.SetCanShowPopupMenu(false);
    rightClick();
    EXPECT_TRUE(WaitFor([&] { return custom == 1; }, 5000));  // the owner may show its own
    EXPECT_FALSE(menuShown());

    view.SetCanShowPopupMenu(true);
    rightClick();
    EXPECT_TRUE(WaitFor(menuShown, 5000));
    // Any menu still open is closed so that it does not outlive this test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w)) w->close();
}

// What capturing reads from a page: a real corpus page shown through the scheme and a
// selection made in it.
TEST_F(BrowserTest, ThePageIsReadForCapturingWithItsSelection) {
    OpenServedWork();
    const std::string html = CorpusFile("pages/001.html");
    TPghResPtr article = AddArticle(root_.Get(), u"001", Utf8ToUtf16(html));
    TVelmWebBrowser view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(LoadAndWait(view, [&] { view.VisitUrl(article->GetVisitUrl()); }));
    // After a load the view hands out a document interface, and every read below goes through it.
    ComPtr<IPghHtmlDocument> doc = view.GetHtmlDocument();
    ASSERT_NE(doc, nullptr);

    const QString title = Eval(view, "document.title").toString();
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(Q(doc->GetTitle()), title);
    // The document's URL carries the host in lower case, just as the links do.
    EXPECT_EQ(Q(doc->GetUrl()), Q(article->GetVisitUrl()).replace("Work.pgl", "work.pgl"));
    const std::u16string outer = doc->GetHtmlElementOuterHtml();
    // rfind(x, 0) == 0 checks that the string starts with x; the body's markup must then appear
    // inside the html element's markup.
    EXPECT_EQ(outer.rfind(u"<html", 0), 0u);
    const std::u16string body = doc->GetBodyOuterHtml();
    EXPECT_EQ(body.rfind(u"<body", 0), 0u);
    EXPECT_NE(outer.find(body), std::u16string::npos);

    // The first paragraph, selected as a user would by dragging over it.
    const QString paragraph = Eval(view, "document.querySelector('p').innerHTML").toString();
    ASSERT_FALSE(paragraph.isEmpty());
    // selectNodeContents selects the paragraph's children, so the selection's HTML must equal the
    // paragraph's innerHTML, not its outerHTML.
    Eval(view,
         "(function(){ var r = document.createRange();"
         " r.selectNodeContents(document.querySelector('p'));"
         " getSelection().removeAllRanges(); getSelection().addRange(r); return 1; })()");
    std::u16string selected;
    EXPECT_TRUE(doc->GetSelectionHtml(selected));
    EXPECT_EQ(Q(selected), paragraph);

    // SelectAll does not take effect at once, so the wait ends when more than 100 characters are
    // selected; that whole selection must then contain the paragraph.
    view.SelectAll();
    ASSERT_TRUE(WaitFor(
        [&] { return Eval(view, "getSelection().toString().length").toInt() > 100; }, 5000));
    EXPECT_TRUE(doc->GetSelectionHtml(selected));
    EXPECT_NE(Q(selected).indexOf(paragraph), -1);

    // With nothing selected, GetSelectionHtml returns false and leaves its output empty.
    Eval(view, "getSelection().removeAllRanges(), 1");
    EXPECT_FALSE(doc->GetSelectionHtml(selected));
    EXPECT_TRUE(selected.empty());
}

}  // namespace
}  // namespace pgh::testing
