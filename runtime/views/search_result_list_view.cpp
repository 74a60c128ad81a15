/*
 * Lists the articles found under a resource, one row per hit: the name, the modification date and
 * whether the title or the content matched. Search splits the query at spaces, and every word must
 * occur in the title or in the content; the comparison ignores case unless MatchCase is set. Walk
 * visits a category's articles and then, if SubCategories is set, its subcategories recursively,
 * handing each article to Examine. When the search index can answer the query, the matching
 * article IDs are gathered once beforehand and Examine only looks them up; otherwise each
 * article's name and content are read. Events are processed during the walk, and stop_ ends it.
 */
#include "runtime/views/search_result_list_view.h"

#include "platform/text/code_page.h"
#include "runtime/search/search_index.h"
#include "runtime/search/search_tokenizer.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

namespace {

// Glob match on text already uppercased: "?" matches one character and "*" matches any run. After
// a mismatch that follows a "*", the pattern restarts just after the star and the text one
// character later than the last try. For example, "A*C" against "ABC": A matches, then C fails on
// B, so the text moves on to C and matches. Trailing stars are skipped, so "AB*" matches "AB".
bool MatchUpper(const QChar* p, const QChar* pe, const QChar* t, const QChar* te) {
    const QChar* star = nullptr;   // the position after the last "*"
    const QChar* retry = nullptr;  // where the text resumes after that "*"
    while (t < te) {
        if (p < pe && *p == u'*') {
            star = ++p;
            retry = t;
        } else if (p < pe && (*p == u'?' || *p == *t)) {
            ++p;
            ++t;
        } else if (star) {
            p = star;
            t = ++retry;
        } else {
            return false;
        }
    }
    while (p < pe && *p == u'*') ++p;
    return p == pe;
}

// Whether the index answers Text as the mask match of the words would: no "?" and no "*" but at
// the end of a word.
bool IndexCanAnswer(const QString& Text) {
    // A "?" anywhere, or a "*" that is followed by anything other than a space, sends the search
    // to the article scan. For example, "rep* note" can use the index but "re*port" cannot.
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'?') return false;
        if (Text[i] == u'*' && i + 1 < Text.size() && Text[i + 1] != u' ') return false;
    }
    return !BuildMatchExpression(Text.toStdU16String()).empty();
}

// The library's file as a path (UTF-8): its folder and its name.
std::string LibraryFilePath(IPghLibrary* Library) {
    // A name that starts with "/" is used as it is; otherwise it is joined to the folder with one
    // slash, e.g. "data" and "lib.db" give "data/lib.db".
    std::string name = Utf16ToUtf8(Library->GetDataFileName());
    if (!name.empty() && name.front() == '/') return name;
    std::string dir = Utf16ToUtf8(Library->GetDataFileDirectory());
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
}

}  // namespace

bool MaskMatch(std::u16string_view Pattern, std::u16string_view Text) {
    // Both sides are uppercased first, which makes the match ignore case.
    const QString p = QString::fromUtf16(Pattern.data(), qsizetype(Pattern.size())).toUpper();
    const QString t = QString::fromUtf16(Text.data(), qsizetype(Text.size())).toUpper();
    return MatchUpper(p.constData(), p.constData() + p.size(), t.constData(),
                      t.constData() + t.size());
}

TVelmPghSearchResultListView::TVelmPghSearchResultListView(QWidget* Parent)
    : TVelmExtListView(Parent) {}

TVelmPghSearchResultListView::~TVelmPghSearchResultListView() {
    ClearRows();
    search_res_ = nullptr;
}

TPghResPtr TVelmPghSearchResultListView::GetSelectedRes() {
    const TPghResItemInfo* r = SelectedRecord<TPghResItemInfo>();
    return r ? r->Res : nullptr;
}

// Each word becomes "*word*", so it may occur anywhere, and all words must match. An empty query
// leaves one empty word, whose mask "**" accepts any text.
bool TVelmPghSearchResultListView::Matches(const QString& Text) const {
    for (const QString& word : words_) {
        const QString mask = u'*' + word + u'*';
        if (!MaskMatch(mask.toStdU16String(), Text.toStdU16String())) return false;
    }
    return true;
}

