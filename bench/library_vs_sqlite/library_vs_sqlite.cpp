// library_vs_sqlite: the same library work through the data service (IPghDataProviderServer of
// the registered module) and through SQLite (the same tables and indexes, prepared statements,
// default journal, the same stored bytes). Prints each phase's times and their ratio, and the
// cost of one article info read in a small library against the large one.
//
//   library_vs_sqlite [--dir FOLDER] [--articles N] [--categories N] [--reads N] [--renames N]
//                     [--recycles N] [--small N]
//
// Its files go to FOLDER (/tmp/library_vs_sqlite by default) and are removed when it ends; files
// an earlier, stopped run left there are replaced.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/library_vs_sqlite/library_work.h"

namespace fs = std::filesystem;

namespace pgh::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct TSizes {
    std::string Dir = "/tmp/library_vs_sqlite";
    int Articles = 100000;
    int Categories = 1000;
    int Reads = 10000;
    int Renames = 10000;
    int Recycles = 1000;
    int Small = 1000;
};

const char* kPhases[] = {"build library",     "list categories + read infos", "read contents",
                         "rename resources",  "recycle and restore",          "rebuild"};
constexpr int kPhaseCount = 6;

struct TResult {
    double Seconds[kPhaseCount] = {};
    double InfoMicrosSmall = 0;  // one info read in the small library
    double InfoMicrosLarge = 0;  // one info read in the large one
    std::uint64_t Checksum = 0;
    std::uint64_t FileBytes = 0;
};

// 4 KB pages of HTML cut from the corpus, and 20 KB files from its pictures and style sheets.
struct TContent {
    std::vector<std::string> Pages;
    std::vector<std::string> Files;
};

std::string ReadWhole(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string bytes;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

TContent LoadContent() {
    TContent content;
    const char* corpus = std::getenv("PAGEHOARD_CORPUS_DIR");
    fs::path root = corpus ? corpus : PAGEHOARD_CORPUS_DEFAULT;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string ext = it->path().extension().string();
        std::string bytes = ReadWhole(it->path());
        if (bytes.size() < 1024) continue;
        if (ext == ".html" || ext == ".htm") {
            for (std::size_t at = 0; at + 4096 <= bytes.size() && content.Pages.size() < 2000;
                 at += 4096)
                content.Pages.push_back(bytes.substr(at, 4096));
        } else if (ext == ".png" || ext == ".gif" || ext == ".jpg" || ext == ".css") {
            while (bytes.size() < 20480) bytes += bytes;
            content.Files.push_back(bytes.substr(0, 20480));
        }
    }
    std::mt19937 random(42);
    if (content.Pages.empty()) content.Pages.push_back(std::string(4096, 'p'));
    if (content.Files.empty()) {
        std::string noise(20480, '\0');
        for (char& c : noise) c = char(random());
        content.Files.push_back(noise);
    }
    return content;
}

