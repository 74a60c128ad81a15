/*
 * Checks a registry kept as one text file per root (HiveFile). Values are typed as string, dword
 * or binary, and key and value names are matched without regard to case. Tests cover round trips
 * of awkward names and bytes through the file, ordering rules, deletion, and writes from several
 * processes at once. They also check that the cache notices when another process replaces the
 * file, and that a writer killed midway never leaves a partial file. Damaged hives are reported
 * once and copied aside before a new one is written, while unreadable ones are left alone.
 * ReplaceFile and Reload make the store read the file again by renaming a new file into place.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunInChild;
using testing::WriteFile;

const HKEY kHkcu = HKEY_CURRENT_USER;
const HKEY kHklm = HKEY_LOCAL_MACHINE;

// Puts new content in place the way a writer does (new file, rename), so the store sees a new
// file whatever the timestamp granularity of the file system.
void ReplaceFile(const std::string& path, const std::string& bytes) {
    // The hive's folder may not exist yet, for instance when a test writes a hand-made hive before
    // any registry write.
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path + ".new", bytes);
    // rename replaces the target in one step within a file system, so the store never sees a
    // half-written file.
    fs::rename(path + ".new", path);
}

// Makes the store read the hive from its file again.
void Reload(HKEY root) {
    std::string path = registry::HiveFile(root);
    // The bytes stay the same, and only the file itself is new.
    ReplaceFile(path, ReadFile(path));
}

std::vector<std::string> CorruptCopies(HKEY root) {
    std::vector<std::string> found;
    fs::path hive = registry::HiveFile(root);
    // Copies are named after the hive file plus ".corrupt-" and a suffix. rfind(prefix, 0) == 0
    // tests whether a name starts with the prefix.
    std::string prefix = hive.filename().string() + ".corrupt-";
    for (const auto& entry : fs::directory_iterator(hive.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

using Names = std::vector<std::string>;

// 0x12345678 is stored as 78 56 34 12. Any binary of exactly 4 bytes reads as a dword, so ff 00 00
// 80 gives 0x800000ff. Three bytes, or a string even of digits, give no dword.
TEST(RegistryValueTest, DWordIsFourLittleEndianBytes) {
    RegValue v = RegValue::DWord(0x12345678u);
    EXPECT_EQ(v.type, RegType::DWord);
    EXPECT_EQ(v.data, std::string("\x78\x56\x34\x12", 4));
    EXPECT_EQ(v.AsDWord(), 0x12345678u);
    EXPECT_EQ(RegValue::Binary(std::string("\xff\0\0\x80", 4)).AsDWord(), 0x800000ffu);
    EXPECT_EQ(RegValue::Binary("abc").AsDWord(), std::nullopt);
    EXPECT_EQ(RegValue::String("1234").AsDWord(), std::nullopt);
}

TEST(RegistryValueTest, TypedValuesAndAwkwardNamesRoundTripThroughTheFile) {
    // Bytes 0 through 255 in order, used below as both binary and string data.
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    struct Case {
        std::string key, name;
        RegValue value;
    };
    const std::vector<Case> cases = {
        {"Software\\Plain", "ExeName", RegValue::String("/opt/pagehoard/Pagehoard.exe")},
        {"Software\\Plain", "", RegValue::String("the default value")},
        {"Software\\Plain", "Count", RegValue::DWord(42)},
        {"Software\\Plain", "Max", RegValue::DWord(0xffffffffu)},
        {"Software\\Plain", "Zero", RegValue::DWord(0)},
        {"Software\\Plain", "Blob", RegValue::Binary(std::string("\0\x01\0\xff\0", 5))},
        {"Software\\Plain", "EmptyBlob", RegValue::Binary("")},
        {"Software\\Plain", "EmptyText", RegValue::String("")},
        {"Software\\Plain", "AllBytes", RegValue::Binary(every_byte)},
        {"Software\\Plain", "AllBytesAsText", RegValue::String(every_byte)},
        {"Software\\Plain", "记事本", RegValue::String("notepad.exe 上午 下午")},
        {"Software\\Plain", "a=b", RegValue::String("x=\"y\"")},
        {"Software\\Plain", "]\"[\\", RegValue::String("back\\slash \\n not a newline")},
        {"Software\\Plain", std::string("nul\0in name", 11), RegValue::String("line\nbreak\r\t")},
        {"Software\\Plain", "\xff\xfe not utf-8 \xc3", RegValue::String("\xed\xa0\x80 surrogate")},
        {"Software\\Plain", " spaces ", RegValue::String("\xc2\x85\xe2\x80\xa8\xef\xbb\xbf")},
        {"Software\\Plain", "%41", RegValue::String("%41")},
        {"Odd]Key\\[x]\\%20", "v", RegValue::DWord(7)},
        {"a=b\\\"quoted\"\\ spaced ", "v", RegValue::DWord(8)},
        {std::string("ctl\x01\x7f\0", 6) + "\\\xff\xfe", "v", RegValue::DWord(9)},
        {"中文\\键", "值", RegValue::String("数据")},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(registry::SetValue(kHkcu, c.key, c.name, c.value)) << c.key << " / " << c.name;

    // Comparing after a reload proves the values come back from the file rather than from memory.
    Reload(kHkcu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.name);
        EXPECT_EQ(registry::GetValue(kHkcu, c.key, c.name), c.value);
    }
    // Backslashes split paths, so "Odd]Key\\[x]\\%20" is three levels and [x] is the only subkey
    // of Odd]Key.
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "Odd]Key"), Names{"[x]"});
    // The key name is 6 bytes, ending in a NUL, and must be found with that NUL.
    EXPECT_EQ(registry::SubkeyNames(kHkcu, std::string("ctl\x01\x7f\0", 6)), Names{"\xff\xfe"});
    EXPECT_EQ(registry::LastError(), "");

    // The file stays a readable text, one line per value.
    std::string text = ReadFile(registry::HiveFile(kHkcu));
    // Values are written in the order they were set, with the default value as "". A dword is 8
    // lower-case hex digits, so 42 is 0000002a.
    EXPECT_NE(text.find("\n[Software\\Plain]\n\"ExeName\"=string:\"/opt/pagehoard/Pagehoard.exe\"\n"
                        "\"\"=string:\"the default value\"\n\"Count\"=dword:0000002a\n"),
              std::string::npos)
        << text;
    // UTF-8 names and data appear in the file as they are, not escaped.
    EXPECT_NE(text.find("\n[中文\\键]\n\"值\"=string:\"数据\"\n"), std::string::npos);
}

// GetString accepts only string values. GetDWord accepts dword values and 4-byte binaries. Both
// give nullopt for a missing key or value.
TEST(RegistryValueTest, ShortcutsCheckTheType) {
    ASSERT_TRUE(registry::SetValue(kHklm, "K", "s", RegValue::String("text")));
    ASSERT_TRUE(registry::SetValue(kHklm, "K", "n", RegValue::DWord(5)));
    ASSERT_TRUE(
        registry::SetValue(kHklm, "K", "b4", RegValue::Binary(std::string("\x05\0\0\0", 4))));
    EXPECT_EQ(registry::GetString(kHklm, "K", "s"), "text");
    EXPECT_EQ(registry::GetString(kHklm, "K", "n"), std::nullopt);
    EXPECT_EQ(registry::GetDWord(kHklm, "K", "n"), 5u);
    EXPECT_EQ(registry::GetDWord(kHklm, "K", "b4"), 5u);
    EXPECT_EQ(registry::GetDWord(kHklm, "K", "s"), std::nullopt);
    EXPECT_EQ(registry::GetDWord(kHklm, "K", "missing"), std::nullopt);
    EXPECT_EQ(registry::GetString(kHklm, "Missing", "s"), std::nullopt);
    // A number that is not 4 bytes cannot be written.
    EXPECT_FALSE(registry::SetValue(kHklm, "K", "bad", RegValue{RegType::DWord, "12345"}));
    // A type value the store does not know is refused as well.
    EXPECT_FALSE(registry::SetValue(kHklm, "K", "bad", RegValue{static_cast<RegType>(2), "x"}));
    EXPECT_EQ(registry::GetValue(kHklm, "K", "bad"), std::nullopt);
    // The roots are separate hives.
    EXPECT_FALSE(registry::KeyExists(kHkcu, "K"));
    EXPECT_FALSE(registry::KeyExists(HKEY_CLASSES_ROOT, "K"));
    // A root that is none of the known roots is refused.
    EXPECT_FALSE(registry::SetValue(static_cast<HKEY>(7), "K", "n", RegValue::DWord(1)));
}

// A single leading or trailing backslash is ignored, and "" names the root. A doubled backslash
// makes an empty name and fails. "Deep" plus 511 "\\k" is 512 levels and is accepted, while one
// more is refused. Deleting "deep" removes the whole tree.
TEST(RegistryKeyTest, LookupIgnoresCaseAndKeepsTheCreationCase) {
    ASSERT_TRUE(registry::CreateKey(kHklm, "Software\\Velmsoft\\Pagehoard"));
    EXPECT_TRUE(registry::KeyExists(kHklm, "SOFTWARE\\velmsoft\\PAGEHOARD"));
    EXPECT_TRUE(registry::KeyExists(kHklm, "\\software\\Velmsoft"));
    EXPECT_TRUE(registry::KeyExists(kHklm, "Software\\Velmsoft\\"));
    EXPECT_TRUE(registry::KeyExists(kHklm, ""));
    EXPECT_FALSE(registry::KeyExists(kHklm, "Software\\Pagehoard"));
    EXPECT_FALSE(registry::KeyExists(kHklm, "Software\\\\Velmsoft"));
    EXPECT_FALSE(registry::CreateKey(kHklm, "Software\\\\Velmsoft"));
    std::string deep = "Deep";
    for (int i = 1; i < 512; ++i) deep += "\\k";
    EXPECT_TRUE(registry::CreateKey(kHklm, deep));
    EXPECT_FALSE(registry::CreateKey(kHklm, deep + "\\k"));
    EXPECT_TRUE(registry::DeleteKey(kHklm, "deep"));

    ASSERT_TRUE(
        registry::SetValue(kHklm, "SOFTWARE\\VELMSOFT\\New", "ExeName", RegValue::String("a")));
    ASSERT_TRUE(
        registry::SetValue(kHklm, "software\\velmsoft\\new", "EXENAME", RegValue::String("b")));
    EXPECT_EQ(registry::SubkeyNames(kHklm, ""), Names{"Software"});
    EXPECT_EQ(registry::SubkeyNames(kHklm, "software"), Names{"Velmsoft"});
    // Subkeys are listed sorted without regard to case, in the spelling they were created with.
    EXPECT_EQ(registry::SubkeyNames(kHklm, "Software\\Velmsoft"), (Names{"New", "Pagehoard"}));
    // Value names ignore case as well: one value, first spelling kept, last data.
    EXPECT_EQ(registry::ValueNames(kHklm, "Software\\Velmsoft\\New"), Names{"ExeName"});
    EXPECT_EQ(registry::GetString(kHklm, "Software\\Velmsoft\\New", "exename"), "b");

    // Letters beyond ASCII fold too.
    ASSERT_TRUE(registry::CreateKey(kHklm, "Ärger\\Σοφία"));
    EXPECT_TRUE(registry::KeyExists(kHklm, "äRGER\\ΣΟΦΊΑ"));
    EXPECT_TRUE(registry::KeyExists(kHklm, "ärger\\σοφία"));
    ASSERT_TRUE(registry::CreateKey(kHklm, "ÄRGER\\other"));
    // "other" comes before "Σοφία" because Latin letters sort before Greek.
    EXPECT_EQ(registry::SubkeyNames(kHklm, "ärger"), (Names{"other", "Σοφία"}));

    // After the reload, the creation spellings and the folded lookups still hold, so both are kept
    // in the file.
    Reload(kHklm);
    EXPECT_EQ(registry::SubkeyNames(kHklm, "Software\\Velmsoft"), (Names{"New", "Pagehoard"}));
    EXPECT_TRUE(registry::KeyExists(kHklm, "ÄRGER\\ΣΟΦΊΑ"));
}

// Upper-cased, '_' (0x5F) sorts after 'A'–'Z' (0x41–0x5A), so "_x" is last. "b" comes before "B2"
// because it is a prefix of "B2".
TEST(RegistryKeyTest, SubkeysSortIgnoringCaseValuesKeepFirstWrittenOrder) {
    for (const char* name : {"b", "A", "c", "_x", "B2", "a1"})
        ASSERT_TRUE(registry::CreateKey(kHkcu, std::string("Top\\") + name));
    // Compared upper-cased: '_' sorts after the letters.
    const Names sorted = {"A", "a1", "b", "B2", "c", "_x"};
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "Top"), sorted);

    for (const char* name : {"zeta", "Alpha", "", "mid"})
        ASSERT_TRUE(registry::SetValue(kHkcu, "Top", name, RegValue::DWord(1)));
    // Rewriting with another case keeps both the position and the first spelling "Alpha", and only
    // the data changes.
    ASSERT_TRUE(registry::SetValue(kHkcu, "Top", "ALPHA", RegValue::DWord(2)));  // keeps its place
    ASSERT_TRUE(registry::DeleteValue(kHkcu, "Top", "zeta"));
    ASSERT_TRUE(registry::SetValue(kHkcu, "Top", "zeta", RegValue::DWord(3)));  // goes last now
    const Names values = {"Alpha", "", "mid", "zeta"};
    EXPECT_EQ(registry::ValueNames(kHkcu, "Top"), values);

    Reload(kHkcu);
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "Top"), sorted);
    EXPECT_EQ(registry::ValueNames(kHkcu, "Top"), values);
    EXPECT_EQ(registry::GetDWord(kHkcu, "Top", "alpha"), 2u);
    // An existing key with nothing in it gives an empty list, while a missing key gives nullopt.
    EXPECT_EQ(registry::ValueNames(kHkcu, "Top\\A"), Names{});
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "Top\\A"), Names{});
    EXPECT_EQ(registry::ValueNames(kHkcu, "Nowhere"), std::nullopt);
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "Nowhere"), std::nullopt);
}

TEST(RegistryKeyTest, DeletingValuesAndKeyTrees) {
    ASSERT_TRUE(
        registry::SetValue(kHkcu, "App\\Settings\\General", "SearchPath", RegValue::String("/x")));
    ASSERT_TRUE(registry::SetValue(kHkcu, "App\\Settings\\General\\ExtTools", "记事本",
                                   RegValue::String("notepad.exe")));
    ASSERT_TRUE(registry::SetValue(kHkcu, "App\\Settings", "", RegValue::String("default")));
    ASSERT_TRUE(registry::SetValue(kHkcu, "App\\Other", "keep", RegValue::DWord(1)));
    ASSERT_TRUE(registry::SetValue(kHkcu, "", "root value", RegValue::DWord(2)));

    // DeleteValue is false when the value or the key is missing. Removing the default value leaves
    // the key in place.
    EXPECT_TRUE(registry::DeleteValue(kHkcu, "app\\settings", ""));
    EXPECT_FALSE(registry::DeleteValue(kHkcu, "App\\Settings", ""));
    EXPECT_FALSE(registry::DeleteValue(kHkcu, "App\\Missing", "x"));
    EXPECT_EQ(registry::GetValue(kHkcu, "App\\Settings", ""), std::nullopt);
    EXPECT_TRUE(registry::KeyExists(kHkcu, "App\\Settings"));

    // Deleting a key removes its whole subtree, whatever case is used.
    EXPECT_TRUE(registry::DeleteKey(kHkcu, "APP\\settings"));
    EXPECT_FALSE(registry::KeyExists(kHkcu, "App\\Settings"));
    EXPECT_FALSE(registry::KeyExists(kHkcu, "App\\Settings\\General\\ExtTools"));
    EXPECT_FALSE(registry::DeleteKey(kHkcu, "App\\Settings"));
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "App"), Names{"Other"});
    // The root cannot be deleted, however it is named.
    EXPECT_FALSE(registry::DeleteKey(kHkcu, ""));
    EXPECT_FALSE(registry::DeleteKey(kHkcu, "\\"));

    // What a writer that crashed left behind goes with the next write.
    const std::string leftover = registry::HiveFile(kHkcu) + ".tmp-Ab12Cd";
    WriteFile(leftover, "half a hive");
    ASSERT_TRUE(registry::SetValue(kHkcu, "App", "after", RegValue::DWord(3)));
    EXPECT_FALSE(fs::exists(leftover));

    // A key created again starts empty.
    ASSERT_TRUE(registry::CreateKey(kHkcu, "App\\Settings\\General"));
    EXPECT_EQ(registry::ValueNames(kHkcu, "App\\Settings\\General"), Names{});

    Reload(kHkcu);
    EXPECT_EQ(registry::GetDWord(kHkcu, "App\\Other", "keep"), 1u);
    EXPECT_EQ(registry::GetDWord(kHkcu, "", "root value"), 2u);
    EXPECT_EQ(registry::SubkeyNames(kHkcu, "App\\Settings\\General"), Names{});
}

// Two processes started together, each writing its own 500 values into one key of one hive.
TEST(RegistrySharingTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWriters = 2;
    constexpr int kValues = 500;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child closes its copy of the write end. Otherwise its own read would never see
            // end of file.
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // returns when the parent closes the gate
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                // w * 10000 + i gives each value distinct data, so a value overwritten with
                // another's data is caught.
                if (!registry::SetValue(kHkcu, "Shared\\Key", name, RegValue::DWord(w * 10000 + i)))
                    ++failures;
            }
            // The exit status carries whether any write failed, because the child's own
            // expectations would not reach the parent.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    // This closes the last write end and releases both children together.
    close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    auto names = registry::ValueNames(kHkcu, "Shared\\Key");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), static_cast<std::size_t>(kWriters * kValues));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            EXPECT_EQ(registry::GetDWord(kHkcu, "Shared\\Key", name),
                      static_cast<std::uint32_t>(w * 10000 + i))
                << name;
        }
    EXPECT_EQ(registry::LastError(), "");
}

// Gives the hive one fixed modification time, as a coarse file system clock might.
void PinModificationTime(HKEY root) {
    // Both the access and modification times are set to the same fixed value.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, registry::HiveFile(root).c_str(), times, 0), 0);
}

TEST(RegistrySharingTest, CacheSeesChangesOfAnotherProcess) {
    ASSERT_TRUE(registry::SetValue(kHkcu, "K", "n", RegValue::DWord(0)));
    PinModificationTime(kHkcu);
    ASSERT_EQ(registry::GetDWord(kHkcu, "K", "n"), 0u);
    // Same size and time every time: only the replaced file tells the versions apart.
    for (std::uint32_t i = 1; i <= 20; ++i) {
        ASSERT_EQ(RunInChild([&] {
                      bool ok = registry::SetValue(kHkcu, "K", "n", RegValue::DWord(i));
                      PinModificationTime(kHkcu);
                      return ok ? 0 : 1;
                  }),
                  0);
        // The child changes only the dword, so size and time stay the same. The parent must still
        // see the new value i at once.
        ASSERT_EQ(registry::GetDWord(kHkcu, "K", "n"), i);
    }
    // The child deletes "k" in lower case, which removes "K" through case-insensitive lookup. The
    // parent must see the key gone.
    ASSERT_EQ(RunInChild([] { return registry::DeleteKey(kHkcu, "k") ? 0 : 1; }), 0);
    EXPECT_FALSE(registry::KeyExists(kHkcu, "K"));
    // A write here starts from what the other process left, not from the cache.
    ASSERT_EQ(RunInChild([] {
                  return registry::SetValue(kHkcu, "K", "other", RegValue::DWord(1)) ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(registry::SetValue(kHkcu, "K", "mine", RegValue::DWord(2)));
    // The list must be {"other", "mine"}. The parent's write kept the child's value, so it started
    // from the file and not from its cache.
    EXPECT_EQ(registry::ValueNames(kHkcu, "K"), (Names{"other", "mine"}));
}

// A writer killed at any moment leaves the hive as it was before or after one of its writes.
TEST(RegistrySharingTest, WriterKilledMidwayLeavesAWholeHive) {
    // Each round kills a writer that never stops, at 50, 80, 110, 140 and 170 ms. The hive must
    // then hold exactly v0 through vN-1 with no gaps. That is only possible if each write replaced
    // the file whole.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // In round 0 the key may not exist yet, so DeleteKey is allowed to fail there.
        ASSERT_TRUE(registry::DeleteKey(kHkcu, "K") || round == 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // This loop never ends, so only the SIGKILL below stops the child.
            for (int i = 0;; ++i)
                registry::SetValue(kHkcu, "K", "v" + std::to_string(i), RegValue::DWord(i));
        }
        usleep(static_cast<useconds_t>(50000 + 30000 * round));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        auto names = registry::ValueNames(kHkcu, "K");
        ASSERT_TRUE(names) << registry::LastError();
        ASSERT_FALSE(names->empty());
        for (std::size_t i = 0; i < names->size(); ++i)
            ASSERT_EQ((*names)[i], "v" + std::to_string(i));
        EXPECT_EQ(registry::LastError(), "");
    }
}

// A header line, a [K] section with two values, and the end line. Blank lines separate the parts.
const std::string kGoodHive =
    "Pagehoard registry hive, format 1\n"
    "\n"
    "[K]\n"
    "\"v\"=dword:00000001\n"
    "\"s\"=string:\"text\"\n"
    "\n"
    "End of hive\n";

TEST(RegistryDamageTest, GarbledHivesAreRejectedNotGuessed) {
    const std::string path = registry::HiveFile(kHklm);
    // First a well-formed hive is read normally.
    ReplaceFile(path, kGoodHive);
    ASSERT_EQ(registry::GetDWord(kHklm, "K", "v"), 1u) << registry::LastError();
    // Written by hand: parents without their own line, upper-case hex, escapes not needed.
    ReplaceFile(path,
                "Pagehoard registry hive, format 1\n[A\\B]\n\"n\"=dword:0000ABCD\n"
                "\"s\"=string:\"\\x41b\"\n\"h\"=hex:0A,fF\n[a]\nEnd of hive\n");
    // "[A\\B]" creates its parent A without a line of its own, so a later "[a]" is not counted as
    // a repeat. "\\x41" escapes one byte, so the string reads "Ab".
    EXPECT_EQ(registry::GetDWord(kHklm, "a\\b", "n"), 0xabcdu);
    EXPECT_EQ(registry::GetString(kHklm, "a\\b", "s"), "Ab");
    EXPECT_EQ(registry::GetValue(kHklm, "a\\b", "h"), RegValue::Binary("\x0a\xff"));
    EXPECT_EQ(registry::SubkeyNames(kHklm, "A"), Names{"B"});
    ASSERT_EQ(registry::LastError(), "");

    // "[a" plus 512 "\\a" is 513 levels, one more than the 512 a key may have.
    std::string deep = "[a";
    for (int i = 0; i < 512; ++i) deep += "\\a";

    const std::string head = "Pagehoard registry hive, format 1\n[K]\n\"v\"=dword:00000001\n";
    const std::string tail = "End of hive\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text must be rejected as a whole, with no values recovered from it. 34 is the length of
    // the header line including its newline, so substr(34) drops it. Cutting the last 5 bytes of
    // kGoodHive leaves "End of " without its end. The NUL line is 17 bytes long. "[k]" and "V"
    // repeat K and v once case is ignored.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"cut inside a line", kGoodHive.substr(0, kGoodHive.size() - 5)},
        {"cut at a line end", head},
        {"no header", kGoodHive.substr(kGoodHive.find('\n') + 1)},
        {"other header", "Pagehoard registry hive, format 2\n" + kGoodHive.substr(34)},
        {"text after the end", kGoodHive + "[L]\n"},
        {"blank line after the end", kGoodHive + "\n"},
        {"unknown line", head + "hello\n" + tail},
        {"comment line", head + "; note\n" + tail},
        {"value before any key",
         "Pagehoard registry hive, format 1\n\"v\"=dword:00000001\n[K]\n" + tail},
        {"unknown escape", head + "\"w\"=string:\"\\q\"\n" + tail},
        {"short \\x escape", head + "\"w\"=string:\"\\x4\"\n" + tail},
        {"unterminated string", head + "\"w\"=string:\"abc\n" + tail},
        {"text after a value", head + "\"w\"=string:\"abc\" x\n" + tail},
        {"unknown type", head + "\"w\"=qword:0000000000000001\n" + tail},
        {"short dword", head + "\"w\"=dword:0001\n" + tail},
        {"long dword", head + "\"w\"=dword:000000001\n" + tail},
        {"bad hex digit", head + "\"w\"=hex:0g\n" + tail},
        {"trailing comma", head + "\"w\"=hex:00,\n" + tail},
        {"unquoted name", head + "w=dword:00000001\n" + tail},
        {"key line without ]", head + "[L\n" + tail},
        {"empty key name", head + "[L\\\\M]\n" + tail},
        {"bad % escape", head + "[L%4]\n" + tail},
        {"keys nested too deep", head + deep + "]\n" + tail},
        {"key listed twice", head + "[k]\n" + tail},
        {"value listed twice", head + "\"V\"=dword:00000002\n" + tail},
        {"NUL byte", head + std::string("\"w\"=string:\"a\0b\"\n", 17) + tail},
        {"CR line ends", "Pagehoard registry hive, format 1\r\n[K]\r\n" + tail},
        {"raw tab", head + "\"w\"=string:\"a\tb\"\n" + tail},
        {"bytes that are not UTF-8", head + "\"w\"=string:\"\xff\xfe\"\n" + tail},
        {"binary garbage", std::string("\x7f"
                                       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\n",
                                       17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplaceFile(path, c.text);
        ::testing::internal::CaptureStderr();
        // All three reads must show nothing at all, not even the root's subkeys.
        EXPECT_EQ(registry::GetDWord(kHklm, "K", "v"), std::nullopt);
        EXPECT_FALSE(registry::KeyExists(kHklm, "K"));
        EXPECT_EQ(registry::SubkeyNames(kHklm, ""), Names{});
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(registry::LastError().find("is damaged"), std::string::npos)
            << registry::LastError();
        // Reported once, on one line, however often it is read.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
    }
}

// The damaged file survives under another name; only then is a new hive written.
TEST(RegistryDamageTest, DamagedHiveIsKeptAsideBeforeANewOneIsWritten) {
    ASSERT_TRUE(registry::SetValue(kHkcu, "Settings", "Width", RegValue::DWord(640)));
    ASSERT_TRUE(registry::SetValue(kHkcu, "Settings", "Title", RegValue::String("main window")));
    const std::string path = registry::HiveFile(kHkcu);
    std::string good = ReadFile(path);
    std::string truncated = good.substr(0, good.size() / 2);
    ReplaceFile(path, truncated);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(registry::GetDWord(kHkcu, "Settings", "Width").value_or(800), 800u);
    EXPECT_EQ(registry::GetString(kHkcu, "Settings", "Title"), std::nullopt);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
    EXPECT_TRUE(CorruptCopies(kHkcu).empty());
    // A write that changes nothing, or fails, leaves the damaged file where it is.
    EXPECT_TRUE(registry::CreateKey(kHkcu, ""));
    EXPECT_FALSE(registry::DeleteValue(kHkcu, "Settings", "Width"));
    EXPECT_EQ(ReadFile(path), truncated);
    EXPECT_TRUE(CorruptCopies(kHkcu).empty());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(registry::SetValue(kHkcu, "Settings", "Height", RegValue::DWord(480)));
    err = ::testing::internal::GetCapturedStderr();
    auto copies = CorruptCopies(kHkcu);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), truncated);
    EXPECT_NE(err.find(copies[0]), std::string::npos) << err;
    EXPECT_NE(registry::LastError().find(copies[0]), std::string::npos);

    // The new hive holds what was written since, and is whole.
    Reload(kHkcu);
    EXPECT_EQ(registry::GetDWord(kHkcu, "Settings", "Height"), 480u);
    EXPECT_EQ(registry::GetDWord(kHkcu, "Settings", "Width"), std::nullopt);
    EXPECT_EQ(registry::ValueNames(kHkcu, "Settings"), Names{"Height"});

    // A second damaged hive gets its own copy and does not replace the first.
    ReplaceFile(path, "garbage\n");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(registry::SetValue(kHkcu, "Settings", "Height", RegValue::DWord(481)));
    ::testing::internal::GetCapturedStderr();
    copies = CorruptCopies(kHkcu);
    ASSERT_EQ(copies.size(), 2u);
    // Sorting fixes an order, but the suffixes do not say which copy is older, so each content is
    // checked against either copy.
    std::sort(copies.begin(), copies.end());
    EXPECT_TRUE(ReadFile(copies[0]) == truncated || ReadFile(copies[1]) == truncated);
    EXPECT_TRUE(ReadFile(copies[0]) == "garbage\n" || ReadFile(copies[1]) == "garbage\n");
}

// A hive that cannot be read at all is not damaged for certain, so nothing replaces it.
TEST(RegistryDamageTest, UnreadableHiveIsReportedAndNeverReplaced) {
    const std::string path = registry::HiveFile(kHkcu);
    fs::create_directories(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(registry::GetValue(kHkcu, "K", "v"), std::nullopt);
    EXPECT_FALSE(registry::SetValue(kHkcu, "K", "v", RegValue::DWord(1)));
    EXPECT_FALSE(registry::KeyExists(kHkcu, "K"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(registry::LastError().find("cannot be read"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(CorruptCopies(kHkcu).empty());
}

// Every single-byte change of a real hive either still reads or is reported, never crashes,
// and the next write always leaves a whole hive behind.
TEST(RegistryDamageTest, ChangedBytesNeverCrashAndWritesRecover) {
    ASSERT_TRUE(registry::SetValue(kHklm, "A\\B", "s", RegValue::String("x\"\\\n\xff")));
    ASSERT_TRUE(registry::SetValue(kHklm, "A", "d", RegValue::DWord(0xabcdef01u)));
    ASSERT_TRUE(registry::SetValue(kHklm, "A%]", "", RegValue::Binary(std::string("\0\x01", 2))));
    const std::string path = registry::HiveFile(kHklm);
    const std::string good = ReadFile(path);
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (unsigned char replacement :
             {static_cast<unsigned char>(0), static_cast<unsigned char>(good[at] ^ 0x01)}) {
            SCOPED_TRACE(at);
            std::string bad = good;
            bad[at] = static_cast<char>(replacement);
            ReplaceFile(path, bad);
            ::testing::internal::CaptureStderr();
            // These reads may succeed or report damage. They only have to return.
            registry::SubkeyNames(kHklm, "A");
            registry::GetValue(kHklm, "A\\B", "s");
            // The write must succeed whether or not the changed hive could be read. After a
            // reload, Z\n must equal at, which shows the file left behind is whole.
            ASSERT_TRUE(registry::SetValue(kHklm, "Z", "n",
                                           RegValue::DWord(static_cast<std::uint32_t>(at))));
            ::testing::internal::GetCapturedStderr();
            Reload(kHklm);
            ASSERT_EQ(registry::GetDWord(kHklm, "Z", "n"), at);
        }
    }
}

}  // namespace
}  // namespace pgh
