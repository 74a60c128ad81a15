// The export writers on growing work: the MHT and EML export of an article with 10 and 100
// attachments of 200 KB (time per attachment byte), and the folder export of a category of 100
// and 1,000 articles (time per article). Both figures should stay flat as the work grows
// tenfold; the program prints each and the ratio of the large run to the small one.
//
// Everything happens in a fresh temporary folder that also serves as PAGEHOARD_HOME and as the
// private temporary folder, so the user's settings are never touched.
//
// Usage: export [--attachments 100] [--articles 1000]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "impexp/export_writers.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/new_records.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/model/resource_url.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace pgh;

namespace {

// 200 KiB per attachment. This byte count is also the divisor for the ns/byte figures.
constexpr std::size_t kAttachmentBytes = 200 * 1024;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string RandomBytes(std::size_t n, std::mt19937& random) {
    std::string s(n, '\0');
    // Each char takes the low byte of one draw. The generator is shared, so every call continues
    // the same sequence from seed 7.
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

TPghResPtr ArticleWithAttachments(IPghResMgrActions* actions, IPghBaseResource* category, int n,
                                  std::mt19937& random) {
    // The page refers only to p0.png, while the loop below stores n attachments named p0.png up to
    // p(n-1).png.
    TPghResPtr article =
        actions->AddNewArticle(category, u"Article " + DecimalText(n),
                               u"<html><body><p>Pictures</p><img src=\"p0.png\"></body></html>");
    ComPtr<IPghArticle> a = article.Query<IPghArticle>();
    for (int i = 0; i < n; ++i) {
        const TNewAttachmentRecord record(article->GetID(), u"p" + DecimalText(i) + u".png", false);
        // Throws at the first attachment that is not stored, which ends main through its catch
        // block.
        if (!a->AddAttachment(record.Info(), BytesToVariant(RandomBytes(kAttachmentBytes, random))))
            throw std::runtime_error("attachment not stored");
    }
    return article;
}

TPghResPtr CategoryOfArticles(IPghResMgrActions* actions, IPghBaseResource* root, int n) {
    TPghResPtr category = actions->AddNewCategory(root, u"Folder " + DecimalText(n));
    std::u16string page = u"<html><body>";
    // Every article gets the same page of 40 paragraphs, so export time should grow only with the
    // number of articles.
    for (int i = 0; i < 40; ++i) page += u"<p>A paragraph of an exported article.</p>";
    page += u"</body></html>";
    for (int i = 0; i < n; ++i)
        if (!actions->AddNewArticle(category.Get(), u"Page " + DecimalText(i), page))
            throw std::runtime_error("article not stored");
    return category;
}

// The best of five runs of Work, in seconds (the machine may be busy with other work).
template <class F>
double Best(F&& work) {
    // Starts high so that the first run's time always replaces it. An exception thrown by work
    // leaves Best without a result.
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const Clock::time_point t = Clock::now();
        work();
        best = std::min(best, Seconds(Clock::now() - t));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int attachments = 100, articles = 1000;
    // Arguments are read in pairs. Unknown flags are skipped, and a trailing flag without a value
    // is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--attachments")) attachments = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--articles")) articles = std::atoi(argv[i + 1]);
    }
    char pattern[] = "/tmp/pgh-export-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array.
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    // Both variables are set before the module is registered and the library is created, so
    // everything the run writes lands in root.
    setenv("PAGEHOARD_HOME", root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    int status = 0;
    try {
        if (RegisterModule(PGH_DATA_PROVIDER_MODULE) != S_OK) throw std::runtime_error("no module");
        CreateLibraryFile(root + "/Bench.pgl", "Bench");
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(root + "/Bench.pgl", false, nullptr);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(library.Get());
        TPghResPtr top(library->GetRootCategory().Get());
        TPghResPtr cat = actions->AddNewCategory(top.Get(), u"Bench");
        std::mt19937 random(7);

        std::printf("MHT and EML export, %zu KB attachments:\n", kAttachmentBytes / 1024);
        double per_byte[2][2] = {};
        // With the defaults this is 10 and 100 attachments, tenfold work as the ratio line
        // assumes.
        const int counts[2] = {attachments / 10, attachments};
        for (int k = 0; k < 2; ++k) {
            TPghResPtr article =
                ArticleWithAttachments(actions.Get(), cat.Get(), counts[k], random);
            // For 100 attachments this is 100 × 204800 = 20,480,000 bytes.
            const double bytes = double(counts[k]) * kAttachmentBytes;
            const double mht = Best([&] {
                if (!ExportArticleToMht(article.Get(), "utf-8", root + "/a.mht", nullptr))
                    throw std::runtime_error("mht failed");
            });
            const double eml = Best([&] {
                if (!ExportArticleToEml(article.Get(), "utf-8", "s", "", "t@example.com",
                                        root + "/a.eml", nullptr))
                    throw std::runtime_error("eml failed");
            });
            // Converts seconds per byte to nanoseconds per byte; for example, 0.5 s over
            // 20,480,000 bytes is about 24.4 ns/byte.
            per_byte[k][0] = mht / bytes * 1e9;
            per_byte[k][1] = eml / bytes * 1e9;
            std::printf("  %4d attachments: mht %.3f s (%.2f ns/byte), eml %.3f s (%.2f ns/byte)\n",
                        counts[k], mht, per_byte[k][0], eml, per_byte[k][1]);
        }
        // A ratio near 1.00 means the cost per byte stayed flat as the work grew tenfold.
        std::printf("  ratio per byte, %dx the work: mht %.2f, eml %.2f\n", 10,
                    per_byte[1][0] / per_byte[0][0], per_byte[1][1] / per_byte[0][1]);

        std::printf("Folder export (HTML):\n");
        double per_article[2] = {};
        const int sizes[2] = {articles / 10, articles};
        // Both categories exist before either is measured, so both runs read the same library.
        const TPghResPtr folders[2] = {CategoryOfArticles(actions.Get(), cat.Get(), sizes[0]),
                                       CategoryOfArticles(actions.Get(), cat.Get(), sizes[1])};
        for (int k = 0; k < 2; ++k) {
            const TPghResPtr& folder = folders[k];
            // Incremented inside the lambda, so each of the five runs exports to a new folder
            // (tree0_0 to tree0_4) instead of one that already holds output.
            int run = 0;
            const double t = Best([&] {
                const std::string out =
                    root + "/tree" + std::to_string(k) + "_" + std::to_string(run++);
                fs::create_directories(out);
                if (!ExportCategoryToFolder(folder.Get(), out, false, "utf-8", nullptr,
                                            {"img", "link", "script"}, nullptr))
                    throw std::runtime_error("folder export failed");
            });
            // Converts seconds to milliseconds per article; for example, 2.0 s for 1000 articles
            // gives 2.000 ms.
            per_article[k] = t / sizes[k] * 1e3;
            std::printf("  %5d articles: %.3f s (%.3f ms/article)\n", sizes[k], t, per_article[k]);
        }
        std::printf("  ratio per article, 10x the work: %.2f\n", per_article[1] / per_article[0]);
        // Drops this reference to the library before the folder is removed.
        library = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export: %s\n", e.what());
        // A failure still falls through to the removal below, so the temporary folder is deleted
        // on both paths.
        status = 1;
    }
    fs::remove_all(root);
    return status;
}
