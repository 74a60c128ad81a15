/*
 * Tests how the SMTP password is stored. SaveSmtpPassword enciphers it into the Password value
 * under kPghSmtpKey in the HKEY_LOCAL_MACHINE hive, using a key kept in SecretKeyFile, and
 * GetSmtpPassword deciphers it. The tests check that the hive holds only cipher text, and that a
 * fresh nonce makes each save differ. They also check that cipher text is bound to the value's
 * path, that a plain value written earlier still reads, and that a key file with the wrong mode,
 * length, link or owner makes both reading and saving fail.
 */
#include "runtime/network/smtp_password.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "runtime/network/secret_store.h"
#include "runtime/services/settings_tree.h"

namespace pgh {
namespace {

class SmtpPasswordTest : public ::testing::Test {
  protected:
    std::string Stored() {
        return registry::GetString(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Password").value_or("<none>");
    }
    // Each test has its own home folder, so each makes its own key.
    testing::TempDir home_;
    // home_ is declared first, so its path exists when env_ is built.
    testing::ScopedEnv env_{"PAGEHOARD_HOME", (home_.path() + "/home").c_str()};
};

TEST_F(SmtpPasswordTest, HiveNeverHoldsThePasswordAndASecondProcessReadsItBack) {
    const std::string password = "s3cr3t-口令";
    ASSERT_TRUE(SaveSmtpPassword(password));
    const std::string hive = testing::ReadFile(registry::HiveFile(HKEY_LOCAL_MACHINE));
    // Each half of the password is searched for in the raw hive bytes.
    EXPECT_EQ(hive.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(hive.find("口令"), std::string::npos);
    EXPECT_TRUE(IsEncipheredSecret(Stored())) << Stored();

    struct stat st {};
    ASSERT_EQ(stat(SecretKeyFile().c_str(), &st), 0);
    // The key file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetSmtpPassword(), password);
    // Another process (nothing is cached in this one) reads the same value.
    EXPECT_EQ(testing::RunInChild([&] { return GetSmtpPassword() == password ? 0 : 1; }), 0);

    // The same text stored twice differs (fresh nonce), and both read back.
    const std::string first = Stored();
    ASSERT_TRUE(SaveSmtpPassword(password));
    EXPECT_NE(Stored(), first);
    EXPECT_EQ(GetSmtpPassword(), password);
}

TEST_F(SmtpPasswordTest, OldPlainValueIsReadAndStoredEncipheredAtTheNextWrite) {
    registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Password", RegValue::String("plain"));
    EXPECT_EQ(GetSmtpPassword(), "plain");
    ASSERT_TRUE(SaveSmtpPassword(GetSmtpPassword()));
    EXPECT_TRUE(IsEncipheredSecret(Stored()));
    EXPECT_EQ(GetSmtpPassword(), "plain");
    // No value at all reads as empty.
    registry::DeleteValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Password");
    EXPECT_EQ(GetSmtpPassword(), "");
}

TEST_F(SmtpPasswordTest, AlteredOrMovedCipherTextDoesNotDecipher) {
    // The second argument is the value's path. It is bound into the cipher text, as the next two
    // checks show.
    std::optional<std::string> stored = EncipherSecret("pw", "Settings\\Smtp\\Password");
    ASSERT_TRUE(stored);
    EXPECT_EQ(DecipherSecret(*stored, "Settings\\Smtp\\Password"), "pw");
    EXPECT_EQ(DecipherSecret(*stored, "Settings\\Other\\Password"), std::nullopt);
    std::string altered = *stored;
    // Whichever letter is there is replaced by a different one, so the text always changes and
    // deciphering must fail.
    altered[kSecretPrefix.size() + 20] = altered[kSecretPrefix.size() + 20] == 'A' ? 'B' : 'A';
    EXPECT_EQ(DecipherSecret(altered, "Settings\\Smtp\\Password"), std::nullopt);
    // After the prefix, text that cannot be decoded is refused.
    EXPECT_EQ(DecipherSecret(std::string(kSecretPrefix) + "!!", "x"), std::nullopt);
}

TEST_F(SmtpPasswordTest, KeyFileWithWrongPermissionsOwnerOrShapeIsRefused) {
    ASSERT_TRUE(SaveSmtpPassword("pw"));
    const std::string good_value = Stored();
    const std::string key_file = SecretKeyFile();
    const std::string key = testing::ReadFile(key_file);

    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    std::vector<Case> cases = {
        {"readable by others", [&] { chmod(key_file.c_str(), 0644); }},
        {"group-writable", [&] { chmod(key_file.c_str(), 0620); }},
        {"too short",
         [&] {
             testing::WriteFile(key_file, key.substr(0, 16));
             chmod(key_file.c_str(), 0600);
         }},
        {"a link to a good key",
         [&] {
             const std::string elsewhere = home_.file("moved.key");
             testing::WriteFile(elsewhere, key);
             chmod(elsewhere.c_str(), 0600);
             unlink(key_file.c_str());
             ASSERT_EQ(symlink(elsewhere.c_str(), key_file.c_str()), 0);
         }},
    };
    // Only root can give the file to another user, so that case runs only then.
    if (geteuid() == 0)
        cases.push_back(
            {"owned by another user", [&] { ASSERT_EQ(chown(key_file.c_str(), 4242, 4242), 0); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Before each spoil, the good key and value are restored and checked to read. The spoil is
        // then the only difference.
        unlink(key_file.c_str());
        testing::WriteFile(key_file, key);
        chmod(key_file.c_str(), 0600);
        registry::SetValue(HKEY_LOCAL_MACHINE, kPghSmtpKey, "Password",
                           RegValue::String(good_value));
        ASSERT_EQ(GetSmtpPassword(), "pw");

        c.spoil();
        std::string error;
        // A refused key must come with an error text.
        EXPECT_EQ(LoadSecretKey(true, &error), std::nullopt);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(GetSmtpPassword(), "");
        // Nothing is written in clear (nor at all) without a usable key.
        EXPECT_FALSE(SaveSmtpPassword("new"));
        EXPECT_EQ(Stored(), good_value);
    }
}

}  // namespace
}  // namespace pgh