void TVelmPghSearchResultListView::Search(std::u16string_view Text,
                                          const TPghSearchOptions& Options,
                                          IPghSearchNotify* Notify) {
    // Earlier results are cleared first. With no resource to search, SearchFinished is still sent,
    // so the caller always gets it.
    ClearSearchResult();
    ComPtr<IPghSearchNotify> notify(Notify);
    if (!search_res_) {
        if (notify) notify->SearchFinished();
        return;
    }
    stop_ = false;
    TPghResPtr start = search_res_;
    // A library is searched from its root category.
    if (search_res_->GetResType() == kResTypeLibrary) {
        if (auto library = search_res_.Query<IPghLibrary>())
            start = TPghResPtr(library->GetRootCategory());
    }
    QString text = QString::fromUtf16(Text.data(), qsizetype(Text.size()));
    // The same lowering is applied to titles and content in Examine.
    if (!Options.MatchCase) text = text.toLower();
    words_.clear();
    for (const QString& w : text.trimmed().split(u' ')) words_.push_back(w.trimmed());
    options_ = Options;
    // notify_ is a plain pointer, valid only while the local notify holds a reference, so it is
    // cleared before that reference goes away.
    notify_ = notify.Get();
    // The index is asked once, before the walk. The walk still visits each article, so hits come
    // in tree order.
    indexed_ = IndexedMatches(start.Get(), text);
    Walk(start.Get());
    notify_ = nullptr;
    indexed_.reset();
    if (notify) notify->SearchFinished();
}

// Articles come before subcategories, so a category's own hits are listed first. stop_ is checked
// right after events are processed, and again after each recursive call, so a stop ends every
// level of the recursion.
void TVelmPghSearchResultListView::Walk(IPghBaseResource* Category) {
    TPghResPtr keep(Category);
    const std::int32_t arts = Category->GetResCount(kResTypeArticle);
    for (std::int32_t i = 0; i < arts; ++i) {
        ProcessViewEvents();
        if (stop_) return;
        if (!Examine(Category->GetSubResourceByIndex(kResTypeArticle, i).Get())) return;
    }
    if (!options_.SubCategories) return;
    const std::int32_t cats = Category->GetResCount(kResTypeCategory);
    for (std::int32_t i = 0; i < cats; ++i) {
        ProcessViewEvents();
        if (stop_) return;
        Walk(Category->GetSubResourceByIndex(kResTypeCategory, i).Get());
        if (stop_) return;
    }
}

// One article can add two rows, one for a title match and one for a content match; stop_ is
// checked between the two.
bool TVelmPghSearchResultListView::Examine(IPghBaseResource* Article) {
    if (!Article) return true;
    auto hit = [&](TPghMatchType type) {
        if (notify_) notify_->ResFound(Article, type);
        AppendRow(TPghResItemInfo{TPghResPtr(Article)},
                  {QString::fromStdU16String(Article->GetName()),
                   FormatViewTime(Article->GetModifyTime(), "yyyy-MM-dd"),
                   type == nmtTitle ? QStringLiteral("标题") : QStringLiteral("内容")});
    };
    // With index results, a hit is only a lookup of the article's ID, and its text is not read.
    if (indexed_) {
        const std::int32_t id = Article->GetID();
        if (options_.MatchTitle && indexed_->Title.count(id)) hit(nmtTitle);
        if (!stop_ && options_.MatchContent && indexed_->Content.count(id)) hit(nmtContent);
        return true;
    }
    if (options_.MatchTitle) {
        QString name = QString::fromStdU16String(Article->GetName());
        if (!options_.MatchCase) name = name.toLower();
        if (Matches(name)) hit(nmtTitle);
    }
    if (!stop_ && options_.MatchContent) {
        QString content = QString::fromStdU16String(Article->GetContent().ToWide());
        if (!options_.MatchCase) content = content.toLower();
        if (Matches(content)) hit(nmtContent);
    }
    return true;
}

std::optional<TVelmPghSearchResultListView::TIndexedMatches>
TVelmPghSearchResultListView::IndexedMatches(IPghBaseResource* Start, const QString& Text) {
    // Opens a TPghSearchIndex on the library's file and calls CatchUp before searching. The title
    // and text searches run separately, limited to Start's category and, if SubCategories is set,
    // its subcategories. Title hits are kept only for articles. Any std::exception gives nullopt,
    // so the articles are scanned instead.
    if (!IndexCanAnswer(Text)) return std::nullopt;
    try {
        ComPtr<IPghLibrary> library = Start->GetPghLibrary();
        if (!library) return std::nullopt;
        auto service = library.Query<IPghDataProviderServer>();
        if (!service) return std::nullopt;
        TPghSearchIndex index(service.Get(), LibraryFilePath(library.Get()), true);
        index.CatchUp();
        TSearchRequest request;
        request.Query = Text.toStdU16String();
        request.CategoryID = Start->GetID();
        request.SubCategories = options_.SubCategories;
        TIndexedMatches matches;
        if (options_.MatchTitle) {
            request.Field = TSearchField::kTitle;
            for (const TSearchHit& hit : index.Search(request))
                if (hit.ResType == kResTypeArticle) matches.Title.insert(hit.ArticleID);
        }
        if (options_.MatchContent) {
            request.Field = TSearchField::kText;
            for (const TSearchHit& hit : index.Search(request))
                matches.Content.insert(hit.ArticleID);
        }
        return matches;
    } catch (const std::exception&) {
        // No usable index (a read-only folder, a damaged file): the articles are read instead.
        return std::nullopt;
    }
}

}  // namespace pgh
