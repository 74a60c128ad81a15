// The e-book export: the project files' lines, a real compile of corpus pages with chmcmd, and
// what is left on disk afterwards.
#include "impexp/chm_export.h"
#include "impexp/tests/export_fixture.h"
#include "runtime/services/exec_and_wait.h"

namespace pgh {
namespace {

using namespace export_test;

// Ends every line, the last one too, with CRLF, so the expected texts compare byte for byte with
// the CRLF output of the writers. An empty list gives an empty string.
std::string Joined(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\r\n";
    return out;
}

// The head lines that both the expected index text and the expected contents text start with.
// Header() puts them in front of each.
constexpr const char* kHeader[] = {
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">",
    "<HTML>",
    "<HEAD>",
    "<meta name=\"GENERATOR\" content=\"Velmsoft&reg; Pagehoard 2.0\">",
    "<!-- Sitemap 1.0 -->",
    "</HEAD><BODY>"};

// Same CRLF joining as Joined, but over the fixed header array instead of an initializer list.
std::string Header() {
    std::string out;
    for (const char* l : kHeader) out += std::string(l) + "\r\n";
    return out;
}

// The listing is the tree walked flat. An entry with empty Text names a category, "<dir>" opens
// its children and "</dir>" closes them. Any other entry is a page, whose Text is its path under
// the export root. Each category name becomes a Name-only OBJECT, followed by a nested list for
// its children.
TEST(ChmProjectFiles, ContentsIndexAndProjectHaveTheirExactLines) {
    const std::vector<TExportListEntry> listing = {
        {"", "书"},       {"<dir>", ""},   {"/w/书/a.html", "甲"},
        {"", "子"},       {"<dir>", ""},   {"/w/书/子/b.html", "乙"},
        {"</dir>", "子"}, {"</dir>", "书"}};
    // Page paths lose the root "/w/" given to the writers, so "/w/书/子/b.html" becomes the Local
    // value "书/子/b.html". Each "<dir>" opens a <UL> and each "</dir>" closes one. The text ends
    // with the closing body and HTML tags.
    const std::string tree = Joined({"<UL>",
                                     "<LI><OBJECT type=\"text/sitemap\">",
                                     "<param name=\"Name\" value=\"书\">",
                                     "</OBJECT>",
                                     "<UL>",
                                     "<LI><OBJECT type=\"text/sitemap\">",
                                     "<param name=\"Name\" value=\"甲\">",
                                     "<param name=\"Local\" value=\"书/a.html\">",
                                     "</OBJECT>",
                                     "<LI><OBJECT type=\"text/sitemap\">",
                                     "<param name=\"Name\" value=\"子\">",
                                     "</OBJECT>",
                                     "<UL>",
                                     "<LI><OBJECT type=\"text/sitemap\">",
                                     "<param name=\"Name\" value=\"乙\">",
                                     "<param name=\"Local\" value=\"书/子/b.html\">",
                                     "</OBJECT>",
                                     "</UL>",
                                     "</UL>",
                                     "</BODY></HTML>"});
    // Index and contents share the same tree. The contents differs only by the site-properties
    // OBJECT, which sets the folder image type between the header and the tree.
    EXPECT_EQ(ChmIndexText(listing, "/w/"), Header() + tree);
    EXPECT_EQ(ChmContentsText(listing, "/w/"),
              Header() +
                  Joined({"<OBJECT type=\"text/site properties\">",
                          "<param name=\"ImageType\" value=\"Folder\">", "</OBJECT>"}) +
                  tree);
    // The default topic is the first page's path relative to the root. A listing with a category
    // but no page gives an empty topic.
    EXPECT_EQ(ChmDefaultTopic(listing, "/w/"), "书/a.html");
    EXPECT_EQ(ChmDefaultTopic({{"", "书"}, {"<dir>", ""}, {"</dir>", "书"}}, "/w/"), "");

    // The expected project text has one option per line under [OPTIONS]. The base name "book"
    // supplies the .chm, .hhc and .hhk names. The trailing empty entry makes the text end with a
    // blank CRLF line.
    TChmExportOptions options;
    options.Title = "My book";
    options.Language = "0x804 Chinese (PRC)";
    const std::string with =
        Joined({"[OPTIONS]", "Compatibility=1.1 or later", "Compiled file=book.chm",
                "Contents file=book.hhc", "Default topic=书/a.html", "Display compile progress=Yes",
                "Enhanced decompilation=Yes", "Full-text search=Yes", "Index file=book.hhk",
                "Language=0x804 Chinese (PRC)", "Title=My book", ""});
    EXPECT_EQ(ChmProjectText("book", "书/a.html", options), with);
    options.FullText = false;
    std::string without = with;
    // 22 is the length of "Full-text search=Yes\r\n": 20 characters plus CR and LF. Erasing it
    // removes exactly that line, so turning FullText off must drop that line and change nothing
    // else.
    without.erase(without.find("Full-text search=Yes\r\n"), 22);
    EXPECT_EQ(ChmProjectText("book", "书/a.html", options), without);
    // The [FILES] section lists each given path on its own CRLF line, in the order given.
    EXPECT_EQ(ChmFilesSection({"书/a.html", "书/a_files/p.gif"}),
              "[FILES]\r\n书/a.html\r\n书/a_files/p.gif\r\n");
}

// From {"1","2"," ","3","4","","5","6","  "}, dropping the lines that are empty or only spaces
// leaves 1 to 6. The last five, 2 to 6, come back CRLF-joined, and an empty input gives an empty
// string.
TEST(ChmProjectFiles, ErrorLinesAreTheLastFiveThatAreNotBlank) {
    EXPECT_EQ(ChmErrorLines({"1", "2", " ", "3", "4", "", "5", "6", "  "}),
              "2\r\n3\r\n4\r\n5\r\n6\r\n");
    EXPECT_EQ(ChmErrorLines({}), "");
    // The test relies on the language list's order: the first entry is the one checked here.
    // Below, only LANG is given a value (en_US.UTF-8), and the default index picked from the
    // locale must land on the US English entry.
    const std::vector<std::string> languages = ChmLanguageList();
    EXPECT_EQ(languages[0], "0x804 Chinese (PRC)");
    testing::ScopedEnv lang("LANG", "en_US.UTF-8"), all("LC_ALL", nullptr),
        msg("LC_MESSAGES", nullptr);
    EXPECT_EQ(languages[std::size_t(DefaultChmLanguageIndex(languages))],
              "0x409 English (United States)");
}

// Each test gets a fresh export library with its own home and runtime folders, and an empty output
// folder for the target.
class ChmExportTest : public ::testing::Test {
  protected:
    // Runs "chmls list -n" on the compiled file and keeps only the lines starting with '/', which
    // are taken as the stored paths. Listing headers and other output lines are dropped.
    std::vector<std::string> ChmFiles(const std::string& chm) {
        std::vector<std::string> names;
        for (const std::string& line : OutputLines("chmls", {"list", "-n", chm}))
            if (!line.empty() && line[0] == '/') names.push_back(line);
        return names;
    }
    // Names the entries in the library's private temp folder. A folder that is not there counts as
    // empty, so the check passes whether the export removed the folder itself or only emptied it.
    std::vector<std::string> WorkFolders() {
        std::vector<std::string> out;
        if (!fs::is_directory(lib_.TempFolder())) return out;
        for (const auto& e : fs::directory_iterator(lib_.TempFolder()))
            out.push_back(e.path().filename().string());
        return out;
    }

