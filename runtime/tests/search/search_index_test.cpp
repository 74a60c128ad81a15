// The search index of real library files: the same hits as a plain scan of the same library,
// before and after edits, deletions, the recycle bin and changes by another process.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "runtime/search/search_index.h"
#include "runtime/search/search_text.h"
#include "runtime/tests/views/views_fixture.h"
#include "runtime/views/search_result_list_view.h"

namespace pgh::testing {
namespace {

namespace fs = std::filesystem;
using TIds = std::set<std::int32_t>;

// The page's body, at most about Limit bytes of it (cut at a character border): the corpus pages
// run to half a megabyte, and a few dozen kilobytes of each show the same.
std::string CorpusPage(const std::string& name, std::size_t limit = 30000) {
    const char* env = std::getenv("PAGEHOARD_CORPUS_DIR");
    const fs::path path = fs::path(env ? env : SourceDir() + "/../shared/corpus") / "pages" / name;
    std::ifstream in(path, std::ios::binary);
    std::string html(std::istreambuf_iterator<char>(in), {});
    const std::size_t body = html.find("<body");
    if (body != std::string::npos) html.erase(0, body);
    if (html.size() > limit) {
        while (limit > 0 && (static_cast<unsigned char>(html[limit]) & 0xC0) == 0x80) --limit;
        html.resize(limit);
    }
    return html;
}

bool IsCjk(QChar c) {
    return c.unicode() >= 0x3040 && c.unicode() < 0xA000;
}

// A plain scan's idea of a query: a Latin word (or two in a row) standing alone, or a run of
// Chinese or Japanese characters anywhere.
struct TScanQuery {
    std::u16string Text;  // as typed
    std::function<bool(const QString&)> Matches;
};

TScanQuery WordQuery(const QString& first, const QString& second = {}) {
    const QString edge = QStringLiteral("[\\p{Latin}\\p{Greek}\\p{Cyrillic}\\p{N}\\p{M}]");
    QString pattern = "(?<!" + edge + ")" + QRegularExpression::escape(first);
    if (!second.isEmpty()) pattern += "[^\\p{L}\\p{N}\\p{M}]+" + QRegularExpression::escape(second);
    pattern += "(?!" + edge + ")";
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    const QString typed = second.isEmpty() ? first : "\"" + first + " " + second + "\"";
    return {typed.toStdU16String(),
            [re](const QString& text) { return re.match(text).hasMatch(); }};
}

TScanQuery RunQuery(const QString& chars) {
    return {chars.toStdU16String(), [chars](const QString& text) { return text.contains(chars); }};
}

// Queries taken from the texts themselves: Latin words and word pairs, and Chinese or Japanese
// substrings of two and three characters, from a few places in each text.
std::vector<TScanQuery> QueriesFrom(const std::vector<QString>& texts) {
    std::vector<TScanQuery> queries;
    const QRegularExpression words("[A-Za-z]{5,}(?: [A-Za-z]{4,})?");
    for (const QString& text : texts) {
        for (int part = 1; part <= 4; ++part) {
            const qsizetype at = text.size() * part / 5;
            const QRegularExpressionMatch m = words.match(text, at);
            if (m.hasMatch()) {
                const QStringList pair = m.captured(0).split(u' ');
                queries.push_back(WordQuery(pair[0]));
                if (pair.size() == 2) queries.push_back(WordQuery(pair[0], pair[1]));
            }
            for (qsizetype i = at; i + 3 <= text.size(); ++i) {
                if (IsCjk(text[i]) && IsCjk(text[i + 1]) && IsCjk(text[i + 2])) {
                    queries.push_back(RunQuery(text.mid(i, 2)));
                    queries.push_back(RunQuery(text.mid(i + 1, 3)));
                    break;
                }
            }
        }
    }
    return queries;
}

class SearchIndexTest : public ViewTest {
  protected:
    void TearDown() override {
        index_.reset();
        ViewTest::TearDown();
    }
    TPghSearchIndex& Index() {
        if (!index_) {
            auto service = library_.Query<IPghDataProviderServer>();
            index_ = std::make_unique<TPghSearchIndex>(service.Get(), path_, true);
        }
        return *index_;
    }
    // The articles whose text (or, with kTitle, title) the index finds for the query.
    TIds Find(const std::u16string& query, TSearchField field = TSearchField::kText,
              std::int32_t category = 0, bool sub = true) {
        TSearchRequest request;
        request.Query = query;
        request.Field = field;
        request.CategoryID = category;
        request.SubCategories = sub;
        TIds ids;
        for (const TSearchHit& hit : Index().Search(request))
            if (hit.ResType == kResTypeArticle) ids.insert(hit.ResID);
        return ids;
    }
    // Every article the walk from the top level reaches (not the recycle bin), with its text.
    std::map<std::int32_t, QString> ScanTexts() {
        std::map<std::int32_t, QString> texts;
        std::function<void(IPghBaseResource*)> walk = [&](IPghBaseResource* cat) {
            for (std::int32_t i = 0; i < cat->GetResCount(kResTypeArticle); ++i) {
                TPghResPtr art = cat->GetSubResourceByIndex(kResTypeArticle, i);
                texts[art->GetID()] = QString::fromStdString(
                    HtmlToSearchText(Utf16ToUtf8(art->GetContent().ToWide())));
            }
            for (std::int32_t i = 0; i < cat->GetResCount(kResTypeCategory); ++i)
                walk(cat->GetSubResourceByIndex(kResTypeCategory, i).Get());
        };
        walk(root_.Get());
        return texts;
    }
    // Every query gives the index the same articles as the scan.
    void ExpectSameAsScan(const std::vector<TScanQuery>& queries) {
        const std::map<std::int32_t, QString> texts = ScanTexts();
        for (const TScanQuery& q : queries) {
            TIds scan;
            for (const auto& [id, text] : texts)
                if (q.Matches(text)) scan.insert(id);
            EXPECT_EQ(Find(q.Text), scan) << Utf16ToUtf8(q.Text);
        }
    }