// Progress on one line while a long phase runs.
void Tick(const char* side, const char* what, int done, int total) {
    if (total >= 100 && done % (total / 20) != 0) return;
    std::fprintf(stderr, "\r%-12s %-30s %3d%%", side, what, total ? done * 100 / total : 100);
    if (done == total) std::fprintf(stderr, "\n");
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fills a library: categories, articles spread over them in turn, and two files for every tenth
// article. Returns the category IDs.
std::vector<std::int32_t> Fill(ILibraryWork& work, const TContent& content, int articles,
                               int categories, const char* label) {
    std::vector<std::int32_t> cats;
    for (int c = 0; c < categories; ++c) cats.push_back(work.AddCategory("Category " + std::to_string(c), 0));
    for (int a = 0; a < articles; ++a) {
        std::string html = content.Pages[std::size_t(a) % content.Pages.size()];
        html.replace(0, std::min<std::size_t>(html.size(), 12), "<!--" + std::to_string(a) + "-->");
        const std::int32_t id =
            work.AddArticle("Article " + std::to_string(a), cats[std::size_t(a % categories)], html);
        if (a % 10 == 0) {
            for (int f = 0; f < 2; ++f)
                work.AddAttachment(id, "file" + std::to_string(f) + ".bin",
                                   content.Files[std::size_t(a / 10 + f) % content.Files.size()]);
        }
        Tick(work.Name(), label, a + 1, articles);
    }
    return cats;
}

// Lists `count` categories and reads the info of every article in them; the time per info read
// in microseconds.
double ListAndRead(ILibraryWork& work, const std::vector<std::int32_t>& cats, int count,
                   std::uint64_t& checksum, double& seconds) {
    auto start = Clock::now();
    std::uint64_t reads = 0;
    for (int c = 0; c < count; ++c) {
        for (std::int32_t id : work.ListArticles(cats[std::size_t(c) % cats.size()])) {
            checksum += work.ReadArticleInfo(id);
            ++reads;
        }
    }
    seconds = Since(start);
    return reads ? seconds * 1e6 / double(reads) : 0;
}

TResult Run(ILibraryWork& work, const TSizes& sizes, const TContent& content, const char* ext) {
    TResult result;
    // A small library, for the cost of one info read at a small size.
    const std::string small = sizes.Dir + "/small." + ext;
    work.Create(small);
    std::vector<std::int32_t> small_cats = Fill(work, content, sizes.Small, 10, "small library");
    // The reads run on the library opened again, as a program that starts later opens it.
    work.Close();
    work.Open(small);
    double unused = 0;
    result.InfoMicrosSmall = ListAndRead(work, small_cats, 10, result.Checksum, unused);
    work.Close();

    const std::string path = sizes.Dir + "/large." + ext;
    auto start = Clock::now();
    work.Create(path);
    std::vector<std::int32_t> cats = Fill(work, content, sizes.Articles, sizes.Categories, "build");
    result.Seconds[0] = Since(start);
    work.Close();
    work.Open(path);

    const int listed = std::min(100, sizes.Categories);
    result.InfoMicrosLarge = ListAndRead(work, cats, listed, result.Checksum, result.Seconds[1]);

    std::mt19937 random(1234);
    std::uniform_int_distribution<int> article(1, sizes.Articles);
    start = Clock::now();
    for (int i = 0; i < sizes.Reads; ++i) {
        result.Checksum += work.ReadArticleContent(article(random));
        Tick(work.Name(), "read contents", i + 1, sizes.Reads);
    }
    result.Seconds[2] = Since(start);

    start = Clock::now();
    for (int i = 0; i < sizes.Renames; ++i) {
        if (i % 10 == 0)
            work.Rename(1, cats[std::size_t(i / 10) % cats.size()], "Renamed category " + std::to_string(i));
        else
            work.Rename(0, article(random), "Renamed article " + std::to_string(i));
        Tick(work.Name(), "rename", i + 1, sizes.Renames);
    }
    result.Seconds[3] = Since(start);

    start = Clock::now();
    std::vector<std::int32_t> recycled;
    for (int i = 0; i < sizes.Recycles; ++i) {
        recycled.push_back(1 + (i * 97) % sizes.Articles);
        work.Recycle(recycled.back());
    }
    for (std::int32_t id : recycled) work.Restore(id);
    result.Seconds[4] = Since(start);
    work.Close();

    start = Clock::now();
    work.Rebuild(path);
    result.Seconds[5] = Since(start);
    std::error_code ec;
    result.FileBytes = fs::file_size(path, ec);
    return result;
}

// Removes the files a run leaves in dir: both libraries of both sides with everything beside them
// (journals, locks, backups, the rebuild log), and the registry folder of the run when it made
// one. A run that was stopped leaves them behind; the next one clears them before it starts.
void RemoveScratch(const std::string& dir, const std::string& home) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const bool ours = name == "dblog.txt" || name.starts_with("small.") ||
                          name.starts_with("large.") || name.starts_with("small_") ||
                          name.starts_with("large_");
        if (ours && entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
    }
    if (!home.empty()) fs::remove_all(home, ec);
}