    ExportLibrary lib_;
    testing::TempDir out_;
};

TEST_F(ChmExportTest, CorpusCategoryCompilesAndOnlyTheWorkFolderIsDeleted) {
    const std::string site = CorpusDir() + "/sites/libxslt-docs";
    // The corpus is optional: without it the test is skipped, not failed.
    if (!fs::is_directory(site)) GTEST_SKIP() << "no corpus at " << site;
    TPghResPtr book = lib_.Category(lib_.Root().Get(), u"书");
    lib_.ImportPage(book.Get(), site + "/index.html", u"首页");
    lib_.ImportPage(book.Get(), site + "/intro.html", u"Introduction");
    TPghResPtr sub = lib_.Category(book.Get(), u"更多");
    lib_.ImportPage(sub.Get(), site + "/tutorial/libxslttutorial.html", u"Tutorial");
    // A folder of the category's name beside the target, with the user's file in it.
    fs::create_directories(out_.file("书"));
    testing::WriteFile(out_.file("书/mine.txt"), "mine");

    TChmExportOptions options;
    options.Title = "Book";
    options.Language = "0x804 Chinese (PRC)";
    options.Tags = kTags;
    std::vector<int> percents;
    // Records every percent reported, so the last call can be checked to be 100.
    const TExportProgress progress = [&](int percent, const std::string&, bool) {
        percents.push_back(percent);
    };
    std::string errors;
    const std::string target = out_.file("book.chm");
    // On failure the compiler's error lines are printed with the assertion.
    ASSERT_TRUE(ExportCategoryToChm(book.Get(), target, options, &progress, {}, &errors)) << errors;
    EXPECT_EQ(percents.back(), 100);

    // Inside the book, category names become folders and article names become file names. The
    // pictures of the 首页 page sit in its _files folder. The contents and index files are at the
    // top, named after the target's base name.
    const std::vector<std::string> files = ChmFiles(target);
    for (const char* topic : {"/书/首页.html", "/书/Introduction.html", "/书/更多/Tutorial.html",
                              "/书/首页_files/redhat.gif", "/book.hhc", "/book.hhk"})
        EXPECT_NE(std::find(files.begin(), files.end(), topic), files.end())
            << topic << " in " << ::testing::PrintToString(files);
    // Only the book and the user's own folder are left beside the target. The folder of the
    // category's name is neither written into nor removed.
    EXPECT_EQ(FilesBelow(out_.path()),
              (std::vector<std::string>{"book.chm", "书/", "书/mine.txt"}));
    EXPECT_EQ(WorkFolders(), std::vector<std::string>{}) << "the work folder is gone";
}

TEST_F(ChmExportTest, FailedCompileWritesNothingAndCleansUp) {
    TPghResPtr book = lib_.Category(lib_.Root().Get(), u"空");
    lib_.Article(book.Get(), u"a", u"<p>a</p>");
    const std::string fake = out_.file("fake_chmcmd");
    testing::WriteFile(fake, "#!/bin/sh\necho 'Error: a.html is broken'\necho\nexit 1\n");
    // owner_all replaces the permissions with read, write and execute for the owner, so the script
    // can be run.
    fs::permissions(fake, fs::perms::owner_all);
    testing::ScopedEnv compiler("PAGEHOARD_CHMCMD", fake.c_str());
    std::string errors;
    std::string last;
    const TExportProgress progress = [&](int, const std::string& text, bool) { last = text; };
    // Default options are used: the script fails whatever project it is given.
    EXPECT_FALSE(
        ExportCategoryToChm(book.Get(), out_.file("book.chm"), {}, &progress, {}, &errors));
    // Only the non-blank output line comes back, CRLF-ended, in the same way ChmErrorLines picks
    // lines.
    EXPECT_EQ(errors, "Error: a.html is broken\r\n");
    // Progress text is in the system code page, so it is turned into UTF-8 before comparing.
    EXPECT_EQ(SystemToUtf8(last), "导出chm电子书失败!");
    // No book.chm is left beside the script.
    EXPECT_EQ(FilesBelow(out_.path()), std::vector<std::string>{"fake_chmcmd"});
    EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh
