/*
 * Tests ExtractRes, which copies a resource embedded in a module into a file. The test program
 * carries TEXT/GREETING, whose 19 bytes include a NUL and a 0xFF byte, so the comparison covers
 * binary content. Lookups succeed whatever the letter case of name and type. They fail for a wrong
 * name, type or module, a null module, or a target that cannot be opened for writing.
 */
#include "runtime/services/resources.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

// tests/fixtures/greeting.bin is embedded into this test program as TEXT/GREETING.
const std::string kGreeting("Hello \0\1\xff resource\n", 19);

TEST(ResourcesTest, ExtractsAnEmbeddedResourceOfThisModule) {
    testing::TempDir dir;
    ASSERT_TRUE(ExtractRes(HInstance(), "greeting", "Text", dir.file("out.bin")));
    EXPECT_EQ(testing::ReadFile(dir.file("out.bin")), kGreeting);

    // An existing file is replaced.
    testing::WriteFile(dir.file("old.bin"), std::string(100, 'x'));
    // The earlier 100 bytes are all gone, so the target is truncated rather than written over in
    // place.
    ASSERT_TRUE(ExtractRes(HInstance(), "GREETING", "TEXT", dir.file("old.bin")));
    EXPECT_EQ(testing::ReadFile(dir.file("old.bin")), kGreeting);
}

TEST(ResourcesTest, FailsForOtherNamesTypesModulesAndUnwritableFiles) {
    testing::TempDir dir;
    // The module holding ExtractRes is not the test program, so it is a real module without the
    // resource. The assertions check that premise.
    const HINSTANCE library = ModuleOfAddress(reinterpret_cast<const void*>(&ExtractRes));
    ASSERT_NE(library, nullptr);
    ASSERT_NE(library, HInstance());
    struct Case {
        HINSTANCE instance;
        const char* name;
        const char* type;
        std::string file;
    };
    const Case cases[] = {
        {HInstance(), "GREETINGS", "TEXT", dir.file("a")},
        {HInstance(), "GREETING", "HTML", dir.file("b")},
        {library, "GREETING", "TEXT", dir.file("c")},
        {nullptr, "GREETING", "TEXT", dir.file("d")},
        {HInstance(), "GREETING", "TEXT", dir.file("missing/folder/e")},
        {HInstance(), "GREETING", "TEXT", dir.path()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ExtractRes(c.instance, c.name, c.type, c.file)) << c.name << " " << c.file;
    // A failed lookup leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
}

}  // namespace
}  // namespace pgh
