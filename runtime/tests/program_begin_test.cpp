/*
 * Tests the start-up services. SearchFile and SearchAllLibrary collect library files by name mask
 * from folders. PghProgramBegin and GetTempDirectory set the start-up globals and make a private
 * temporary folder. SearchTest builds a fixed tree in a temporary folder, with a hidden folder and
 * a directory link that the recursive walk must not enter. The temporary-folder tests point
 * XDG_RUNTIME_DIR at a fresh folder, so the pagehoard folder is made there.
 */
#include "runtime/services/program_begin.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "runtime/services/settings_tree.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Folder one holds two .pgl files that differ in case plus a text file. Folder two holds c.pgl, a
// nested deep/deeper chain, a .hidden folder and a link back to one.
class SearchTest : public ::testing::Test {
  protected:
    SearchTest() {
        for (const char* dir : {"one", "two", "two/deep", "two/.hidden", "two/deep/deeper"})
            fs::create_directories(dir_.file(dir));
        for (const char* file : {"one/a.pgl", "one/B.PGL", "one/notes.txt", "two/c.pgl",
                                 "two/deep/d.pgl", "two/.hidden/e.pgl", "two/deep/deeper/f.pgl"})
            testing::WriteFile(dir_.file(file), "x");
        fs::create_directory_symlink(dir_.file("one"), dir_.file("two/link"));
    }
    std::string path(const char* name) { return dir_.file(name); }
    testing::TempDir dir_;
};

TEST_F(SearchTest, SearchFileMatchesMasksAndWalksRealSubfolders) {
    Strings list{"kept"};
    // The list is appended to, not cleared. The lower-case mask matches B.PGL, which comes before
    // a.pgl as byte order puts it.
    EXPECT_TRUE(SearchFile(path("one"), "*.pgl", list, false));
    EXPECT_EQ(list, (Strings{"kept", path("one/B.PGL"), path("one/a.pgl")}));

    list.clear();
    // The recursive walk skips .hidden and the link, which would lead back into one, and a
    // trailing separator on the folder adds no doubled slash.
    EXPECT_TRUE(SearchFile(path("two") + "/", "*.pgl", list, true));
    EXPECT_EQ(list,
              (Strings{path("two/c.pgl"), path("two/deep/d.pgl"), path("two/deep/deeper/f.pgl")}));

    list.clear();
    // "*.*" matches all three files in one, notes.txt included.
    EXPECT_TRUE(SearchFile(path("one"), "*.*", list, false));
    EXPECT_EQ(list.size(), 3u);
    list.clear();
    EXPECT_TRUE(SearchFile(path("two/deep"), "?.pgl", list, false));
    EXPECT_EQ(list, Strings{path("two/deep/d.pgl")});

    // Hits only below the top level still count; nothing anywhere, a blank mask or a missing
    // folder is false.
    list.clear();
    EXPECT_TRUE(SearchFile(path("two"), "f.pgl", list, true));
    EXPECT_FALSE(SearchFile(path("two"), "f.pgl", list, false));
    EXPECT_FALSE(SearchFile(path("two"), "*.zip", list, true));
    EXPECT_FALSE(SearchFile(path("two"), "  ", list, true));
    EXPECT_FALSE(SearchFile(path("missing"), "*", list, true));
    // Only the hit from the first recursive call remains, because the calls that return false add
    // nothing.
    EXPECT_EQ(list, Strings{path("two/deep/deeper/f.pgl")});
}

TEST_F(SearchTest, SearchPathOfTwoFoldersWithBlanksAndMixedTrailingSeparators) {
    // Folders are separated by ";"; blanks around each piece are trimmed, an empty piece is
    // skipped, and a trailing slash is accepted.
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "SearchPath",
                       RegValue::String(" " + path("one") + " ; ;" + path("two/deep") + "/ "));
    Strings list;
    SearchAllLibrary(list);
    EXPECT_EQ(list, (Strings{path("one/B.PGL"), path("one/a.pgl"), path("two/deep/d.pgl")}));
    for (const std::string& name : list) EXPECT_EQ(name.find("//"), std::string::npos) << name;

    // Duplicated folders give duplicated hits; no setting gives nothing.
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "SearchPath",
                       RegValue::String(path("two/deep") + ";" + path("two/deep")));
    list.clear();
    SearchAllLibrary(list);
    EXPECT_EQ(list, (Strings{path("two/deep/d.pgl"), path("two/deep/d.pgl")}));
    registry::DeleteValue(HKEY_LOCAL_MACHINE, kPghGeneralKey, "SearchPath");
    list.clear();
    SearchAllLibrary(list);
    EXPECT_TRUE(list.empty());
}

TEST(ProgramBeginTest, SetsTheStartUpGlobals) {
    testing::TempDir runtime_dir;
    testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_dir.path().c_str());
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghRootKey, "ExeName",
                       RegValue::String("/opt/pgh/Pagehoard.exe"));
    // Reads ExeName under the root key into Global_RegExeFileName and sets Global_ExeFilePath to
    // the running program's folder with a trailing slash.
    PghProgramBegin();
    EXPECT_EQ(Global_RegExeFileName, u"/opt/pgh/Pagehoard.exe");
    const std::string exe = CurrentExeFileName();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(fs::path(exe).filename(), "runtime_tests");
    EXPECT_EQ(Global_ExeFilePath, fs::path(exe).parent_path().u16string() + u"/");

    const std::string temp = runtime_dir.path() + "/pagehoard/";
    EXPECT_EQ(GetTempDirectory(), temp);
    EXPECT_EQ(Global_TempPath, fs::path(temp).u16string());
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    // The folder must be made readable, writable and enterable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ProgramBeginTest, NoTemporaryFolderWhereOthersCouldReachIt) {
    testing::TempDir runtime_dir;
    testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_dir.path().c_str());
    // A pagehoard folder that already exists with all permissions is refused, and GetTempDirectory
    // returns an empty string.
    fs::create_directory(runtime_dir.file("pagehoard"));
    fs::permissions(runtime_dir.file("pagehoard"), fs::perms::all);
    EXPECT_EQ(GetTempDirectory(), "");
}

}  // namespace
}  // namespace pgh
