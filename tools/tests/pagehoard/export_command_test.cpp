// pagehoard export through the built program: each format's files, and its failures.
#include <gmock/gmock.h>

#include <filesystem>

#include "runtime/services/file_names.h"
#include "tools/sitegen/site_generator.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

namespace fs = std::filesystem;
using sitegen::GenerateSite;
using sitegen::TGeneratedPage;
using sitegen::TSiteOptions;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Imports a generated site, exports its first page as html, mht, eml and text, then exports the
// whole /site tree as a folder tree and as a chm file.
TEST_F(PagehoardTest, ExportWritesEachFormatFromAnImportedSite) {
    const std::vector<TGeneratedPage> pages =
        GenerateSite(dir_.file("site"), TSiteOptions{2, 2, 1});
    Ok({"import", "-r", lib_, "/", dir_.file("site")});
    const TGeneratedPage& page = pages[0];
    // The article's library path follows the import: /site, then the name of the folder holding
    // the page's source file, then the page's title; a page in site/Travel titled Harbour walk
    // becomes /site/Travel/Harbour walk.
    const std::string res =
        "/site/" + fs::path(page.Path).parent_path().filename().string() + "/" + page.Title;

    // HTML: the page and its files, byte for byte.
    fs::create_directories(dir_.file("out"));
    Ok({"export", lib_, res, "--format", "html", "-o", dir_.file("out/p.html")});
    // Each entry pairs a name inside the page's files folder with its source file; the export puts
    // them in p_files, a folder named from the output file's stem p.html.
    for (const auto& [local, file] : page.Files)
        EXPECT_EQ(ReadFile(dir_.file("out/p_files/" + local)), ReadFile(file)) << local;
    // The exported page must point at its files through the relative p_files folder.
    EXPECT_THAT(ReadFile(dir_.file("out/p.html")), HasSubstr("src=\"p_files/pic1.gif\""));
    // With --no-files only the page is written, so no bare_files folder may appear.
    Ok({"export", lib_, res, "--format", "html", "-o", dir_.file("out/bare.html"), "--no-files"});
    EXPECT_FALSE(fs::exists(dir_.file("out/bare_files")));

    // Code page 936 must come out as charset=gb2312 in a multipart/related document with CRLF line
    // ends.
    Ok({"export", lib_, res, "--format", "mht", "-o", dir_.file("out/p.mht"), "--charset", "936"});
    EXPECT_THAT(ReadFile(dir_.file("out/p.mht")),
                StartsWith("Content-Type: multipart/related;\r\n"));
    EXPECT_THAT(ReadFile(dir_.file("out/p.mht")), HasSubstr("charset=gb2312\r\n"));
    // The eml starts with empty To and Cc headers, and the --title value becomes the Subject as
    // written.
    Ok({"export", lib_, res, "--format", "eml", "-o", dir_.file("out/p.eml"), "--title", "主题"});
    EXPECT_THAT(ReadFile(dir_.file("out/p.eml")),
                StartsWith("To: \"\"\r\nCc: \"\"\r\nSubject: 主题\r\n"));
    Ok({"export", lib_, res, "--format", "text", "-o", dir_.file("out/p.txt")});
    // The text format drops the markup, so no img tag may remain.
    EXPECT_THAT(ReadFile(dir_.file("out/p.txt")), ::testing::Not(HasSubstr("<img")));

    // A folder tree of the imported tree, created when missing.
    Ok({"export", lib_, "/site", "--format", "folder", "-o", dir_.file("tree/new"), "--mht"});
    for (const TGeneratedPage& p : pages) {
        const std::string section = fs::path(p.Path).parent_path().filename().string();
        // Each file sits under its section folder and is named by the title passed through
        // FormatCorrectFileName, the same name the program builds.
        EXPECT_TRUE(fs::is_regular_file(
            dir_.file("tree/new/site/" + section + "/" + FormatCorrectFileName(p.Title) + ".mht")))
            << p.Title;
    }

    Ok({"export", lib_, "/site", "--format", "chm", "-o", dir_.file("out/site.chm")});
    // A chm file begins with the ITSF signature.
    EXPECT_THAT(ReadFile(dir_.file("out/site.chm")), StartsWith("ITSF"));
}

// Usage errors exit with status 2 and failures while exporting exit with status 1, each with a
// message on standard error.
TEST_F(PagehoardTest, ExportFailuresExitWithAMessage) {
    Ok({"mkdir", lib_, "/C"});
    TRun bad = Pagehoard({"export", lib_, "/C", "--format", "pdf", "-o", dir_.file("x")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("--format is one of"));
    TRun category = Pagehoard({"export", lib_, "/C", "--format", "html", "-o", dir_.file("x")});
    EXPECT_EQ(category.status, 1);
    EXPECT_THAT(category.err, HasSubstr("not an article"));
    // A charset holding a line break is refused as a usage error before anything is exported.
    TRun charset = Pagehoard({"export", lib_, "/C", "--format", "folder", "-o", dir_.file("f"),
                              "--charset", "x\r\nBcc: y"});
    EXPECT_EQ(charset.status, 2);
    const std::string file = dir_.file("page.html");
    WriteFile(file, "<p>hello</p>");
    Ok({"import", lib_, "/C", file, "--title", "P"});
    // The mht export does not create missing parent folders, so writing into no/such/folder fails
    // with status 1 and the program's export message.
    TRun missing = Pagehoard(
        {"export", lib_, "/C/P", "--format", "mht", "-o", dir_.file("no/such/folder/p.mht")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("导出文章到mht文件失败!"));
}

}  // namespace
}  // namespace pgh::testing
