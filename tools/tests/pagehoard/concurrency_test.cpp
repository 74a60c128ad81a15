// Imports that run at the same time, and imports killed at random moments.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "tools/sitegen/site_generator.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

using sitegen::GenerateSite;
using sitegen::TGeneratedPage;
using sitegen::TSiteOptions;
using ::testing::HasSubstr;

std::vector<std::string> ImportArgs(const std::string& lib, const std::string& category,
                                    const std::vector<TGeneratedPage>& pages) {
    std::vector<std::string> args{"import", lib, category};
    for (const TGeneratedPage& page : pages) args.push_back(page.Path);
    return args;
}

// The names of an article's attachments, by its ID.
std::set<std::string> AttachmentNames(const std::string& lib, const std::string& id) {
    TRun run = Pagehoard({"ls", lib, "pagehoard://Work.pgl/Article=" + id + "/"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> names;
    for (const std::string& line : Lines(run.out)) names.insert(Fields(line).at(2));
    return names;
}

std::set<std::string> ExpectedNames(const TGeneratedPage& page) {
    std::set<std::string> names;
    for (const auto& [local, file] : page.Files) names.insert(local);
    return names;
}

// Two imports into one library at once: every page arrives with all its files.
TEST_F(PagehoardTest, TwoImportsAtOnceStoreEveryPageWithItsFiles) {
    const std::vector<TGeneratedPage> a = GenerateSite(dir_.file("a"), TSiteOptions{1, 200, 1});
    const std::vector<TGeneratedPage> b = GenerateSite(dir_.file("b"), TSiteOptions{1, 200, 1});
    Ok({"mkdir", lib_, "/A"});
    Ok({"mkdir", lib_, "/B"});
    const pid_t first =
        StartPagehoard(ImportArgs(lib_, "/A", a), dir_.file("a.out"), dir_.file("a.err"));
    const pid_t second =
        StartPagehoard(ImportArgs(lib_, "/B", b), dir_.file("b.out"), dir_.file("b.err"));
    EXPECT_EQ(WaitForPagehoard(first), 0) << ReadFile(dir_.file("a.err"));
    EXPECT_EQ(WaitForPagehoard(second), 0) << ReadFile(dir_.file("b.err"));

    const std::vector<std::string> ids_a = Lines(ReadFile(dir_.file("a.out")));
    const std::vector<std::string> ids_b = Lines(ReadFile(dir_.file("b.out")));
    ASSERT_EQ(ids_a.size(), 200u);
    ASSERT_EQ(ids_b.size(), 200u);
    std::set<std::string> all(ids_a.begin(), ids_a.end());
    all.insert(ids_b.begin(), ids_b.end());
    EXPECT_EQ(all.size(), 400u);
    // Each page brings its style sheet, the banner and its picture.
    EXPECT_THAT(Ok({"info", lib_}),
                HasSubstr("\nCategories\t2\nArticles\t400\nAttachments\t1200\n"));
    for (std::size_t i : {0u, 57u, 128u, 199u}) {
        EXPECT_EQ(AttachmentNames(lib_, ids_a[i]), ExpectedNames(a[i])) << ids_a[i];
        EXPECT_EQ(AttachmentNames(lib_, ids_b[i]), ExpectedNames(b[i])) << ids_b[i];
    }
    EXPECT_EQ(Lines(Ok({"ls", lib_, "/A"})).size(), 200u);
    EXPECT_EQ(Lines(Ok({"ls", lib_, "/B"})).size(), 200u);
    ExpectClean();
}

// An import killed at any moment leaves a library that opens and checks clean, and every
// article whose ID it printed has all its attachments.
TEST_F(PagehoardTest, AnImportKilledAtRandomMomentsLosesNothingItReported) {
    const std::vector<TGeneratedPage> pages =
        GenerateSite(dir_.file("site"), TSiteOptions{1, 4, 2});
    Ok({"mkdir", lib_, "/Full"});
    const auto start = std::chrono::steady_clock::now();
    Ok(ImportArgs(lib_, "/Full", pages));
    const auto full_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    std::mt19937 random(20);
    std::size_t reported = 0;
    for (int run = 0; run < 20; ++run) {
        const std::string category = "/Full";
        const std::string out = dir_.file("run.out");
        const pid_t pid = StartPagehoard(ImportArgs(lib_, category, pages), out, "/dev/null");
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<long>(0, full_ms)(random)));
        ::kill(pid, SIGKILL);
        WaitForPagehoard(pid);

        TRun check = Pagehoard({"check", lib_});
        ASSERT_EQ(check.status, 0) << "run " << run << "\n" << check.out << check.err;
        const std::string printed = ReadFile(out);
        std::vector<std::string> ids = Lines(printed);
        // A line cut off by the kill was not reported.
        if (!printed.empty() && printed.back() != '\n') ids.pop_back();
        ASSERT_LE(ids.size(), pages.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(AttachmentNames(lib_, ids[i]), ExpectedNames(pages[i]))
                << "run " << run << ", article " << ids[i];
        reported += ids.size();
    }
    // The kills landed both before and after articles were stored.
    EXPECT_GT(reported, 0u);
    EXPECT_LT(reported, 20 * pages.size());
}

}  // namespace
}  // namespace pgh::testing
