// Rewriting a captured page's file references to local names: time against page size.
// Pages of 0.5, 1, 2 and 4 MB are built by joining pages of the shared corpus; each is rewritten
// (the tags the registrar lists) and stripped of its markup several times, and the best time
// is printed with the time per MB, which stays flat when the work grows with the size and
// doubles with every step when it grows with the square.
//
// Usage: html_rewrite [corpus folder]   (default: $PAGEHOARD_CORPUS_DIR, else the build's)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/services/parse_html.h"

namespace fs = std::filesystem;
using pgh::ParseHtmlText;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

template <typename F>
double BestSeconds(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus = argc > 1                              ? argv[1]
                         : std::getenv("PAGEHOARD_CORPUS_DIR") ? std::getenv("PAGEHOARD_CORPUS_DIR")
                                                               : PAGEHOARD_CORPUS_DEFAULT;
    fs::path pages_dir = fs::path(corpus) / "pages";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pages_dir, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus pages in %s\n", pages_dir.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path& f : files) all += ReadAll(f);
    std::printf("corpus: %zu pages, %.1f MB\n", files.size(), all.size() / 1048576.0);

    const std::vector<std::string> tags{"img",  "iframe", "script", "embed",
                                        "link", "input",  "table",  "td"};
    const double sizes_mb[] = {0.5, 1, 2, 4};
    double first_rewrite_per_mb = 0, first_strip_per_mb = 0;
    std::printf("%8s %10s %12s %10s %12s %10s %12s\n", "size MB", "refs", "rewrite ms", "ms per MB",
                "x 0.5MB rate", "strip ms", "ms per MB");
    for (double mb : sizes_mb) {
        std::string page = all.substr(0, static_cast<std::size_t>(mb * 1048576));
        std::vector<std::string> sources, urls, locals;
        std::size_t refs = 0;
        double rewrite = BestSeconds(5, [&] {
            urls.clear();
            std::string out =
                ParseHtmlText("https://news.example.com/2024/story/index.html", page, "page_files/",
                              &tags, &sources, &urls, &locals, false, false);
            refs = locals.size();
            if (out.empty()) std::abort();
        });
        double strip = BestSeconds(5, [&] {
            std::string out =
                ParseHtmlText("", page, "", nullptr, nullptr, nullptr, nullptr, true, false);
            if (out.size() > page.size()) std::abort();
        });
        double rewrite_per_mb = rewrite * 1000 / mb;
        double strip_per_mb = strip * 1000 / mb;
        if (first_rewrite_per_mb == 0) {
            first_rewrite_per_mb = rewrite_per_mb;
            first_strip_per_mb = strip_per_mb;
        }
        std::printf("%8.1f %10zu %12.2f %10.2f %12.2f %10.2f %12.2f\n", mb, refs, rewrite * 1000,
                    rewrite_per_mb, rewrite_per_mb / first_rewrite_per_mb, strip * 1000,
                    strip_per_mb);
    }
    (void)first_strip_per_mb;
    return 0;
}
