// The resource views on a large library: a category of many articles expanded in the tree and
// shown in the contents list, and a title search; the same on a category of few articles, so
// that the cost per item of both can be compared (no view may grow with the square of the
// number of rows). Runs offscreen.
//
// The library is made first through the data service (not timed): --big articles in "Big",
// --small in "Small", and the rest of --articles spread over --categories other categories; the
// search runs over "Small", "Big" and the whole library. Everything happens in a fresh
// temporary folder that also serves as PAGEHOARD_HOME.
//
// Usage: views [--categories 100] [--articles 100000] [--big 10000] [--small 1000]

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_library.h"
#include "dataservice/interface/data_provider_server.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/resource_url.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/search_result_list_view.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace pgh;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::u16string ArticleName(int i) {
    // One title in ten carries the searched word.
    return u"Article " + DecimalText(i) + (i % 10 == 0 ? u" kernel" : u"");
}

class CountingNotify : public ComObject<IPghSearchNotify> {
  public:
    void ResFound(IPghBaseResource*, TPghMatchType) override { ++found; }
    void SearchFinished() override {}
    int found = 0;
};

struct Figures {
    int items = 0;
    double tree_cold_ms = 0, tree_ms = 0, list_ms = 0, search_ms = 0;
};

// The best of three rounds of each step; the tree's first round is also given alone, since it
// includes the object model loading the category.
Figures Measure(IPghLibrary* library, IPghBaseResource* cat, int items) {
    Figures f;
    f.items = items;
    for (int round = 0; round < 3; ++round) {
        TVelmPghResourceTree tree;
        tree.WithCategory = tree.WithArticle = tree.WithRecyclebin = true;
        tree.SetLibrary(library);
        tree.Model()->EnsureLoaded(tree.Model()->Top());
        TPghResNode* node = tree.SearchNodeByID(cat);
        if (!node) throw std::runtime_error("no node for the category");
        Clock::time_point t = Clock::now();
        tree.expand(tree.IndexOf(node));
        const double ms = Ms(Clock::now() - t);
        if (int(node->Children.size()) != items) throw std::runtime_error("wrong number of nodes");
        if (round == 0) f.tree_cold_ms = ms;
        if (round == 0 || ms < f.tree_ms) f.tree_ms = ms;
    }
    for (int round = 0; round < 3; ++round) {
        TVelmPghResMgrListView list;
        Clock::time_point t = Clock::now();
        list.SetRootRes(cat);
        const double ms = Ms(Clock::now() - t);
        if (list.RowCount() != items) throw std::runtime_error("wrong number of rows");
        if (round == 0 || ms < f.list_ms) f.list_ms = ms;
    }
    for (int round = 0; round < 3; ++round) {
        TVelmPghSearchResultListView list;
        list.SetSearchRes(cat);
        auto notify = MakeComObject<CountingNotify>();
        Clock::time_point t = Clock::now();
        list.Search(u"KERNEL article", {true, false, true, false}, notify.Get());
        const double ms = Ms(Clock::now() - t);
        if (notify->found < items / 10) throw std::runtime_error("too few hits");
        if (round == 0 || ms < f.search_ms) f.search_ms = ms;
    }
    return f;
}

void Print(const char* what, const Figures& f) {
    std::printf(
        "%-7s %6d articles: tree expand %8.2f ms cold, %8.2f ms (%6.2f us/node); contents "
        "%8.2f ms (%6.2f us/row); title search %8.2f ms (%6.2f us/article)\n",
        what, f.items, f.tree_cold_ms, f.tree_ms, 1000 * f.tree_ms / f.items, f.list_ms,
        1000 * f.list_ms / f.items, f.search_ms, 1000 * f.search_ms / f.items);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::TLibraryShape o =
        bench::ParseLibraryShape(argc, argv, {100, 100000, 10000, 1000}, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("pgh-views-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("PAGEHOARD_HOME", dir.c_str(), 1);
    int rc = 0;
    try {
        ComCheck(RegisterModule(PGH_DATA_PROVIDER_MODULE));
        const std::string path = (dir / "Bench.pgl").string();
        Clock::time_point t = Clock::now();
        bench::MakeLibrary(path, o, 0, ArticleName);
        std::printf("made a library of %d articles in %d categories in %.1f s (not counted)\n",
                    o.articles, o.categories + 2, Ms(Clock::now() - t) / 1000);
        {
            ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
            ComPtr<IPghCategory> root = library->GetRootCategory();
            TPghResPtr big = root->GetSubResourceByName(kResTypeCategory, u"Big");
            TPghResPtr small = root->GetSubResourceByName(kResTypeCategory, u"Small");
            const Figures fs = Measure(library.Get(), small.Get(), o.small);
            const Figures fb = Measure(library.Get(), big.Get(), o.big);
            Print("Small", fs);
            Print("Big", fb);
            auto ratio = [](double big_ms, int big_n, double small_ms, int small_n) {
                return (big_ms / big_n) / (small_ms / small_n);
            };
            std::printf(
                "cost per item, big / small: tree %.2f, contents %.2f, search %.2f (goal: each "
                "within 1.5)\n",
                ratio(fb.tree_ms, fb.items, fs.tree_ms, fs.items),
                ratio(fb.list_ms, fb.items, fs.list_ms, fs.items),
                ratio(fb.search_ms, fb.items, fs.search_ms, fs.items));

            // The whole library: every article, through every category.
            TVelmPghSearchResultListView list;
            list.SetSearchRes(library.Get());
            auto notify = MakeComObject<CountingNotify>();
            t = Clock::now();
            list.Search(u"kernel", {true, false, true, false}, notify.Get());
            const double ms = Ms(Clock::now() - t);
            std::printf(
                "title search over the library's %d articles: %.2f ms (%.2f us/article), "
                "%d hits; per article against Small: %.2f\n",
                o.articles, ms, 1000 * ms / o.articles, notify->found,
                ratio(ms, o.articles, fs.search_ms, fs.items));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "views: %s\n", e.what());
        rc = 1;
    }
    fs::remove_all(dir);
    return rc;
}
