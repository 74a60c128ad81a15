/*
 * Checks the page ciphers and their keys. The strong cipher is keyed by a text and restarts its
 * feedback on every page. The weak one combines a built-in key into a page, stepping by table
 * identifier, and undoes itself when applied again. Further checks cover replacing the built-in
 * keys and admin password through registry values, the rule that a file's key is set before it
 * opens or through TDiskMgr outside a transaction, and the SHA-1 digest words of a text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/crypto/crypto_settings.h"
#include "engine/crypto/key_digest.h"
#include "engine/crypto/page_cipher.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/storage_layout.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using TPage = std::array<uint8_t, kPageSize>;

// Each byte comes from its index, the i / 256 term adding one more every 256 bytes, so
// neighbouring bytes always differ; a text sits at offset 100.
TPage SamplePage() {
    TPage page{};
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + i / 256);
    std::memcpy(page.data() + 100, "a record's text", 15);
    return page;
}

TEST(PageCipherTest, StrongPagesRoundTripAndEncipherTheSameEveryTime) {
    const uint32_t strong = kAccessCached | kAccessStrongCrypt;
    TPageCipher cipher;
    cipher.SetStrongKey("master key one");
    const TPage plain = SamplePage();
    TPage first = plain, second = plain;
    cipher.Encipher(strong, 5, first.data());
    cipher.Encipher(strong, 9, second.data());  // the owner does not matter to the strong cipher
    EXPECT_NE(first, plain);
    EXPECT_EQ(first, second) << "the feedback state must start afresh for every page";
    cipher.Decipher(strong, 5, first.data());
    EXPECT_EQ(first, plain);

    TPageCipher other;
    other.SetStrongKey("master key two");
    TPage keyed = plain;
    other.Encipher(strong, 5, keyed.data());
    EXPECT_NE(keyed, second);
    // Cipher feedback: a change in one byte leaves the bytes before it alone.
    TPage changed = plain;
    // Flipping the low bit of byte 2000 must leave bytes 0 to 1999 equal to the untouched
    // encipherment and change byte 2000 itself.
    changed[2000] ^= 1;
    cipher.Encipher(strong, 5, changed.data());
    EXPECT_TRUE(std::equal(changed.begin(), changed.begin() + 2000, second.begin()));
    EXPECT_NE(changed[2000], second[2000]);
}

TEST(PageCipherTest, WeakCipherIsItsOwnInverseAndStepsByTheTableIdentifier) {
    const uint32_t weak = kAccessCached | kAccessWeakCrypt;
    TPageCipher cipher;
    const TPage plain = SamplePage();
    TPage page = plain;
    cipher.Encipher(weak, 3, page.data());
    EXPECT_NE(page, plain);
    // Enciphering a second time with the same table restores the page, so one call serves both
    // directions.
    cipher.Encipher(weak, 3, page.data());
    EXPECT_EQ(page, plain);

    // The built-in weak key, 71 bytes unless the registry replaces it.
    const std::string key = WeakCryptKey();
    ASSERT_EQ(key.size(), 71u);
    struct Case {
        uint32_t table;
        uint32_t step;
    };
    // The mask keeps the low six bits; the step is always odd.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{1024, 1}, Case{1027, 3},
                          Case{0x3E, 0x3F}, Case{0x40, 1}}) {
        // Checked against the listed steps: 1027 keeps 3 after masking, and 0x40 keeps 0, which
        // becomes 1.
        EXPECT_EQ(WeakCipherStep(c.table, WeakStepMask()), c.step) << c.table;
        TPage zeros{};
        // On an all-zero page the enciphered byte i is key[(i * step) % 71]; for table 2, step 3,
        // byte 70 takes key[68] and byte 71 takes key[0].
        cipher.Encipher(weak, c.table, zeros.data());
        for (size_t i : {size_t(0), size_t(1), size_t(70), size_t(71), size_t(4095)})
            EXPECT_EQ(zeros[i], uint8_t(key[(i * c.step) % key.size()])) << c.table << " " << i;
    }
    // Scrambling keeps the length of a table name but not its text.
    EXPECT_EQ(ScrambleTableName("People").size(), 6u);
    EXPECT_NE(ScrambleTableName("People"), "People");
}

TEST(PageCipherTest, BuiltInKeysCanBeReplacedInTheRegistry) {
    const uint32_t weak = kAccessCached | kAccessWeakCrypt;
    const uint32_t strong = kAccessCached | kAccessStrongCrypt;
    TPage built_in{};
    // Encipherment of a zero page under the built-in strong key, taken before the registry is
    // changed.
    TPageCipher().Encipher(strong, 1, built_in.data());
    EXPECT_EQ(AdminInitialPassword().size(), 6u);
    EXPECT_EQ(DefaultCryptKey().size(), 14u);

    ASSERT_TRUE(registry::SetValue(HKEY_LOCAL_MACHINE, kTabulaSettingsKey, "WeakCryptKey",
                                   RegValue::String("abc")));
    ASSERT_TRUE(registry::SetValue(HKEY_LOCAL_MACHINE, kTabulaSettingsKey, "DefaultCryptKey",
                                   RegValue::String("site key 42")));
    ASSERT_TRUE(registry::SetValue(HKEY_LOCAL_MACHINE, kTabulaSettingsKey, "AdminInitialPassword",
                                   RegValue::String("letmein")));
    TPageCipher site;
    TPage zeros{};
    site.Encipher(weak, 0, zeros.data());
    // Table 0 steps by 1, so the three-byte key repeats from the start of the page.
    EXPECT_EQ(std::string(zeros.begin(), zeros.begin() + 7), "abcabca");
    TPage keyed{};
    site.Encipher(strong, 1, keyed.data());
    EXPECT_NE(keyed, built_in);
    TPage explicit_key{};
    TPageCipher with_key;
    with_key.SetStrongKey("site key 42");
    with_key.Encipher(strong, 1, explicit_key.data());
    // The registry value gives the same result as setting that text as the strong key directly.
    EXPECT_EQ(keyed, explicit_key);
    EXPECT_EQ(AdminInitialPassword(), "letmein");

    // A value of the wrong form is passed over.
    ASSERT_TRUE(registry::SetValue(HKEY_LOCAL_MACHINE, kTabulaSettingsKey, "WeakCryptKey",
                                   RegValue::String("")));
    // An empty value is not used; the built-in 71-byte key comes back.
    EXPECT_EQ(WeakCryptKey().size(), 71u);
    registry::DeleteKey(HKEY_LOCAL_MACHINE, kTabulaSettingsKey);
    EXPECT_EQ(DefaultCryptKey().size(), 14u);
}

TEST(PageCipherTest, KeysAreSetBeforeTheFileIsOpened) {
    testing::TempDir dir;
    const std::string path = dir.file("keys.udb");
    testing::CreateDatabaseFile(path);
    TDiskMgr disk;
    disk.File().SetPageCipher(MakePageCipher("first key"));
    disk.Open(path, false, true);
    std::string detail;
    // Once the file is open, it refuses a new cipher and reports why.
    EXPECT_EQ(ErrorCodeOf([&] { disk.File().SetPageCipher(MakePageCipher("other")); }, &detail),
              8581);
    EXPECT_EQ(detail, "Cannot set Crypt key on an opened file");

    // Pages of a strong store reach the file enciphered with the key and read back plain.
    const uint32_t strong = kAccessCached | kAccessStrongCrypt;
    TPage plain = SamplePage();
    uint32_t address = disk.WriteNewPages(3, strong, plain.data(), 1, kPageKindRecord);
    std::string on_disk = testing::ReadFile(path).substr(address, kPageSize);
    TPage expected = plain;
    TPageCipher cipher;
    cipher.SetStrongKey("first key");
    // The bytes on disk equal the page enciphered by a separate cipher with the same key and owner
    // 3.
    cipher.Encipher(strong, 3, expected.data());
    EXPECT_EQ(on_disk, std::string(expected.begin(), expected.end()));
    disk.NotifyPageChange(3);
    TPage back{};
    disk.ReadPages(address, 1, 3, strong, back.data());
    EXPECT_EQ(back, plain);
    // A key changed on the open file applies to what is read from then on; not in a transaction.
    disk.SetPageCipher(MakePageCipher("second key"));
    // TDiskMgr accepted the new key on the open file, so a page written under the first key no
    // longer reads back plain.
    disk.ReadPages(address, 1, 3, strong, back.data());
    EXPECT_NE(back, plain);
    disk.DiskStartTransaction();
    EXPECT_EQ(ErrorCodeOf([&] { disk.SetPageCipher(MakePageCipher("first key")); }), 8581);
    disk.DiskRollback();
}

TEST(PageCipherTest, DigestWordsAreTheSha1OfTheText) {
    // FIPS 180-1's first example.
    EXPECT_EQ(Sha1Words("abc"),
              (TKeyDigest{0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}));
    EXPECT_TRUE(SameDigest(Sha1Words("x"), Sha1Words("x")));
    EXPECT_FALSE(SameDigest(Sha1Words("x"), Sha1Words("y")));
}

}  // namespace
}  // namespace pgh