    std::unique_ptr<TPghSearchIndex> index_;
};

TEST_F(SearchIndexTest, CorpusPagesGiveTheScansHitsBeforeAndAfterEditsDeletesAndTheRecycleBin) {
    OpenWork();
    TPghResPtr news = AddCategory(root_.Get(), u"news");
    TPghResPtr deep = AddCategory(news.Get(), u"deep");
    const char* pages[] = {"gmw.html",       "qq.html",       "youth.html", "hukumusume.html",
                           "aclu.html",      "bbc-1.html",    "cnn.html",   "ars-1.html",
                           "nytimes-1.html", "breitbart.html"};
    std::vector<TPghResPtr> articles;
    std::vector<QString> texts;
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        const std::string html = CorpusPage(pages[i]);
        ASSERT_FALSE(html.empty()) << pages[i];
        IPghBaseResource* parent = i % 3 == 0 ? root_.Get() : i % 3 == 1 ? news.Get() : deep.Get();
        articles.push_back(AddArticle(parent, Utf8ToUtf16(pages[i]), Utf8ToUtf16(html)));
        texts.push_back(QString::fromStdString(HtmlToSearchText(html)));
    }
    const std::vector<TScanQuery> queries = QueriesFrom(texts);
    ASSERT_GT(queries.size(), 40u);

    const TCatchUpFigures first = Index().CatchUp();
    EXPECT_EQ(first.Added, std::size(pages));
    EXPECT_EQ(Index().DocumentCount(), std::size(pages));
    ExpectSameAsScan(queries);

