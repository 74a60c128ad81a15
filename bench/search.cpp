// The search index on a large library: a library of generated articles (mixed English and
// Chinese text, about 4 KB of HTML each) is made through the data service; then the index is
// built, and a one-word, a phrase and a Chinese two-character query are each timed through the
// index (median of --rounds, with the catch-up check and snippets, as pagehoard find runs them)
// and through the reading scan of the search list (every article's content read and matched
// with MaskMatch, once); last, --edits articles are changed and the index catches up.
//
// Usage: search [--dir /tmp] [--articles 100000] [--categories 100] [--rounds 21]
//               [--edits 1000] [--library FILE] [--keep-index 1] [--scan 0]
// With --library, the library is made at FILE when there is none and kept for later runs, which
// use it as it is (the index is built again unless --keep-index 1 finds one, which then only
// catches up); otherwise a new one is made in a fresh folder under --dir and deleted at the end.
// --scan 0 leaves out the scans (for profiling the queries).

#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_library.h"
#include "dataservice/interface/data_provider_server.h"
#include "dataservice/interface/info_records.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file.h"
#include "runtime/model/resource_url.h"
#include "runtime/search/search_index.h"
#include "runtime/views/search_result_list_view.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace pgh;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Options {
    std::string dir = fs::temp_directory_path().string();
    std::string library;
    int articles = 100000;
    int categories = 100;
    int rounds = 21;
    int edits = 1000;
    bool keep_index = false;
    bool scan = true;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--dir")
            o.dir = value;
        else if (key == "--library")
            o.library = value;
        else if (key == "--articles")
            o.articles = std::atoi(value.c_str());
        else if (key == "--categories")
            o.categories = std::atoi(value.c_str());
        else if (key == "--rounds")
            o.rounds = std::atoi(value.c_str());
        else if (key == "--edits")
            o.edits = std::atoi(value.c_str());
        else if (key == "--keep-index")
            o.keep_index = value != "0";
        else if (key == "--scan")
            o.scan = value != "0";
    }
    return o;
}

// Generated text: English words from a vocabulary of made-up words drawn with a skewed
// (Zipf-like) frequency, and Chinese sentences from 1,500 common-range Han characters. The
// searched words occur at known rates: "harbourlight" in one article in 20, the phrase "silver
// lantern" in one in 50, and "长城" in one in 30.
class TextMaker {
  public:
    explicit TextMaker(unsigned seed) : rng_(seed) {
        const char* syllables[] = {"ka",  "lo", "mi",  "ren", "tas", "vo",  "pel", "dri", "sun",
                                   "mar", "ti", "gos", "ne",  "bra", "qui", "el",  "dor", "fa"};
        std::uniform_int_distribution<int> pick(0, int(std::size(syllables)) - 1);
        for (int i = 0; i < 5000; ++i) {
            std::string w;
            const int n = 2 + i % 3;
            for (int k = 0; k < n; ++k) w += syllables[pick(rng_)];
            words_.push_back(w);
        }
    }
    std::string Article(int i) {
        std::string html =
            "<html><head><title>Article " + std::to_string(i) + "</title></head><body>\n";
        std::uniform_real_distribution<double> u(0, 1);
        std::uniform_int_distribution<int> han(0x4E00, 0x4E00 + 1500);
        int para = 0;
        while (html.size() < 4000) {
            html += "<p>";
            if (para % 2 == 0) {
                for (int w = 0; w < 60; ++w) {
                    // Zipf-like: index = 5000^u - 1
                    const int k = std::min(4999, int(std::pow(5000.0, u(rng_))) - 1);
                    html += words_[std::size_t(std::max(0, k))];
                    html += w % 12 == 11 ? ". " : " ";
                }
            } else {
                for (int c = 0; c < 120; ++c) {
                    AppendUtf8(html, char32_t(han(rng_)));
                    if (c % 20 == 19) html += "\xE3\x80\x82";  // 。
                }
            }
            html += "</p>\n";
            ++para;
        }
        if (i % 20 == 0) html += "<p>Near the harbourlight.</p>\n";
        if (i % 50 == 0) html += "<p>A silver lantern &amp; more.</p>\n";
        if (i % 30 == 0) html += "<p>登上长城。</p>\n";
        html += "</body></html>\n";
        return html;
    }

  private:
    static void AppendUtf8(std::string& s, char32_t c) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    std::mt19937 rng_;
    std::vector<std::string> words_;
};

void MakeLibrary(IPghDataProviderServer* service, const Options& o) {
    std::vector<std::int32_t> cats;
    for (int c = 0; c < o.categories; ++c)
        cats.push_back(bench::AddCategory(service, u"Category " + DecimalText(c)));
    TextMaker maker(42);
    bench::AddInBatches(service, o.articles, [&](int i) {
        bench::AddArticle(service, cats[std::size_t(i) % cats.size()], u"Article " + DecimalText(i),
                          Utf8ToUtf16(maker.Article(i)));
        if ((i + 1) % 10000 == 0) std::fprintf(stderr, "  %d articles\n", i + 1);
    });
}

