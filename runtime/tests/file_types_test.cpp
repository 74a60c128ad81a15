/*
 * Tests how a file name or URL is mapped to a MIME type and to a readable type name. Each lookup
 * tries the registry under HKEY_CLASSES_ROOT first, then an XDG MIME database that the fixture
 * writes into a temporary directory, and then a fixed fallback. The fixture points XDG_DATA_HOME
 * and XDG_DATA_DIRS at that directory and clears LC_ALL and LC_MESSAGES, so inside each scope only
 * LANG picks the language of the comment.
 */
#include "runtime/services/file_types.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;

// A private MIME database in place of the system's.
class FileTypesTest : public ::testing::Test {
  protected:
    FileTypesTest()
        : home_("XDG_DATA_HOME", dir_.file("home").c_str()),
          dirs_("XDG_DATA_DIRS", (dir_.file("none") + ":" + dir_.file("share")).c_str()),
          lang_("LC_ALL", nullptr),
          messages_("LC_MESSAGES", nullptr) {
        fs::create_directories(dir_.file("share/mime/image"));
        // Two patterns match *.pgi, with weights 50 and 40, and the test expects the heavier
        // image/x-pgh. The *.pgt entry at 80 outweighs *.PGT at 60. The split pattern needs a
        // digit after ".pgi.", so it never matches a plain .pgi name.
        testing::WriteFile(dir_.file("share/mime/globs2"),
                           "# generated\n"
                           "50:image/x-pgh:*.pgi\n"
                           "40:image/x-other:*.pgi\n"
                           "80:text/x-heavy:*.pgt\n"
                           "60:text/x-weak:*.PGT\n"
                           "50:application/x-split:*.pgi.[0-9]*\n");
        // The XML entity &amp; must come back decoded, and the zh_CN and de comments are the only
        // translations here.
        testing::WriteFile(dir_.file("share/mime/image/x-pgh.xml"),
                           "<?xml version=\"1.0\"?>\n<mime-type type=\"image/x-pgh\">\n"
                           "  <comment>Pagehoard &amp; test image</comment>\n"
                           "  <comment xml:lang=\"de\">Testbild</comment>\n"
                           "  <comment xml:lang=\"zh_CN\">测试图像</comment>\n</mime-type>\n");
    }

    // dir_ is declared before the ScopedEnv members because their initializers call dir_.file(),
    // and members are built in declaration order.
    testing::TempDir dir_;
    testing::ScopedEnv home_, dirs_, lang_, messages_;
};

TEST_F(FileTypesTest, MimeTypeComesFromTheRegistryThenTheSystemThenHtml) {
    ASSERT_TRUE(registry::SetValue(HKEY_CLASSES_ROOT, ".gif", "Content Type",
                                   RegValue::String("image/gif-from-registry")));
    ASSERT_TRUE(
        registry::SetValue(HKEY_CLASSES_ROOT, ".pgt", "Content Type", RegValue::String("")));
    EXPECT_EQ(GetUrlMimeType("http://h.com/a/b.gif"), "image/gif-from-registry");
    // The upper-case ".PGI" still finds *.pgi, so extension matching ignores case here.
    EXPECT_EQ(GetUrlMimeType("http://h.com/a/B.PGI"), "image/x-pgh");
    EXPECT_EQ(GetUrlMimeType("c.pgt"), "text/x-heavy");  // empty registry value: the system's
    EXPECT_EQ(GetUrlMimeType("http://h.com/a/b.unknown"), "text/html");
    EXPECT_EQ(GetUrlMimeType("http://h.com/a/"), "text/html");
    // The dot in the directory "a.b" is not taken as an extension, so this falls through to
    // text/html.
    EXPECT_EQ(GetUrlMimeType("http://h.com/a.b/noext"), "text/html");
}

TEST_F(FileTypesTest, TypeNameComesFromTheRegistryThenTheSystemThenTheExtension) {
    // The extension's default value names a class key, and that key's default value is the type
    // name, so the lookup follows the name through two keys.
    ASSERT_TRUE(
        registry::SetValue(HKEY_CLASSES_ROOT, ".pgl", "", RegValue::String("Pagehoard.Library")));
    ASSERT_TRUE(registry::SetValue(HKEY_CLASSES_ROOT, "Pagehoard.Library", "",
                                   RegValue::String("Pagehoard 资料库")));
    EXPECT_EQ(GetFileTypeName("/lib/x.pgl"), "Pagehoard 资料库");
    {
        testing::ScopedEnv lang("LANG", "C");
        // Under LANG=C the zh_CN comment is the one expected.
        EXPECT_EQ(GetFileTypeName("photo.pgi"), "测试图像");
    }
    {
        testing::ScopedEnv lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(GetFileTypeName("photo.pgi"), "Testbild");
    }
    {
        testing::ScopedEnv lang("LANG", "fr_FR.UTF-8");
        // No French comment exists, so the comment without xml:lang is used, with its entity
        // decoded.
        EXPECT_EQ(GetFileTypeName("photo.pgi"), "Pagehoard & test image");
    }
    EXPECT_EQ(GetFileTypeName("notes.xyz"), ".xyz 文件");
    // A name without an extension yields an empty extension before the suffix, which gives " 文件".
    EXPECT_EQ(GetFileTypeName("dir.d/noext"), " 文件");
}

}  // namespace
}  // namespace pgh
