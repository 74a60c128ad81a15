// The object model on a large library: open it, load the top level, expand a category of many
// articles, resolve the path addresses of its articles and generate its page; the same for a
// category of few articles, so that the cost per child of both can be compared (nothing in the
// object model may grow with the square of the number of children).
//
// The library is made first through the data service (not timed): --categories categories,
// --articles articles in all, of which --big in the category "Big" and --small in "Small"; the
// rest are spread over the other categories. Everything happens in a fresh temporary folder that
// also serves as PAGEHOARD_HOME, so the user's registry is never touched.
//
// Usage: object_model [--categories 1000] [--articles 100000] [--big 10000] [--small 100]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_library.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/resource_url.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace pgh;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::u16string ArticleName(int i) {
    return u"Article " + DecimalText(i);
}

struct CategoryFigures {
    int children;
    double expand_ms, resolve_ms, page_ms;
};

CategoryFigures Measure(IPghLibrary* library, std::u16string_view name, int children) {
    CategoryFigures f{children, 0, 0, 0};
    TPghResPtr cat = library->GetRootCategory()->GetSubResourceByName(1, name);
    if (!cat) throw std::runtime_error("category missing");
    // Each step is the best of three rounds (the machine may be busy with other work); the
    // expansion is repeated with Reload, which lists and makes the children again.
    Clock::time_point t;
    for (int round = 0; round < 3; ++round) {
        t = Clock::now();
        if (round > 0) cat->Reload();
        if (cat->GetResCount(0) != children) throw std::runtime_error("wrong number of articles");
        const double ms = Ms(Clock::now() - t);
        if (round == 0 || ms < f.expand_ms) f.expand_ms = ms;
    }

    std::vector<std::string> urls;
    const std::string prefix = "pagehoard://Bench.pgl/" + Utf16ToSystem(name) + "/";
    for (int i = 0; i < children; ++i) urls.push_back(prefix + Utf16ToSystem(ArticleName(i)) + "/");
    for (int round = 0; round < 3; ++round) {
        t = Clock::now();
        for (const std::string& url : urls)
            if (!library->GetResByUrl(url))
                throw std::runtime_error("address not resolved: " + url);
        const double ms = Ms(Clock::now() - t);
        if (round == 0 || ms < f.resolve_ms) f.resolve_ms = ms;
    }

    ComPtr<IPghCategory> category = cat.Query<IPghCategory>();
    category->SetTemplate(
        u"<h1>%This_Name</h1>\r\n<Article>\r\n"
        u"<a href=\"%Art_ID\"><img src=\"%Art_Icon\">%Art_Name</a>\r\n"
        u"</Article>\r\n");
    for (int round = 0; round < 3; ++round) {
        t = Clock::now();
        const Variant page = cat->GetContent();
        const double ms = Ms(Clock::now() - t);
        if (round == 0 || ms < f.page_ms) f.page_ms = ms;
        if (page.Type() != VT_BSTR ||
            SysStringLen(page.bstrVal) < static_cast<std::size_t>(children) * 20)
            throw std::runtime_error("short page");
    }
    return f;
}

void Print(const char* what, const CategoryFigures& f) {
    std::printf(
        "%-6s %6d children: expand %9.2f ms (%7.2f us/child), resolve %9.2f ms "
        "(%7.2f us/address), page %9.2f ms (%7.2f us/child)\n",
        what, f.children, f.expand_ms, 1000 * f.expand_ms / f.children, f.resolve_ms,
        1000 * f.resolve_ms / f.children, f.page_ms, 1000 * f.page_ms / f.children);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::TLibraryShape o =
        bench::ParseLibraryShape(argc, argv, {1000, 100000, 10000, 100}, 3);
    // Memory-backed when there is such a folder: the library is made one committed row at a time,
    // and the syncs would dominate (the measured steps only read).
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("pgh-object-model-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("PAGEHOARD_HOME", dir.c_str(), 1);
    int rc = 0;
    try {
        ComCheck(RegisterModule(PGH_DATA_PROVIDER_MODULE));
        const std::string path = (dir / "Bench.pgl").string();
        Clock::time_point t = Clock::now();
        bench::MakeLibrary(path, o, 2, ArticleName);
        std::printf("made a library of %d categories and %d articles in %.1f s (not counted)\n",
                    o.categories, o.articles, Ms(Clock::now() - t) / 1000);

        t = Clock::now();
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        const double open_ms = Ms(Clock::now() - t);
        t = Clock::now();
        const std::int32_t top = library->GetRootCategory()->GetResCount(1);
        const double root_ms = Ms(Clock::now() - t);
        std::printf("open %.2f ms; load the top level (%d categories) %.2f ms\n", open_ms, top,
                    root_ms);

        const CategoryFigures big = Measure(library.Get(), u"Big", o.big);
        const CategoryFigures small = Measure(library.Get(), u"Small", o.small);
        Print("Small", small);
        Print("Big", big);
        auto ratio = [&](double big_ms, double small_ms) {
            return (big_ms / big.children) / (small_ms / small.children);
        };
        std::printf(
            "cost per child, big / small: expand %.2f, resolve %.2f, page %.2f "
            "(goal: each within 1.5)\n",
            ratio(big.expand_ms, small.expand_ms), ratio(big.resolve_ms, small.resolve_ms),
            ratio(big.page_ms, small.page_ms));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "object_model: %s\n", e.what());
        rc = 1;
    }
    fs::remove_all(dir);
    return rc;
}
