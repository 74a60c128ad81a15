// Importing generated pages as pagehoard import does: the cost per page while the library
// grows. Generates --pages pages with --pictures pictures each (plus a style sheet and a shared
// banner), imports them into one category in batches of --batch pages and prints the time per
// page of each batch; the last batch (the library near --pages articles) is compared with the
// first (the library near empty). The import runs in this process through the same code as the
// tool, so process start-up does not blur the figures.
//
// The library lies in --dir (default: the system temporary folder), on the disk a user would
// use; the generated site and a private PAGEHOARD_HOME lie there too and are removed at the end.
//
// Usage: cli_import [--dir /tmp] [--pages 1000] [--pictures 5] [--batch 100]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "runtime/model/library_file.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/page_import.h"
#include "tools/sitegen/site_generator.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace pgh;

namespace {

struct Options {
    std::string dir = fs::temp_directory_path().string();
    int pages = 1000;
    int pictures = 5;
    int batch = 100;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--dir"))
            o.dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--pages"))
            o.pages = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--pictures"))
            o.pictures = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--batch"))
            o.batch = std::atoi(argv[i + 1]);
    }
    if (o.batch < 1) o.batch = 1;
    if (o.pages < o.batch) o.pages = o.batch;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);
    const fs::path dir = fs::path(o.dir) / ("pgh-cli-import-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("PAGEHOARD_HOME", (dir / "home").c_str(), 1);
    int rc = 0;
    try {
        ComCheck(RegisterModule(PGH_DATA_PROVIDER_MODULE));
        Clock::time_point t = Clock::now();
        const auto pages = sitegen::GenerateSite((dir / "site").string(), {1, o.pages, o.pictures});
        std::printf("generated %d pages with %d pictures each in %.1f s (not counted)\n", o.pages,
                    o.pictures, std::chrono::duration<double>(Clock::now() - t).count());
        const std::string path = (dir / "Bench.pgl").string();
        CreateLibraryFile(path);
        cli::TCliLibrary lib(path, cli::TAccess::kWrite);
        TPghResPtr category = lib.Actions()->AddNewCategory(TPghResPtr(lib.Root()).Get(), u"Site");
        std::ostringstream ids, warnings;
        cli::TPageImport import(lib.Actions(), {}, ids, warnings);

        std::printf("%10s %14s %12s\n", "articles", "batch (s)", "ms per page");
        double first = 0, last = 0;
        for (int start = 0; start + o.batch <= o.pages; start += o.batch) {
            t = Clock::now();
            for (int i = start; i < start + o.batch; ++i)
                import.ImportFile(category.Get(), pages[i].Path);
            const double seconds = std::chrono::duration<double>(Clock::now() - t).count();
            const double per_page = 1000 * seconds / o.batch;
            std::printf("%4d-%-5d %14.2f %12.2f\n", start, start + o.batch, seconds, per_page);
            std::fflush(stdout);
            if (start == 0) first = per_page;
            last = per_page;
        }
        const double ratio = last / first;
        std::printf("per page at %d articles / at %d: %.2fx (goal: at most 1.5x) %s\n", o.pages,
                    o.batch, ratio, ratio <= 1.5 ? "met" : "NOT MET");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cli_import: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