// The reading scan of the search list: every article's content, lower-cased, mask-matched.
std::size_t Scan(IPghDataProviderServer* service, const std::vector<std::int32_t>& ids,
                 const std::u16string& word) {
    const std::u16string mask = u"*" + word + u"*";
    std::size_t hits = 0;
    for (std::int32_t id : ids) {
        Bstr content;
        ComCheck(service->GetArticleContent(id, content.Out()));
        const std::u16string lower =
            QString::fromStdU16String(std::u16string(content.View())).toLower().toStdU16String();
        if (MaskMatch(mask, lower)) ++hits;
    }
    return hits;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    const fs::path dir = fs::path(o.dir) / ("pgh-search-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("PAGEHOARD_HOME", dir.c_str(), 1);
    int rc = 0;
    try {
        ComCheck(RegisterModule(PGH_DATA_PROVIDER_MODULE));
        const std::string path = o.library.empty() ? (dir / "Search.pgl").string() : o.library;
        ComPtr<IPghDataProviderServer> service;
        ComCheck(CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service));
        const bool make = o.library.empty() || !fs::exists(o.library);
        if (make) CreateLibraryFile(path, "Search");
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(service->Connect(Bstr::FromUtf8(path).Get(), VARIANT_FALSE, &ok));
        if (make) {
            const Clock::time_point t = Clock::now();
            MakeLibrary(service.Get(), o);
            const double s = Ms(Clock::now() - t) / 1000;
            std::printf("made %d articles (%.0f MB file) in %.1f s: %.2f ms per article\n",
                        o.articles, double(fs::file_size(path)) / 1e6, s, 1000 * s / o.articles);
        }
        Variant all;
        ComCheck(service->GetAllResources(kResTypeArticle, &all));
        const std::vector<std::int32_t> ids =
            VariantToIdList(all).value_or(std::vector<std::int32_t>{});

        const bool rebuild = !o.keep_index || !fs::exists(TPghSearchIndex::IndexFileName(path));
        if (rebuild) TPghSearchIndex::Remove(path);
        Clock::time_point t = Clock::now();
        TPghSearchIndex index(service.Get(), path, true);
        const TCatchUpFigures built = index.CatchUp();
        if (rebuild) index.Optimize();  // as pagehoard index does after building anew
        const double build_s = Ms(Clock::now() - t) / 1000;
        std::printf("index %s: %zu articles in %.1f s (%.0f articles/s), index file %.0f MB\n",
                    rebuild ? "built" : "caught up", built.Added, build_s,
                    double(built.Added) / build_s,
                    double(fs::file_size(TPghSearchIndex::IndexFileName(path))) / 1e6);

        struct Query {
            const char* what;
            std::u16string typed;
            std::u16string scan_word;
        } queries[] = {{"one word", u"harbourlight", u"harbourlight"},
                       {"phrase", u"\"silver lantern\"", u"silver lantern"},
                       {"Chinese, two characters", u"长城", u"长城"}};
        for (const Query& q : queries) {
            std::vector<double> times;
            std::size_t hits = 0;
            for (int r = 0; r < o.rounds; ++r) {
                TSearchRequest request;
                request.Query = q.typed;
                request.Limit = 50;
                request.Snippets = true;
                t = Clock::now();
                index.CatchUp();
                hits = index.Search(request).size();
                times.push_back(Ms(Clock::now() - t));
            }
            TSearchRequest all_hits;
            all_hits.Query = q.typed;
            t = Clock::now();
            const std::size_t total = index.Search(all_hits).size();
            const double all_ms = Ms(Clock::now() - t);
            t = Clock::now();
            const std::size_t scanned = o.scan ? Scan(service.Get(), ids, q.scan_word) : 0;
            const double scan_ms = Ms(Clock::now() - t);
            const double median = Median(times);
            std::printf(
                "%-24s index: median %7.2f ms for the best %zu (every hit: %zu in %.1f ms); "
                "scan: %zu hits in %9.1f ms; %6.0fx faster\n",
                q.what, median, hits, total, all_ms, scanned, scan_ms, scan_ms / median);
        }

        // Edits by the data service, as any program would make them; then the catch-up.
        std::mt19937 rng(7);
        std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
        std::vector<std::int32_t> edited_ids;
        for (int e = 0; e < o.edits; ++e) {
            Bstr content(u"<p>edited page " + DecimalText(e) + u" quokkaword</p>");
            edited_ids.push_back(ids[pick(rng)]);
            ComCheck(service->ChangeArticleContent(edited_ids.back(), content.Get(), &ok));
        }
        // What the data service alone costs for the rows the catch-up reads again.
        t = Clock::now();
        for (std::int32_t id : edited_ids) {
            TInfo<TPghArticleInfo> info;
            ComCheck(service->GetArticleInfo(id, info.Out()));
            Bstr content;
            ComCheck(service->GetArticleContent(id, content.Out()));
        }
        std::printf("reading the edited articles' records and contents: %.0f ms\n",
                    Ms(Clock::now() - t));
        Variant stamps;
        t = Clock::now();
        ComCheck(service->GetResourceStamps(kResTypeArticle, &stamps));
        std::printf("the change stamps of every article: %.0f ms\n", Ms(Clock::now() - t));
        t = Clock::now();
        const TCatchUpFigures caught = index.CatchUp();
        const double catch_ms = Ms(Clock::now() - t);
        TSearchRequest edited;
        edited.Query = u"quokkaword";
        std::printf("catch-up after %d edits: %.0f ms (%zu read again, %zu removed); %zu found\n",
                    o.edits, catch_ms, caught.Updated, caught.Removed, index.Search(edited).size());
        t = Clock::now();
        const TCatchUpFigures idle = index.CatchUp();
        std::printf("catch-up with nothing changed: %.1f ms (%zu read again)\n",
                    Ms(Clock::now() - t), idle.Updated);
        service->DisConnect();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search bench: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    if (o.library.empty()) fs::remove_all(dir, ec);
    return rc;
}