bool ParseArgs(int argc, char** argv, TSizes& sizes) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--dir") sizes.Dir = value;
        else if (flag == "--articles") sizes.Articles = std::atoi(value);
        else if (flag == "--categories") sizes.Categories = std::atoi(value);
        else if (flag == "--reads") sizes.Reads = std::atoi(value);
        else if (flag == "--renames") sizes.Renames = std::atoi(value);
        else if (flag == "--recycles") sizes.Recycles = std::atoi(value);
        else if (flag == "--small") sizes.Small = std::atoi(value);
        else return false;
    }
    return argc % 2 == 1 && sizes.Articles > 0 && sizes.Categories > 0 && sizes.Small > 0;
}

}  // namespace
}  // namespace pgh::bench

int main(int argc, char** argv) {
    using namespace pgh::bench;
    TSizes sizes;
    if (!ParseArgs(argc, argv, sizes)) {
        std::fprintf(stderr,
                     "usage: library_vs_sqlite [--dir FOLDER] [--articles N] [--categories N] "
                     "[--reads N] [--renames N] [--recycles N] [--small N]\n");
        return 2;
    }
    // The registry of this run lives beside its files unless one is given.
    std::string home;
    if (!std::getenv("PAGEHOARD_HOME")) {
        home = sizes.Dir + "/library_vs_sqlite_home";
        setenv("PAGEHOARD_HOME", home.c_str(), 1);
    }
    fs::create_directories(sizes.Dir);
    RemoveScratch(sizes.Dir, home);
    struct TCleanUp {
        const std::string& dir;
        const std::string& home;
        ~TCleanUp() { RemoveScratch(dir, home); }
    } clean_up{sizes.Dir, home};
    try {
        const TContent content = LoadContent();
        auto service = MakeServiceWork(PGH_DATA_PROVIDER_MODULE);
        auto sqlite = MakeSqliteWork();
        TResult ours = Run(*service, sizes, content, "pgl");
        TResult theirs = Run(*sqlite, sizes, content, "sqlite");
        std::printf("%d articles in %d categories, every tenth with two 20 KB files\n",
                    sizes.Articles, sizes.Categories);
        std::printf("%-32s %12s %12s %8s\n", "phase", "service s", "SQLite s", "ratio");
        for (int p = 0; p < kPhaseCount; ++p)
            std::printf("%-32s %12.3f %12.3f %8.2f\n", kPhases[p], ours.Seconds[p],
                        theirs.Seconds[p], theirs.Seconds[p] > 0 ? ours.Seconds[p] / theirs.Seconds[p] : 0);
        std::printf("%-32s %12.1f %12.1f\n", "info read at small size, us", ours.InfoMicrosSmall,
                    theirs.InfoMicrosSmall);
        std::printf("%-32s %12.1f %12.1f\n", "info read at full size, us", ours.InfoMicrosLarge,
                    theirs.InfoMicrosLarge);
        std::printf("%-32s %12.2f %12.2f\n", "growth of one info read", 
                    ours.InfoMicrosSmall > 0 ? ours.InfoMicrosLarge / ours.InfoMicrosSmall : 0,
                    theirs.InfoMicrosSmall > 0 ? theirs.InfoMicrosLarge / theirs.InfoMicrosSmall : 0);
        std::printf("%-32s %12.1f %12.1f\n", "file after rebuild, MB", ours.FileBytes / 1e6,
                    theirs.FileBytes / 1e6);
        std::printf("checksums: %llu %llu\n", (unsigned long long)ours.Checksum,
                    (unsigned long long)theirs.Checksum);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "library_vs_sqlite: %s\n", e.what());
        return 1;
    }
    return 0;
}