    // Edits, a deletion and the recycle bin, then the index catches up.
    articles[0]->SetContent(Variant(u"<p>zebrafish &amp; quokka</p>"));
    articles[1]->SetName(u"Platypus notes");
    ASSERT_TRUE(news.Query<IPghCategory>()->DeleteRes(articles[4].Get(), false));  // gone
    ASSERT_TRUE(deep.Query<IPghCategory>()->DeleteRes(articles[5].Get(), true));   // recycled
    ASSERT_TRUE(root_->DeleteRes(articles[3].Get(), true));                        // recycled
    const TCatchUpFigures second = Index().CatchUp();
    EXPECT_EQ(second.Added, 0u);
    EXPECT_EQ(second.Removed, 1u);
    ExpectSameAsScan(queries);
    EXPECT_EQ(Find(u"quokka zebrafish"), TIds{articles[0]->GetID()});
    EXPECT_EQ(Find(u"platypus", TSearchField::kTitle), TIds{articles[1]->GetID()});
    EXPECT_EQ(Find(u"platypus"), TIds{});

    // A recycled category takes its articles out of the search from the top level.
    ASSERT_TRUE(news.Query<IPghCategory>()->DeleteRes(deep.Get(), true));
    Index().CatchUp();
    ExpectSameAsScan(queries);
    // Without sub-categories only the category's own articles count.
    EXPECT_EQ(Find(u"quokka", TSearchField::kText, news->GetID(), false), TIds{});
    EXPECT_EQ(Find(u"quokka", TSearchField::kText, 0, false), TIds{articles[0]->GetID()});
}

TEST_F(SearchIndexTest, CatchingUpReadsOnlyWhatChangedEvenWhenAnotherProcessChangedIt) {
    OpenWork();
    std::vector<TPghResPtr> articles;
    for (int i = 0; i < 20; ++i)
        articles.push_back(AddArticle(root_.Get(), u"page " + Utf8ToUtf16(std::to_string(i)),
                                      u"<p>common words here</p>"));
    EXPECT_EQ(Index().CatchUp().Added, 20u);
    const TCatchUpFigures idle = Index().CatchUp();
    EXPECT_EQ(idle.Added + idle.Updated + idle.Removed, 0u);
    // Once the file has rested a moment after its last change, an unchanged file is not even
    // compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Index().CatchUp();
    EXPECT_TRUE(Index().CatchUp().LibraryUnchanged);

    const std::int32_t edited = articles[7]->GetID();
    const int status = RunInChild([&] {
        ComPtr<IPghLibrary> lib = Open(path_);
        TPghResPtr art = lib->GetResByID(kResTypeArticle, edited);
        if (!art) return 1;
        art->SetContent(Variant(u"<p>a wombat wandered in</p>"));
        if (!AddArticle(TPghResPtr(lib->GetRootCategory()).Get(), u"Echidna")) return 2;
        return 0;
    });
    ASSERT_EQ(status, 0);
    const TCatchUpFigures after = Index().CatchUp();
    EXPECT_EQ(after.Updated, 1u);  // the one edited article's content was read again, no other
    EXPECT_EQ(after.Added, 1u);
    EXPECT_EQ(after.Removed, 0u);
    EXPECT_EQ(Find(u"wombat"), TIds{edited});
    EXPECT_EQ(Find(u"echidna", TSearchField::kTitle).size(), 1u);
    EXPECT_EQ(Find(u"common").size(), 19u);
}

TEST_F(SearchIndexTest, HitsAreRankedWithSnippetsAndAttachmentsAndCommentsCount) {
    OpenWork();
    // A private library gets a private index.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    TPghResPtr once = AddArticle(root_.Get(), u"Once", u"<p>tea is mentioned once here</p>");
    TPghResPtr title = AddArticle(root_.Get(), u"Tea gardens", u"<p>tea tea tea</p>");
    TPghResPtr other = AddArticle(root_.Get(), u"Other", u"<p>nothing</p>");
    other->SetComment(u"a note about oolong");
    TPghResPtr atta = AddAttachment(other.Get(), u"notes.txt", "jasmine and oolong");
    AddAttachment(other.Get(), u"pic.png", std::string("jasmine\0\x89PNG", 12));
    TPghResPtr secret = AddArticle(root_.Get(), u"Locked", u"<p>hidden oolong</p>");
    secret->SetProperty(secret->GetProperty() | 0x2);
    Index().CatchUp();

    TSearchRequest request;
    request.Query = u"tea";
    request.Snippets = true;
    const std::vector<TSearchHit> hits = Index().Search(request);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].ResID, title->GetID());  // in the title too: ranked first
    EXPECT_EQ(hits[1].Snippet, "[tea] is mentioned once here");
    request.Limit = 1;
    EXPECT_EQ(Index().Search(request).size(), 1u);
    EXPECT_EQ(fs::status(TPghSearchIndex::IndexFileName(path_)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    request = {};
    request.Query = u"jasmine";
    const std::vector<TSearchHit> files = Index().Search(request);
    ASSERT_EQ(files.size(), 1u);  // the text file, not the picture's bytes
    EXPECT_EQ(files[0].ResType, kResTypeAttachment);
    EXPECT_EQ(files[0].ResID, atta->GetID());
    EXPECT_EQ(files[0].ArticleID, other->GetID());
    // The comment counts; a protected article's text is not indexed, its title is.
    EXPECT_EQ(Find(u"oolong"), (TIds{other->GetID()}));
    EXPECT_EQ(Find(u"locked", TSearchField::kTitle), (TIds{secret->GetID()}));
}

TEST_F(SearchIndexTest, ADamagedIndexIsAClearErrorAndTheViewSearchesByReading) {
    OpenWork();
    AddArticle(root_.Get(), u"Kernel notes", u"<p>linux</p>");
    {
        std::ofstream bad(TPghSearchIndex::IndexFileName(path_), std::ios::binary);
        bad << std::string(4096, 'x');
    }
    auto service = library_.Query<IPghDataProviderServer>();
    EXPECT_THROW(TPghSearchIndex(service.Get(), path_, true), ESearchIndexError);

    TVelmPghSearchResultListView list;
    list.SetSearchRes(library_.Get());
    list.Search(u"linux", {true, true, true, false}, nullptr);
    EXPECT_EQ(list.RowCount(), 1);

    // Deleted, it is made again by the next search, which then uses it.
    ASSERT_TRUE(TPghSearchIndex::Remove(path_));
    list.Search(u"kernel", {true, true, true, false}, nullptr);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_TRUE(TPghSearchIndex::Exists(path_));
}

TEST_F(SearchIndexTest, TheViewFindsThroughTheIndexInWalkOrderAndSeesLaterEdits) {
    OpenWork();
    TPghResPtr sub = AddCategory(root_.Get(), u"sub");
    TPghResPtr a = AddArticle(root_.Get(), u"Linux Kernel notes", u"<p>nothing</p>");
    TPghResPtr b = AddArticle(root_.Get(), u"kernel of LINUX", u"<p>kernel and linux</p>");
    AddArticle(sub.Get(), u"deep linux kernel", u"");
    TVelmPghSearchResultListView list;
    list.SetSearchRes(library_.Get());
    list.Search(u"kernel linux", {true, true, true, false}, nullptr);
    EXPECT_TRUE(TPghSearchIndex::Exists(path_));
    ASSERT_EQ(list.RowCount(), 4);
    EXPECT_EQ(list.RowTexts(0)[0], "Linux Kernel notes");
    EXPECT_EQ(list.RowTexts(1)[2], "标题");
    EXPECT_EQ(list.RowTexts(2)[2], "内容");
    EXPECT_EQ(list.RowTexts(3)[0], "deep linux kernel");

    a->SetContent(Variant(u"<p>now the kernel and linux are here</p>"));
    list.Search(u"kernel linux", {false, true, false, false}, nullptr);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.RowTexts(0)[0], "Linux Kernel notes");
    EXPECT_EQ(list.RowTexts(1)[0], "kernel of LINUX");
    b->SetName(u"renamed");
    list.Search(u"kernel", {true, false, true, false}, nullptr);
    EXPECT_EQ(list.RowCount(), 2);
}

}  // namespace
}  // namespace pgh::testing
