/*
 * Gives each export test a throwaway library. ExportLibrary registers the data provider, then
 * creates and opens a library file in its own temp folder. For its lifetime it points the home and
 * runtime environment variables at further temp folders. Tests build categories, articles and
 * attachments through one shared actions object. ImportPage instead rewrites a corpus page with
 * ParseHtmlText and stores the files it refers to as attachments. Free helpers find the corpus,
 * read a file whole, capture a program's output as lines and list a folder tree in sorted order
 * for comparison.
 */
#pragma once
// A library for the export tests: categories and articles made in code, and pages of the
// shared corpus stored with the files beside them, as the file import stores them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/page_files.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/exec_and_wait.h"
#include "runtime/services/parse_html.h"

namespace pgh::export_test {

namespace fs = std::filesystem;

// The tag names whose references ImportPage collects and rewrites. Tests pass the same list to the
// exporters.
inline const std::vector<std::string> kTags = {"img",  "iframe", "script", "embed",
                                               "link", "input",  "table",  "td"};

// PAGEHOARD_CORPUS_DIR wins when set. Otherwise the corpus is looked for relative to the source
// folder, and tests skip when it is not there.
inline std::string CorpusDir() {
    const char* env = std::getenv("PAGEHOARD_CORPUS_DIR");
    return env ? env : testing::SourceDir() + "/../shared/corpus";
}

// Binary mode keeps every byte, CR included. A file that cannot be opened reads as an empty
// string.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExportLibrary {
  public:
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a constructor.
    ExportLibrary() {
        EXPECT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
        const std::string path = dir_.file("Export.pgl");
        CreateLibraryFile(path, "Export");
        library_ = OpenLibraryByFileName(Utf8ToSystem(path), false, nullptr);
        // Binds the shared actions object to this library, so Category and Article create
        // resources in it.
        actions_->SetLibrary(library_.Get());
    }
    // Releases the library before any member is destroyed, while its folder and environment still
    // exist.
    ~ExportLibrary() { library_ = nullptr; }
    ExportLibrary(const ExportLibrary&) = delete;
    ExportLibrary& operator=(const ExportLibrary&) = delete;

    IPghLibrary* library() const { return library_.Get(); }
    // Wraps the root category so callers can hand its Get() to Category, Article or ImportPage.
    TPghResPtr Root() const { return TPghResPtr(library_->GetRootCategory().Get()); }
    // The private temporary folder of the suite in this test.
    std::string TempFolder() const { return runtime_.path() + "/pagehoard"; }
    const testing::TempDir& dir() const { return dir_; }

    TPghResPtr Category(IPghBaseResource* parent, std::u16string_view name) {
        TPghResPtr c = actions_->AddNewCategory(parent, name);
        EXPECT_TRUE(c);
        return c;
    }
    TPghResPtr Article(IPghBaseResource* parent, std::u16string_view name,
                       std::u16string_view html) {
        TPghResPtr a = actions_->AddNewArticle(parent, name, html);
        EXPECT_TRUE(a);
        return a;
    }
    // Stores bytes as a new attachment of the article. Creation and change times are both now,
    // password and comment are empty, and the parent is the article's ID.
    void Attach(IPghBaseResource* article, std::u16string_view name, const std::string& bytes) {
        Bstr n(name), empty;
        TPghAttachmentInfo info{};
        info.Name = n.Get();
        info.CreateTime = info.ModifyTime = Now();
        info.Password = empty.Get();
        info.Comment = empty.Get();
        info.ParentID = article->GetID();
        ComPtr<IPghArticle> a = TPghResPtr(article).Query<IPghArticle>();
        EXPECT_TRUE(a->AddAttachment(info, BytesToVariant(bytes)));
    }
    // A page on disk stored with the files it refers to beside it.
    TPghResPtr ImportPage(IPghBaseResource* category, const std::string& page,
                          std::u16string_view name) {
        // The page text is decoded from its own bytes and passed to the parser in the system code
        // page. The rewritten HTML goes back to UTF-16 for the article. The parser fills sources
        // and locals, which then pick the files in the page's folder to store as attachments.
        const std::string html = Utf16ToSystem(DecodePageText(ReadAll(page)));
        std::vector<std::string> sources, urls, locals;
        const std::string rewritten = ParseHtmlText("file://" + page, html, "", &kTags, &sources,
                                                    &urls, &locals, false, false);
        TPghResPtr article = Article(category, name, SystemToUtf16(rewritten));
        AddPageFilesAsAttachments(library_.Get(), article.Get(), fs::path(page).parent_path(),
                                  sources, locals, {});
        return article;
    }

  private:
    testing::TempDir dir_;
    testing::TempDir home_;
    testing::TempDir runtime_;
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    testing::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
    ComPtr<IPghResMgrActions> actions_ = MakeComObject<TPghResMgrActions>(nullptr);
    ComPtr<IPghLibrary> library_;
};

// The lines a program prints on its standard output.
inline std::vector<std::string> OutputLines(const std::string& program,
                                            const std::vector<std::string>& args) {
    std::vector<std::string> chunks;
    // The chunks are joined before splitting, so a line cut across two chunks comes out whole.
    // getline drops each '\n' but keeps any '\r'.
    EXPECT_TRUE(ExecAndWait(program, args, "", 0, &chunks)) << program;
    std::string all;
    for (const std::string& c : chunks) all += c;
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every file below Root (relative paths, sorted).
inline std::vector<std::string> FilesBelow(const std::string& root) {
    // Directories get a trailing '/', so "a/" and a file "a" differ. The root itself is not
    // listed, and sorting gives a fixed order.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pgh::export_test
